/*
 * Brings captures into a store by each route tested here: a screenshot already in the captures
 * folder, files imported singly or together, image bytes, clipboard offers and a finished record.
 * A success shows as a file in the folder, a record in items() and one more in the fixture's count
 * of changes; refusals are checked against the same places. Answers carry either the new record or
 * the reason for refusal, so tests look at which one they hold before opening it. Where saving
 * matters, a second store made from the same home must list the same items.
 */
#include "StoreFixture.h"

#include "core/capture/ImageImport.h"
#include "platform/imageio/ImageSource.h"

#include <QMimeData>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivano;
using namespace kivano::test;
using Failure = ImageImport::Failure;

namespace {

// A valid PNG header padded with zeros to the given size (sparse, so large sizes are cheap).
void writePaddedPng(const QString& path, qint64 size)
{
    writeFile(path, encoded(solidImage({4, 4}), "png"));
    // truncate also lengthens a file, and the added part reads as zeros. ASSERT returns from the
    // function it stands in, which is why this helper returns void and why a failure here does not
    // stop the test that called it.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

} // namespace

using CaptureStoreAdd = StoreFixture;

TEST_F(CaptureStoreAdd, ScreenshotScaleAndName)
{
    const QByteArray png = encoded(QImage(2880, 1800, QImage::Format_RGB32), "png");
    // PNG stores pixels per metre: 5669 × 0.0254 is about 144 per inch, double the usual 72 and so
    // scale 2, while 2835 gives about 72 and scale 1. Neither is exact, so the scale has to be
    // found by rounding or with some tolerance.
    const QByteArray at144 = pngWithPixelsPerMetre(png, 5669);
    const QByteArray at72 = pngWithPixelsPerMetre(png, 2835);
    const struct {
        QString name;
        QByteArray data;
        QString storedName;
        qint64 scale;
    } cases[] = {
        {"a.png", at144, "a@2x.png", 2},
        {"b.png", at72, "b.png", 1},
        {"c@2x.png", at144, "c@2x.png", 2},
        {"d.png", png, "d.png", 1},
    };
    for (const auto& c : cases) {
        writeFile(capturePath(c.name), c.data);
        const auto item = store->intake().add(capturePath(c.name), QStringLiteral("Safari"));
        ASSERT_TRUE(item) << c.name.toStdString();
        EXPECT_EQ(item->fileName, c.storedName);
        EXPECT_EQ(item->scale, c.scale);
        EXPECT_EQ(item->pixelWidth, 2880);
        // At scale 2 the 2880 pixels are 1440 points wide.
        EXPECT_EQ(item->pointWidth(), 2880.0 / double(c.scale));
        EXPECT_TRUE(QFileInfo::exists(capturePath(c.storedName)));
        EXPECT_EQ(item->createdAt, item->stackedAt);
        EXPECT_EQ(item->sourceApp, QStringLiteral("Safari"));
    }
    EXPECT_EQ(store->items().size(), 4);
    EXPECT_EQ(changes, 4);
    // The index on disk lists every record.
    EXPECT_EQ(makeStore()->items(), store->items());
}

TEST_F(CaptureStoreAdd, ScreenshotThatIsNoImageChangesNothing)
{
    writeFile(capturePath("broken.png"), "half a file");
    EXPECT_FALSE(store->intake().add(capturePath("broken.png"), std::nullopt));
    // A valid image this time, so only its place outside the captures folder can be the reason for
    // the refusal.
    writeFile(home.path() + "/elsewhere.png", encoded(solidImage({4, 4}), "png"));
    EXPECT_FALSE(store->intake().add(home.path() + "/elsewhere.png", std::nullopt));
    // A refused screenshot stays where it was; it is the user's file and not a copy made by the
    // store.
    EXPECT_TRUE(QFileInfo::exists(capturePath("broken.png")));
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(changes, 0);
}

// Each name stands for one obstacle. The size limit is inclusive: a file of exactly maxFileBytes
// is imported and one byte more is too large. What cannot be found or opened is unreadable; what
// is there but is no image file is unsupported, whatever its name ends in.
TEST_F(CaptureStoreAdd, ImportChecksInOrder)
{
    const QString folder = home.path() + "/in";
    QDir().mkpath(folder + "/folder.png");
    // Opening a pipe that nobody writes to normally waits without end, so its kind must be found
    // out before any plain open; otherwise this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.png").constData(), 0600), 0);
    writePaddedPng(folder + "/exact.png", ImageImport::maxFileBytes);
    writePaddedPng(folder + "/over.png", ImageImport::maxFileBytes + 1);
    writeFile(folder + "/notes.png", "text, not pixels");
    writeFile(folder + "/vector.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    QFile::link(folder + "/gone.png", folder + "/dangling.png");
    writeFile(folder + "/locked.png", encoded(solidImage({4, 4}), "png"));
    // Taking all permissions away does not stop the superuser from reading, so the table expects
    // success when the tests run as root.
    QFile::setPermissions(folder + "/locked.png", {});

    const struct {
        QString name;
        std::optional<Failure> failure;
    } cases[] = {
        {"missing.png", Failure::unreadable},   {"dangling.png", Failure::unreadable},
        {"folder.png", Failure::unsupported},   {"pipe.png", Failure::unsupported},
        {"over.png", Failure::tooLarge},        {"notes.png", Failure::unsupported},
        {"vector.svg", Failure::unsupported},   {"exact.png", std::nullopt},
        {"locked.png", ::geteuid() == 0 ? std::nullopt : std::optional(Failure::unreadable)},
    };
    for (const auto& c : cases) {
        const auto result = store->intake().importFile(folder + "/" + c.name, std::nullopt, true);
        if (c.failure)
            EXPECT_TRUE(!result && result.error() == *c.failure) << c.name.toStdString();
        else
            EXPECT_TRUE(result) << c.name.toStdString();
    }
    // The copy keeps the file's full length, padding included; the image is not encoded anew.
    EXPECT_EQ(QFileInfo(capturePath("exact.png")).size(), ImageImport::maxFileBytes);
}

TEST_F(CaptureStoreAdd, ImportRecordsOrientationScaleAndType)
{
    const QString folder = home.path();
    // Exif orientation 6 means a quarter turn for display, so 4000 by 3000 stored pixels are
    // recorded as 3000 by 4000. The ending also comes out in small letters.
    writeFile(folder + "/photo.JPG", jpegWithExif(encoded(solidImage({4000, 3000}), "jpeg"), exifBlock(6)));
    writeFile(folder + "/retina.png", encoded(solidImage({30, 20}), "png", 144));
    writeFile(folder + "/print.png", encoded(solidImage({30, 20}), "png", 300));
    // JPEG bytes under a PNG name: the content decides the ending, so the copy is called
    // disguised.jpg.
    writeFile(folder + "/disguised.png", encoded(solidImage({30, 20}), "jpeg"));

    const auto photo = store->intake().importFile(folder + "/photo.JPG", std::nullopt, true);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->fileName, "photo.jpg");
    EXPECT_EQ(photo->pixelWidth, 3000);
    EXPECT_EQ(photo->pixelHeight, 4000);

    const auto retina = store->intake().importFile(folder + "/retina.png", std::nullopt, true);
    EXPECT_EQ(retina->fileName, "retina@2x.png");
    EXPECT_EQ(retina->scale, 2);
    // An imported file at 300 dpi keeps scale 1, unlike the same bytes handed over as data below,
    // so the two routes must not share one rule for the scale.
    EXPECT_EQ(store->intake().importFile(folder + "/print.png", std::nullopt, true)->scale, 1);
    EXPECT_EQ(store->intake().importFile(folder + "/disguised.png", std::nullopt, true)->fileName, "disguised.jpg");
    // Dropped as data, 300 dpi counts as double resolution.
    const auto dropped = store->intake().addImageData(readFile(folder + "/print.png"), "png", std::nullopt);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->scale, 2);
    EXPECT_TRUE(dropped->fileName.endsWith("@2x.png"));
}

