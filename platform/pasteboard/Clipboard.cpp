/*
 * Turns a clipboard or drop offer into one typed input, and writes files, images and text back to
 * the clipboard. read() tries the kinds in a fixed order and stops at the first that is present or
 * fails. Image bytes pass checkedSource() both when they are taken and again in uprightPNG(), so
 * no path decodes a picture over the limits. One table of image types serves both reading and
 * writing.
 */
#include "platform/pasteboard/Clipboard.h"

#include "core/capture/ImageImport.h"
#include "core/capture/ImageInfo.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/PngWriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

namespace kivano::Clipboard {

namespace {

namespace Types = ImageImport::Types;

const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");
const QString kUriList = QStringLiteral("text/uri-list");
const QString kMozUrl = QStringLiteral("text/x-moz-url");
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

bool isSecret(const QMimeData& offer)
{
    // Trimming lets a value with a trailing newline still count; the hint with another value does
    // not make the offer secret.
    return offer.hasFormat(kSecretHint) && offer.data(kSecretHint).trimmed() == "secret";
}

// The image types taken from an offer and written for a copy, in the order they are taken:
// the accepted import formats, PNG first.
struct ImageMimeType {
    QString type;
    QString mime;
};
const QList<ImageMimeType>& imageMimeTypes()
{
    static const QList<ImageMimeType> table{
        {Types::png, QStringLiteral("image/png")},   {Types::jpeg, QStringLiteral("image/jpeg")},
        {Types::heic, QStringLiteral("image/heic")}, {Types::heif, QStringLiteral("image/heif")},
        {Types::tiff, QStringLiteral("image/tiff")}, {Types::bmp, QStringLiteral("image/bmp")},
        {Types::gif, QStringLiteral("image/gif")},   {Types::webp, QStringLiteral("image/webp")},
        {Types::avif, QStringLiteral("image/avif")},
    };
    return table;
}

// The data probed before anything is decoded: what passes the import limits (file size, decoded
// size) may be decoded, nothing else.
Expected<ImageSource, ImageError> checkedSource(const QByteArray& data)
{
    // The byte count comes first, so oversized data is not even probed.
    if (ImageImport::exceedsSizeLimit(data.size()))
        return unexpected(ImageImport::Failure::tooLarge);
    auto source = ImageSource::fromData(data);
    if (!source)
        return unexpected(InputError::invalidImage);
    const ImageInfo& info = source->info();
    // A decoded pixel is counted as four bytes: 8000 by 6000 pixels come to 192,000,000 bytes,
    // about 183 MiB, however small the compressed file is.
    if (info.pixelWidth * info.pixelHeight * 4 > qint64(ImageSource::kLargeAllocationMiB) * 1024 * 1024)
        return unexpected(ImageImport::Failure::tooLarge);
    return std::move(*source);
}

// The first web entry of a uri-list, else the address line of a Mozilla URL.
QString urlString(const QMimeData& offer)
{
    if (offer.hasFormat(kUriList)) {
        for (const QByteArray& line : offer.data(kUriList).split('\n')) {
            // Entries end in CR LF, so trimming drops the CR the split leaves behind; lines
            // starting with # are comments.
            const QByteArray entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith('#') && !QUrl::fromEncoded(entry).isLocalFile())
                return QString::fromUtf8(entry);
        }
    }
    if (offer.hasFormat(kMozUrl)) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        const QString text = decoder.decode(offer.data(kMozUrl));
        // The address is on the first line and the page title on the next, so only the first is
        // kept.
        return text.section(QLatin1Char('\n'), 0, 0);
    }
    return {};
}

QByteArray gnomeCopiedFiles(const QList<QUrl>& urls)
{
    // The action stands on the first line and each URL on its own line after it, with no newline
    // at the end: two files make three lines.
    QByteArray list = "copy";
    for (const QUrl& url : urls)
        list += '\n' + url.toEncoded();
    return list;
}

