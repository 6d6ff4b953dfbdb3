#include "platform/pasteboard/Clipboard.h"

#include "core/ImageImport.h"
#include "core/ImageInfo.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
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
    return offer.hasFormat(kSecretHint) && offer.data(kSecretHint).trimmed() == "secret";
}

// Image types in the order they are taken: PNG first, then every raster type Qt decodes.
QStringList imageMimeTypes()
{
    QStringList types{QStringLiteral("image/png")};
    for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
        const QString name = QString::fromLatin1(type);
        if (!types.contains(name) && !name.startsWith(QLatin1String("image/svg")))
            types.append(name);
    }
    return types;
}

// The first web entry of a uri-list, else the address line of a Mozilla URL.
QString urlString(const QMimeData& offer)
{
    if (offer.hasFormat(kUriList)) {
        for (const QByteArray& line : offer.data(kUriList).split('\n')) {
            const QByteArray entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith('#') && !QUrl::fromEncoded(entry).isLocalFile())
                return QString::fromUtf8(entry);
        }
    }
    if (offer.hasFormat(kMozUrl)) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        const QString text = decoder.decode(offer.data(kMozUrl));
        return text.section(QLatin1Char('\n'), 0, 0);
    }
    return {};
}

QByteArray gnomeCopiedFiles(const QList<QUrl>& urls)
{
    QByteArray list = "copy";
    for (const QUrl& url : urls)
        list += '\n' + url.toEncoded();
    return list;
}

QString mimeTypeOf(const QByteArray& bytes)
{
    const auto info = ImageInfo::probe(bytes);
    const QString type = info ? info->type : Types::png;
    if (type == Types::jpeg)
        return QStringLiteral("image/jpeg");
    if (type == Types::gif)
        return QStringLiteral("image/gif");
    if (type == Types::tiff)
        return QStringLiteral("image/tiff");
    if (type == Types::bmp)
        return QStringLiteral("image/bmp");
    if (type == Types::webp)
        return QStringLiteral("image/webp");
    if (type == Types::heic || type == Types::heif)
        return QStringLiteral("image/heif");
    if (type == Types::avif)
        return QStringLiteral("image/avif");
    return QStringLiteral("image/png");
}

} // namespace

Expected<Input, ReadError> read(const QMimeData& offer)
{
    if (offer.formats().isEmpty())
        return unexpected(ClipboardContent::ContentError::empty);
    if (isSecret(offer))
        return unexpected(InputError::unsupported);
    if (QList<QUrl> files = fileURLs(offer); !files.isEmpty())
        return Input(Files{files});
    const auto png = imagePNG(offer);
    if (!png)
        return unexpected(png.error());
    if (*png)
        return Input(Image{**png});
    if (const QString url = urlString(offer); !url.trimmed().isEmpty()) {
        const auto parsed = ClipboardContent::parse(url);
        if (!parsed)
            return unexpected(parsed.error());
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

Expected<std::optional<QByteArray>, InputError> imagePNG(const QMimeData& offer)
{
    for (const QString& type : imageMimeTypes()) {
        if (!offer.hasFormat(type))
            continue;
        const QByteArray data = offer.data(type);
        if (data.isEmpty())
            return std::optional<QByteArray>();
        QBuffer input;
        input.setData(data);
        input.open(QIODevice::ReadOnly);
        const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(type.toLatin1());
        QImageReader reader(&input, formats.value(0));
        const QImage image = reader.read();
        QByteArray png;
        QBuffer output(&png);
        output.open(QIODevice::WriteOnly);
        if (image.isNull() || !QImageWriter(&output, "png").write(image))
            return unexpected(InputError::invalidImage);
        return std::optional<QByteArray>(png);
    }
    return std::optional<QByteArray>();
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
    return clipboard.mimeData(QClipboard::Clipboard) == data;
}

} // namespace kivano::Clipboard
