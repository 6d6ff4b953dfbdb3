/*
 * Offers MIME data to Clipboard::read and checks which outcome comes back: a list of file URLs,
 * image data that uprightPNG turns into a PNG, or text and link content. Precedence runs through
 * the reading cases: files win over an image, an image over text, and a web address over the words
 * beside it. A refused image ends the read with its error, while a rejected address falls through
 * to the text. The writing cases go the other way, putting content on the process-wide clipboard
 * and inspecting the MIME data found there.
 */
#include "core/capture/ImageImport.h"
#include "core/capture/ImageInfo.h"
#include "platform/pasteboard/Clipboard.h"
#include "support/ImageFiles.h"

#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;
using ContentError = ClipboardContent::ContentError;

namespace {

// Null stands both for a failed read and for a success holding another kind of input. The pointer
// reaches into result, so callers that dereference it keep the result in a named variable.
template <typename T>
const T* as(const Expected<Clipboard::Input, Clipboard::ReadError>& result)
{
    return result ? std::get_if<T>(&*result) : nullptr;
}

// The parameter is the wide ReadError, so a caller can pass an enumerator of ContentError,
// InputError or ImageImport::Failure and have it convert. A successful read gives false before
// error() is touched.
bool failsWith(const Expected<Clipboard::Input, Clipboard::ReadError>& result, Clipboard::ReadError error)
{
    return !result && result.error() == error;
}

} // namespace

TEST(ClipboardRead, FilesComeFirstAndTheirIconIsNotRead)
{
    QMimeData offer;
    // The web address between the two local files is dropped, and the files keep their order.
    offer.setUrls({QUrl::fromLocalFile("/home/u/a.png"), QUrl("https://example.com"), QUrl::fromLocalFile("/b.txt")});
    // Reading these bytes would end in invalidImage, so a list of files coming back shows that
    // they were passed over.
    offer.setData("image/png", "not even decodable");
    const auto result1 = Clipboard::read(offer);
    const auto* files = as<Clipboard::Files>(result1);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->urls, QList<QUrl>({QUrl::fromLocalFile("/home/u/a.png"), QUrl::fromLocalFile("/b.txt")}));
}

TEST(ClipboardRead, ImageIsReEncodedAsPng)
{
    QMimeData offer;
    offer.setData("image/jpeg", encoded(solidImage({12, 7}), "jpeg"));
    offer.setText("caption");
    const auto result2 = Clipboard::read(offer);
    const auto* image = as<Clipboard::Image>(result2);
    ASSERT_TRUE(image);
    // Conversion is a step of its own: read hands on image data, and only uprightPNG promises PNG,
    // whatever format was offered.
    const auto png = Clipboard::uprightPNG(image->data);
    ASSERT_TRUE(png);
    const auto info = ImageInfo::probe(*png);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, "public.png");
    EXPECT_EQ(info->pixelWidth, 12);
}

// A photo copied from a viewer keeps its EXIF orientation: the capture must come out upright.
TEST(ClipboardRead, ImageIsTurnedUpright)
{
    // Landscape, with a red square in one corner, so that both the size and the corner tell a turn
    // from none. Clockwise, the stored pixel (x, y) lands on (19 - y, x): the red covers x 12 to
    // 19 and y 0 to 7, and the probe at (16, 3) is the stored (3, 3).
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    QMimeData offer;
    // Orientation 6 asks the viewer for a quarter turn clockwise. JPEG is lossy even at quality
    // 95, so the colours below are compared with thresholds and not exactly.
    offer.setData("image/jpeg", jpegWithExif(encoded(stored, "jpeg", 0, 95), exifBlock(6)));
    const auto result = Clipboard::read(offer);
    const auto* image = as<Clipboard::Image>(result);
    ASSERT_TRUE(image);
    const auto png = Clipboard::uprightPNG(image->data);
    ASSERT_TRUE(png);
    const QImage upright = QImage::fromData(*png, "png");
    ASSERT_EQ(upright.size(), QSize(20, 40));
    // A quarter turn clockwise takes the top-left corner to the top-right.
    EXPECT_GT(qRed(upright.pixel(16, 3)), 200);
    EXPECT_LT(qGreen(upright.pixel(16, 3)), 60);
    EXPECT_GT(qGreen(upright.pixel(3, 3)), 200);
}