TEST_F(CaptureStoreAdd, ImportKeepsOrDatesNames)
{
    writeFile(home.path() + "/Holiday.jpeg", encoded(solidImage({8, 8}), "jpeg"));
    EXPECT_EQ(store->intake().importFile(home.path() + "/Holiday.jpeg", std::nullopt, true)->fileName, "Holiday.jpeg");
    // The source is the same file again, yet it becomes a second capture with the next free name.
    EXPECT_EQ(store->intake().importFile(home.path() + "/Holiday.jpeg", std::nullopt, true)->fileName, "Holiday (2).jpeg");
    // With false as the last argument the file's own name is dropped for the date text of the
    // fixture's clock; the ending stays.
    EXPECT_EQ(store->intake().importFile(home.path() + "/Holiday.jpeg", std::nullopt, false)->fileName,
              CaptureFiles::fileDateText(clock) + ".jpeg");
    // A link's own name is kept, its target's content decides the type.
    QFile::link(home.path() + "/Holiday.jpeg", home.path() + "/Alias.png");
    EXPECT_EQ(store->intake().importFile(home.path() + "/Alias.png", std::nullopt, true)->fileName, "Alias.jpeg");
    // Qt's permission flags have one hexadecimal digit per class of user: 0x0070 is the group and
    // 0x0007 everyone else. The mask must therefore be hexadecimal, not the octal 077 of chmod.
    // The result 0 means that only the owner can reach the copies.
    for (const CaptureItem& item : store->items())
        EXPECT_EQ(QFileInfo(capturePath(item.fileName)).permissions() & 0x0077, 0) << item.fileName.toStdString();
}