QString mimeTypeOf(const QByteArray& bytes)
{
    // Goes by the bytes, not by a file name; when the probe fails no entry matches and PNG is the
    // answer.
    const auto info = ImageInfo::probe(bytes);
    for (const ImageMimeType& entry : imageMimeTypes()) {
        if (info && entry.type == info->type)
            return entry.mime;
    }
    return QStringLiteral("image/png");
}

} // namespace

Expected<Input, ReadError> read(const QMimeData& offer)
{
    if (offer.formats().isEmpty())
        return unexpected(ClipboardContent::ContentError::empty);
    // Stands before every read of the content, so a marked offer gives up none of its files,
    // images or text.
    if (isSecret(offer))
        return unexpected(InputError::unsupported);
    if (QList<QUrl> files = fileURLs(offer); !files.isEmpty())
        return Input(Files{files});
    // Three outcomes: an error ends the read, an empty optional moves on to the address and text,
    // and bytes are the input.
    const auto image = imageData(offer);
    if (!image)
        return std::visit([](auto error) -> Expected<Input, ReadError> { return unexpected(ReadError(error)); },
                          image.error());
    if (*image)
        return Input(Image{**image});
    if (const QString url = urlString(offer); !url.trimmed().isEmpty()) {
        const auto parsed = ClipboardContent::parse(url);
        if (!parsed)
            return unexpected(parsed.error());
        // An address that parses as something other than a link falls through to the offer's plain
        // text.
        if (parsed->kind() == ClipboardContent::Kind::link)
            return Input(*parsed);
    }
    if (!offer.hasText())
        return unexpected(InputError::unsupported);
    const auto parsed = ClipboardContent::parse(offer.text());
    if (!parsed)
        return unexpected(parsed.error());
    return Input(*parsed);
}

QList<QUrl> fileURLs(const QMimeData& offer)
{
    QList<QUrl> files;
    for (const QUrl& url : offer.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

Expected<std::optional<QByteArray>, ImageError> imageData(const QMimeData& offer)
{
    for (const ImageMimeType& entry : imageMimeTypes()) {
        if (!offer.hasFormat(entry.mime))
            continue;
        const QByteArray data = offer.data(entry.mime);
        // A type offered without bytes counts as no image, and the types after it are not tried.
        if (data.isEmpty())
            return std::optional<QByteArray>();
        if (const auto checked = checkedSource(data); !checked)
            return unexpected(checked.error());
        return std::optional<QByteArray>(data);
    }
    return std::optional<QByteArray>();
}

Expected<QByteArray, ImageError> uprightPNG(const QByteArray& data)
{
    const auto source = checkedSource(data);
    if (!source)
        return unexpected(source.error());
    // The scale comes from the source's own dpi, so the new PNG keeps it.
    const QByteArray png = PngWriter::encode(source->uprightImage(), ImageImport::fileScale(source->info().dpi));
    if (png.isEmpty())
        return unexpected(InputError::invalidImage);
    return png;
}

QClipboard& general()
{
    return *QGuiApplication::clipboard();
}

void copyFiles(const QList<QUrl>& urls, QClipboard& clipboard)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(kGnomeCopiedFiles, gnomeCopiedFiles(urls));
    // The clipboard takes ownership of the data here, so it is not deleted in this function.
    clipboard.setMimeData(data, QClipboard::Clipboard);
}

void copyImageFile(const QUrl& url, const QByteArray& bytes, QClipboard& clipboard)
{
    auto* data = new QMimeData;
    data->setUrls({url});
    data->setData(kGnomeCopiedFiles, gnomeCopiedFiles({url}));
    data->setData(mimeTypeOf(bytes), bytes);
    clipboard.setMimeData(data, QClipboard::Clipboard);
}

bool copyContent(const ClipboardContent& content, QClipboard& clipboard)
{
    auto* data = new QMimeData;
    data->setText(content.value());
    if (content.kind() == ClipboardContent::Kind::link)
        data->setUrls({QUrl(content.value())});
    clipboard.setMimeData(data, QClipboard::Clipboard);
    // Only the addresses are compared, as the data now belongs to the clipboard; a different
    // object means the copy was not taken.
    return clipboard.mimeData(QClipboard::Clipboard) == data;
}

} // namespace kivano::Clipboard