// Nothing past the import limits is decoded: more than 100 MiB of data, or a header promising
// more pixels than a whole image may take; the text beside it is not tried either.
TEST(ClipboardRead, ImagesOverTheImportLimitsAreRefusedUndecoded)
{
    const QByteArray png = encoded(solidImage({4, 4}), "png");
    // Each offer breaks one limit alone. The first is a decodable 4 by 4 picture padded to a
    // single byte over the file limit; the second stays small, and only its header claims 20000 x
    // 20000, or 400 million pixels.
    const QByteArray offers[] = {
        png + QByteArray(ImageImport::maxFileBytes + 1 - png.size(), '\0'),
        pngWithSize(png, QSize(20000, 20000)),
    };
    for (const QByteArray& data : offers) {
        QMimeData offer;
        offer.setData("image/png", data);
        offer.setText("caption");
        EXPECT_TRUE(failsWith(Clipboard::read(offer), ImageImport::Failure::tooLarge)) << data.size();
    }
    QMimeData exact;
    // One padding byte fewer than the refused offer: the limit is inclusive, and zeros after the
    // end of a PNG do not make it invalid.
    exact.setData("image/png", png + QByteArray(ImageImport::maxFileBytes - png.size(), '\0'));
    EXPECT_TRUE(as<Clipboard::Image>(Clipboard::read(exact))) << "exactly 100 MiB is accepted";
}

TEST(ClipboardRead, UndecodableImageStopsReading)
{
    QMimeData offer;
    offer.setData("image/png", "garbage");
    offer.setText("text that is never tried");
    // An image type that is offered but does not decode has its own error, apart from unsupported,
    // which is for offers with no readable type.
    EXPECT_TRUE(failsWith(Clipboard::read(offer), Clipboard::InputError::invalidImage));
}

