/*
 * Declares the rules for opening image files and the values that pass between their steps. A
 * file's type identifier ties the functions together: it selects the stored extension and tells
 * whether transparency is flattened. Each opened file ends as an item or a Failure, and batch
 * splits a list of such results into the two kinds.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>

namespace kivano::ImageImport {

// One accepted image format: its type identifier and its extensions, the preferred one first.
struct Format {
    QString type;
    QStringList extensions;
    friend bool operator==(const Format&, const Format&) = default;
};

namespace Types {
inline const QString png = QStringLiteral("public.png");
inline const QString jpeg = QStringLiteral("public.jpeg");
inline const QString heic = QStringLiteral("public.heic");
inline const QString heif = QStringLiteral("public.heif");
inline const QString tiff = QStringLiteral("public.tiff");
inline const QString bmp = QStringLiteral("com.microsoft.bmp");
inline const QString gif = QStringLiteral("com.compuserve.gif");
inline const QString webp = QStringLiteral("org.webmproject.webp");
inline const QString avif = QStringLiteral("public.avif");
} // namespace Types

const QList<Format>& formats();
QStringList typeIdentifiers();

constexpr int maxFilesPerOpen = 20;
constexpr int maxFileMiB = 100;
// The cast comes first so that the whole product is computed in 64 bits; the result is 104857600
// bytes, and a file of exactly that size is still accepted.
constexpr qint64 maxFileBytes = qint64(maxFileMiB) * 1024 * 1024;

enum class Failure { unsupported, tooLarge, unreadable, storeFailed };

enum class OpenRoute { finder, menu, drop, urlAdd, urlAnnotate, clipboard };

// None when the type is not in the table; an unknown extension alone is no failure.
std::optional<QString> storedExtension(const QString& type, const QString& sourceExtension);
// Falls back to PNG for an extension outside the table, so it returns a usable type for an empty
// one too.
QString editedType(const QString& fileExtension);
bool flattensAlpha(const QString& type);
std::optional<QString> storedBaseName(const QString& name);
int fileScale(std::optional<double> dpi);
std::pair<qint64, qint64> displaySize(qint64 width, qint64 height, std::optional<int> orientation);
bool needsTransform(std::optional<int> orientation);
bool exceedsSizeLimit(qint64 bytes);

struct Split {
    int accepted = 0;
    int skipped = 0;
    friend bool operator==(const Split&, const Split&) = default;
};
// The two parts add up to the count, or to 0 when the count is negative.
Split split(int count);

// Separates per-file results into the opened items and the failures, each in the given order.
template <typename Item>
std::pair<QList<Item>, QList<Failure>> batch(const QList<std::variant<Item, Failure>>& results)
{
    std::pair<QList<Item>, QList<Failure>> out;
    for (const auto& result : results) {
        // The lookup goes by type, so Item must be a type other than Failure or this does not
        // compile.
        if (const Item* item = std::get_if<Item>(&result))
            out.first.append(*item);
        else
            out.second.append(std::get<Failure>(result));
    }
    return out;
}

bool previewsAfterOpening(OpenRoute route, int openedCount, bool isBusy);

} // namespace kivano::ImageImport
