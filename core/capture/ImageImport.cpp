/*
 * Decides how image files are taken in: their formats, stored names and extensions, scale,
 * displayed size and the limits on size and number. The lookups all walk the one table from
 * formats(), so a format added there reaches each of them. The functions keep no other state and
 * may be called in any order.
 */
#include "core/capture/ImageImport.h"

#include <algorithm>

namespace kivano::ImageImport {

const QList<Format>& formats()
{
    static const QList<Format> table = {
        {Types::png, {"png"}},
        {Types::jpeg, {"jpg", "jpeg", "jpe"}},
        {Types::heic, {"heic"}},
        {Types::heif, {"heif", "hif"}},
        {Types::tiff, {"tiff", "tif"}},
        {Types::bmp, {"bmp"}},
        {Types::gif, {"gif"}},
        {Types::webp, {"webp"}},
        {Types::avif, {"avif"}},
    };
    return table;
}

QStringList typeIdentifiers()
{
    QStringList types;
    for (const Format& format : formats())
        types.append(format.type);
    return types;
}

std::optional<QString> storedExtension(const QString& type, const QString& sourceExtension)
{
    for (const Format& format : formats()) {
        if (format.type != type)
            continue;
        const QString lower = sourceExtension.toLower();
        // A known extension is kept in lower case, any other becomes the format's first one: for
        // JPEG, "JPE" gives "jpe" and "png" gives "jpg".
        return format.extensions.contains(lower) ? lower : format.extensions.first();
    }
    return std::nullopt;
}

QString editedType(const QString& fileExtension)
{
    const QString lower = fileExtension.toLower();
    for (const Format& format : formats()) {
        if (format.extensions.contains(lower))
            return format.type;
    }
    return Types::png;
}

bool flattensAlpha(const QString& type)
{
    return type == Types::jpeg || type == Types::bmp;
}

namespace {

bool isLineEnd(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c)
{
    return QChar::isSpace(c);
}

} // namespace

std::optional<QString> storedBaseName(const QString& name)
{
    QList<char32_t> kept;
    // Working on code points keeps characters outside the 16-bit range whole.
    for (char32_t c : name.toUcs4()) {
        if (c != U'/' && c != U':' && !isLineEnd(c))
            kept.append(c);
    }
    // Dots and white space go from the front, but only white space from the end: " ..a/b. "
    // becomes "ab.". A name with nothing else in it gives none.
    auto first = std::find_if(kept.begin(), kept.end(), [](char32_t c) { return c != U'.' && !isWhiteSpace(c); });
    if (first == kept.end())
        return std::nullopt;
    // This search cannot fail, because `first` already found a character that is not white space;
    // base() points just past the match.
    auto last = std::find_if(kept.rbegin(), kept.rend(), [](char32_t c) { return !isWhiteSpace(c); }).base();
    const QString cleaned = QString::fromUcs4(&*first, last - first);
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each are too
    // long.
    if (cleaned.toUtf8().size() > 200)
        return std::nullopt;
    return cleaned;
}

int fileScale(std::optional<double> dpi)
{
    return dpi && *dpi >= 143.0 && *dpi < 145.0 ? 2 : 1;
}

std::pair<qint64, qint64> displaySize(qint64 width, qint64 height, std::optional<int> orientation)
{
    // EXIF orientations 5 to 8 include a quarter turn, so width and height change places.
    if (orientation && *orientation >= 5 && *orientation <= 8)
        return {height, width};
    return {width, height};
}

bool needsTransform(std::optional<int> orientation)
{
    return orientation && *orientation >= 2 && *orientation <= 8;
}

bool exceedsSizeLimit(qint64 bytes)
{
    return bytes > maxFileBytes;
}

Split split(int count)
{
    const int n = std::max(count, 0);
    // A count of 25 gives 20 accepted and 5 skipped; a negative count gives 0 and 0.
    const int accepted = std::min(n, maxFilesPerOpen);
    return {accepted, n - accepted};
}

bool previewsAfterOpening(OpenRoute route, int openedCount, bool isBusy)
{
    return openedCount > 0 && !isBusy && (route == OpenRoute::finder || route == OpenRoute::menu);
}

} // namespace kivano::ImageImport