// Several files copied in together: each answer in the order given, one name per copy even when
// two files share a name, and a change posted per capture.
TEST_F(CaptureStoreAdd, BatchImportAnswersEachFileInOrder)
{
    // One capture is there beforehand, so the batch's records land at positions 1 and 2. The
    // counter is then reset to count the batch alone.
    addShot();
    changes = 0;
    const QString in = home.path();
    QDir().mkpath(in + "/a");
    QDir().mkpath(in + "/b");
    // Different colours and sizes, so that answers or contents mixed up between the two files
    // called same.png would show.
    const QByteArray first = encoded(solidImage({8, 8}, Qt::red), "png");
    const QByteArray second = encoded(solidImage({6, 4}, Qt::blue), "png");
    writeFile(in + "/a/same.png", first);
    writeFile(in + "/b/same.png", second);
    writeFile(in + "/notes.png", "text, not pixels");

    // Good and bad files alternate, so a refusal must fill its own place in the answers and must
    // not stop the files after it.
    const auto results = store->intake().importFiles({in + "/a/same.png", in + "/notes.png", in + "/b/same.png", in + "/gone.png"},
                                            QStringLiteral("Files"), true);
    ASSERT_EQ(results.size(), 4);
    ASSERT_TRUE(results[0] && results[2]);
    EXPECT_EQ(results[0]->fileName, "same.png");
    EXPECT_EQ(results[2]->fileName, "same (2).png");
    EXPECT_EQ(results[2]->pixelWidth, 6);
    EXPECT_EQ(results[2]->sourceApp, QStringLiteral("Files"));
    EXPECT_TRUE(!results[1] && results[1].error() == Failure::unsupported);
    EXPECT_TRUE(!results[3] && results[3].error() == Failure::unreadable);
    EXPECT_EQ(readFile(capturePath("same.png")), first);
    EXPECT_EQ(readFile(capturePath("same (2).png")), second);
    EXPECT_EQ(captureEntries(), QStringList({"same (2).png", "same.png", "shot.png"}));
    // Two files were stored and two refused; the refused ones post nothing.
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(store->items().size(), 3);
    EXPECT_EQ(store->items()[1], *results[0]);
    EXPECT_EQ(store->items()[2], *results[2]);
    // The wait comes before a second store reads the index, so the comparison meets finished work.
    store->intake().waitForSyncs();
    EXPECT_EQ(makeStore()->items(), store->items());
}

TEST_F(CaptureStoreAdd, CopyThatGrowsPastTheLimitIsTooLarge)
{
    auto ops = CaptureIndex::FileOps::system();
    ops.copyFile = [](const QString& from, const QString& to, QString* error) {
        return SafeCopy::copyRegularFile(from, to, 16, error); // the file "grew" past a 16-byte limit
    };
    // The operations are given when a store is made, so the fixture's store has to be replaced.
    // The source is far below the real limit and passes the check before copying; the failure
    // arises in the copy itself and must still be reported as tooLarge, with no partial file left.
    store = makeStore(ops);
    writeFile(home.path() + "/p.png", encoded(solidImage({8, 8}), "png"));
    const auto result = store->intake().importFile(home.path() + "/p.png", std::nullopt, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Failure::tooLarge);
    EXPECT_TRUE(captureEntries().isEmpty());
}