namespace {

// The raw code units in the machine's byte order, as text/x-moz-url carries them. QString::size()
// counts code units of two bytes each, so the terminating zero is left out.
QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// An address offered beside a title is kept as a link; what is no web address gives way to the
// text beside it.
TEST(ClipboardRead, AddressesBecomeLinksAndAnythingElseGivesWayToText)
{
    // A Mozilla URL is the address, a newline and the title, of which only the address is kept. In
    // a uri-list, lines starting with # are skipped and the first address wins, so the second row
    // gives /a and not /b. Text that takes over keeps its outer blanks.
    const struct {
        const char* says;
        QByteArray uriList;
        QByteArray mozUrl;
        QString text;
        ClipboardContent expected;
    } cases[] = {
        {"a uri-list", "https://example.com/page\r\n", {}, "Example page title",
         ClipboardContent::link("https://example.com/page")},
        {"comments before the address", "# from a browser\r\nhttps://example.com/a\r\nhttps://example.com/b\r\n", {},
         "title", ClipboardContent::link("https://example.com/a")},
        {"a Mozilla URL", {}, utf16("https://example.org/x\nTitle"), {}, ClipboardContent::link("https://example.org/x")},
        {"no scheme", "example.com/page\r\n", {}, "  plain words  ", ClipboardContent::text("  plain words  ")},
        {"not the web", {}, utf16("javascript:alert(1)\nTitle"), "words", ClipboardContent::text("words")},
        {"a blank in the address", {}, utf16("https://exa mple.org/\nTitle"), "words",
         ClipboardContent::text("words")},
    };
    for (const auto& c : cases) {
        QMimeData offer;
        // An empty field leaves its type out of the offer altogether, which is not the same as
        // offering it with no data.
        if (!c.uriList.isEmpty())
            offer.setData("text/uri-list", c.uriList);
        if (!c.mozUrl.isEmpty())
            offer.setData("text/x-moz-url", c.mozUrl);
        if (!c.text.isEmpty())
            offer.setText(c.text);
        const auto result = Clipboard::read(offer);
        const auto* content = as<ClipboardContent>(result);
        ASSERT_TRUE(content) << c.says;
        EXPECT_EQ(*content, c.expected) << c.says;
    }
}

TEST(ClipboardRead, ErrorsOfEmptyPrivateBlankAndLargeOffers)
{
    QMimeData empty;
    EXPECT_TRUE(failsWith(Clipboard::read(empty), ContentError::empty));
    QMimeData privateType;
    // Having a format that cannot be read differs from having none: this is unsupported, the offer
    // above is empty.
    privateType.setData("application/x-some-app-private", "data");
    EXPECT_TRUE(failsWith(Clipboard::read(privateType), Clipboard::InputError::unsupported));
    QMimeData blank;
    // Text made only of white space counts as empty.
    blank.setText(" \n ");
    EXPECT_TRUE(failsWith(Clipboard::read(blank), ContentError::empty));
    QMimeData large;
    // Each 'a' is one byte in UTF-8, so this is exactly one byte over the limit.
    large.setText(QString(int(ClipboardContent::maximumBytes) + 1, QLatin1Char('a')));
    EXPECT_TRUE(failsWith(Clipboard::read(large), ContentError::tooLarge));
}

TEST(ClipboardRead, PasswordManagerSecretIsNeverTaken)
{
    QMimeData offer;
    offer.setText("hunter2");
    offer.setData("x-kde-passwordManagerHint", "secret");
    EXPECT_TRUE(failsWith(Clipboard::read(offer), Clipboard::InputError::unsupported));
    // Setting the format again replaces its value. The value decides, not the presence of the
    // hint: anything but "secret" here lets the text through.
    offer.setData("x-kde-passwordManagerHint", "other");
    const auto allowed = Clipboard::read(offer);
    EXPECT_TRUE(as<ClipboardContent>(allowed));
}

TEST(ClipboardWrite, LinkCarriesTextAndUrlTextOnlyText)
{
    ASSERT_TRUE(Clipboard::copyContent(ClipboardContent::link("https://example.com/a")));
    // The MIME data belongs to the clipboard and may not outlast the next copy, so it is fetched
    // anew after each one.
    const QMimeData* link = Clipboard::general().mimeData();
    EXPECT_EQ(link->text(), "https://example.com/a");
    EXPECT_EQ(link->urls(), QList<QUrl>{QUrl("https://example.com/a")});

    ASSERT_TRUE(Clipboard::copyContent(ClipboardContent::text("words")));
    const QMimeData* text = Clipboard::general().mimeData();
    EXPECT_EQ(text->text(), "words");
    // No address may linger from the link copied before, or a paste could still produce it.
    EXPECT_FALSE(text->hasFormat("text/uri-list"));
}

TEST(ClipboardWrite, ImageFileCarriesUrlAndBytesUnderTheirType)
{
    const QByteArray jpeg = encoded(solidImage({3, 3}), "jpeg");
    Clipboard::copyImageFile(QUrl::fromLocalFile("/captures/a.jpg"), jpeg);
    const QMimeData* data = Clipboard::general().mimeData();
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile("/captures/a.jpg")});
    EXPECT_EQ(data->data("image/jpeg"), jpeg);
    // File managers of the GNOME family read this format: the operation on the first line, then
    // the file URLs.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\nfile:///captures/a.jpg");

    // Bytes of no recognisable image format are still offered, unchanged, under image/png.
    Clipboard::copyImageFile(QUrl::fromLocalFile("/captures/b.png"), "unknown bytes");
    EXPECT_EQ(Clipboard::general().mimeData()->data("image/png"), "unknown bytes");
}