TEST_F(CaptureStoreAdd, ImageDataErrors)
{
    const auto notImage = store->intake().addImageData("nope", "png", std::nullopt);
    ASSERT_FALSE(notImage);
    // The error can be one of two enums; std::get throws if it holds the other, so this line
    // checks the kind as well as the value.
    EXPECT_EQ(std::get<Clipboard::InputError>(notImage.error()), Clipboard::InputError::invalidImage);
    // The bytes are a valid image, so only the ending can be refused. Put into a file name as it
    // stands, its ".." parts would lead out of the captures folder.
    const auto escaping = store->intake().addImageData(encoded(solidImage({4, 4}), "png"), "png/../../x", std::nullopt);
    EXPECT_FALSE(escaping);
    EXPECT_TRUE(captureEntries().isEmpty());
    EXPECT_EQ(changes, 0);
}

TEST_F(CaptureStoreAdd, PasteboardText)
{
    QMimeData offer;
    // The spaces and the line break are there to show that the text is stored as offered, without
    // trimming.
    offer.setText("  some words\n");
    const auto item = pasteInto(*store, offer);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->fileName, CaptureFiles::fileDateText(clock) + ".txt");
    EXPECT_EQ(item->pixelWidth, 640);
    EXPECT_EQ(item->pixelHeight, 360);
    EXPECT_EQ(item->scale, 2);
    EXPECT_EQ(item->sourceApp, QStringLiteral("클립보드"));
    EXPECT_EQ(readFile(capturePath(item->fileName)), "  some words\n");
    EXPECT_EQ(changes, 1);
}

TEST_F(CaptureStoreAdd, PasteboardFilesImportTheFirstImageOnly)
{
    writeFile(home.path() + "/read-me.txt", "words");
    writeFile(home.path() + "/one.png", encoded(solidImage({5, 5}), "png"));
    writeFile(home.path() + "/two.png", encoded(solidImage({6, 6}), "png"));
    QMimeData offer;
    // The text file is passed over and one.png taken; its width of 5, against 6 for two.png, tells
    // which image was used.
    offer.setUrls({QUrl::fromLocalFile(home.path() + "/read-me.txt"), QUrl::fromLocalFile(home.path() + "/one.png"),
                   QUrl::fromLocalFile(home.path() + "/two.png")});
    const auto item = pasteInto(*store, offer);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->pixelWidth, 5);
    EXPECT_EQ(store->items().size(), 1);

    writePaddedPng(home.path() + "/huge.png", ImageImport::maxFileBytes + 1);
    QMimeData large;
    large.setUrls({QUrl::fromLocalFile(home.path() + "/huge.png")});
    const auto tooLarge = pasteInto(*store, large);
    ASSERT_FALSE(tooLarge);
    // An image that is too large keeps its own reason and is not reported as unsupported, which is
    // the answer for an offer with no image at all.
    EXPECT_EQ(std::get<Failure>(tooLarge.error()), Failure::tooLarge);

    QMimeData onlyText;
    onlyText.setUrls({QUrl::fromLocalFile(home.path() + "/read-me.txt")});
    const auto unsupported = pasteInto(*store, onlyText);
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(std::get<Clipboard::InputError>(unsupported.error()), Clipboard::InputError::unsupported);
}

TEST_F(CaptureStoreAdd, AppendSavesAndPosts)
{
    // append takes a finished record, so the movie is put under its final name first.
    writeFile(capturePath("rec.mp4"), "movie");
    CaptureItem record;
    record.id = QUuid::createUuid();
    record.fileName = "rec.mp4";
    record.createdAt = Date::fromDateTime(clock);
    record.duration = 3.5;
    store->append(record);
    EXPECT_EQ(changes, 1);
    // The record read back must be equal in each field, so the clock's date has to survive the
    // trip through the index without rounding.
    EXPECT_EQ(makeStore()->items(), QList<CaptureItem>{record});
}
