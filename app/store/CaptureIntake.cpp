/*
 * Turns files, image data and clipboard content into capture records and hands them to the store.
 * Files from elsewhere are first checked and given a free name, then copied in one batch; encoded
 * data goes through the index together with its record. In both cases the store gets a record only
 * after its file was placed without error. A file already in the captures directory is recorded
 * where it lies, or renamed there. The environment supplies the clock, the identifiers and the
 * file operations.
 */
#include "app/store/CaptureIntake.h"

#include "app/store/CaptureIndexFile.h"
#include "app/store/CaptureStore.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/FileSystem.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/imageio/ImageSource.h"
#include "platform/log/Log.h"
#include "platform/module/MediaCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>


namespace kivano {

namespace {

const QString k2x = QStringLiteral("@2x");

// The name without its last extension; a leading dot starts no extension.
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// A name that already carries the mark is left alone, so "shot@2x" does not become "shot@2x@2x".
QString with2x(const QString& baseName, qint64 scale)
{
    return scale == 2 && !baseName.endsWith(k2x) ? baseName + k2x : baseName;
}

// Scale of data and of files written by the program itself: any double-resolution mark counts.
qint64 writtenScale(const ImageInfo& info)
{
    // The bound lies a little under 144, so 143.99 still counts as double, while 72 or no
    // resolution at all gives 1.
    return info.dpi && *info.dpi >= 143.0 ? 2 : 1;
}

std::pair<qint64, qint64> displayedSize(const ImageInfo& info)
{
    return ImageImport::displaySize(info.pixelWidth, info.pixelHeight, info.orientation);
}

// A PNG is complete only with its closing chunk: the last 12 bytes of every whole file.
bool endsWithPngTrailer(const QString& path)
{
    static const QByteArray trailer = QByteArray::fromHex("0000000049454e44ae426082");
    return FileSystem::readTail(path, trailer.size()) == trailer;
}

} // namespace

CaptureIntake::CaptureIntake(CaptureStore& store, const CaptureFiles& files, CaptureIndexFile& index,
                             Environment environment)
    : store_(store), files_(files), index_(index), environment_(std::move(environment))
{
}

// That the file opens is enough for other types; a PNG must also have its end, as one cut short
// may still open.
bool CaptureIntake::isWholeImage(const QString& path)
{
    const auto source = ImageSource::open(path);
    return source && (source->info().type != ImageImport::Types::png || endsWithPngTrailer(path));
}

// The record starts on the stack with stackedAt equal to createdAt. Duration and the other
// optional fields are left for the caller to fill.
CaptureItem CaptureIntake::newRecord(const QString& fileName, const Date& createdAt, std::pair<qint64, qint64> pixelSize,
                                    qint64 scale, const std::optional<QString>& sourceApp)
{
    CaptureItem item;
    item.id = environment_.makeId();
    item.fileName = fileName;
    item.createdAt = createdAt;
    item.pixelWidth = pixelSize.first;
    item.pixelHeight = pixelSize.second;
    item.scale = scale;
    item.isOnStack = true;
    item.stackedAt = createdAt;
    item.sourceApp = sourceApp;
    return item;
}

// Records a file that lies directly in the captures directory, and gives nothing for one elsewhere
// or one that does not open as an image. The directories are compared as cleaned text, so links
// are not resolved.
std::optional<CaptureItem> CaptureIntake::add(const QString& fileAt, const std::optional<QString>& sourceApp)
{
    const QFileInfo file(fileAt);
    if (QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(files_.capturesDirectory()))
        return std::nullopt;
    const auto source = ImageSource::open(fileAt);
    if (!source)
        return std::nullopt;
    const qint64 scale = writtenScale(source->info());
    QString name = file.fileName();
    const QString baseName = withoutExtension(name);
    if (scale == 2 && !baseName.endsWith(k2x)) {
        // One past the base name skips the dot: for "shot.png" the base has 4 characters and
        // mid(5) is "png".
        const QString ext = name.mid(baseName.size() + 1);
        const QString target = files_.freeCapture(baseName + k2x, ext);
        // When the move fails the file is still under its old name, and so the record must keep
        // that name. The scale stays 2 either way, since it was read from the image and not from
        // the name.
        if (SafeFile::moveNoReplace(fileAt, target))
            name = QFileInfo(target).fileName();
    }
    const QDateTime now = environment_.now();
    const CaptureItem item = newRecord(name, Date::fromDateTime(now), displayedSize(source->info()), scale, sourceApp);
    store_.append(item);
    return item;
}

// Taking the first result is valid because importFiles answers each path with exactly one entry.
Expected<CaptureItem, ImageImport::Failure> CaptureIntake::importFile(const QString& path,
                                                                      const std::optional<QString>& sourceApp,
                                                                      bool keepsNames)
{
    return importFiles({path}, sourceApp, keepsNames).first();
}

// Checks one file and plans its copy without writing anything: the answer pairs the new record
// with the source and destination for placeCopies. The cheap checks on the file's status come
// before the image is opened.
Expected<CaptureIndex::Copy, ImageImport::Failure> CaptureIntake::checkedImport(const QString& path,
                                                                                const std::optional<QString>& sourceApp,
                                                                                bool keepsNames, QSet<QString>& taken)
{
    using Failure = ImageImport::Failure;
    // Links are followed once, here, so the checks and the later copy work on the same target. The
    // result is empty when the file does not exist, which ends as unreadable.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const auto status = resolved.isEmpty() ? std::nullopt : FileSystem::status(resolved, true);
    if (!status)
        return unexpected(Failure::unreadable);
    // Only regular files: reading a FIFO or a device would hang the GUI thread.
    if (!status->isRegular)
        return unexpected(Failure::unsupported);
    if (!FileSystem::isReadable(resolved))
        return unexpected(Failure::unreadable);
    if (ImageImport::exceedsSizeLimit(status->size))
        return unexpected(Failure::tooLarge);
    const auto source = ImageSource::open(resolved);
    if (!source || source->info().pixelWidth < 1 || source->info().pixelHeight < 1)
        return unexpected(Failure::unsupported);
    const auto ext = ImageImport::storedExtension(source->info().type, QFileInfo(resolved).suffix());
    if (!ext)
        return unexpected(Failure::unsupported);

    const qint64 scale = ImageImport::fileScale(source->info().dpi);
    const QDateTime now = environment_.now();
    // The name comes from the path as given, not from the resolved one: a link "shot.png" to
    // "a1.jpg" keeps "shot", while the suffix looked at above is "jpg". Without a usable name the
    // date stands in.
    const auto kept = keepsNames ? ImageImport::storedBaseName(withoutExtension(QFileInfo(path).fileName()))
                                 : std::nullopt;
    const QString baseName = with2x(kept.value_or(CaptureFiles::fileDateText(now)), scale);
    const QString destination = files_.freeCapture(baseName, *ext, taken);
    // The copy is not on disk yet, so a second file of the batch with the same name would be given
    // the same destination if this one were not remembered.
    taken.insert(destination);
    const CaptureItem item = newRecord(QFileInfo(destination).fileName(), Date::fromDateTime(now),
                                       displayedSize(source->info()), scale, sourceApp);
    return CaptureIndex::Copy{item, resolved, destination};
}

// Answers in the order of the paths. Each path is checked first, then the accepted ones are copied
// together, and only those that were placed become records.
QList<Expected<CaptureItem, ImageImport::Failure>> CaptureIntake::importFiles(const QStringList& paths,
                                                                              const std::optional<QString>& sourceApp,
                                                                              bool keepsNames)
{
    using Failure = ImageImport::Failure;
    QList<Expected<CaptureItem, Failure>> results;
    QList<CaptureIndex::Copy> copies;
    // With three paths of which the first is refused, this holds 1 and 2: the answer for copies[0]
    // belongs in results[1].
    QList<qsizetype> copied; // where each copy's answer goes in `results`
    QSet<QString> taken;
    for (const QString& path : paths) {
        auto checked = checkedImport(path, sourceApp, keepsNames, taken);
        if (checked) {
            copied.append(results.size());
            copies.append(*checked);
            // Stands until the copy succeeds or fails for a more exact reason. It is what the
            // caller gets when the index is not writable or the copying fails in some other way.
            results.append(unexpected(Failure::storeFailed));
        } else {
            results.append(unexpected(checked.error()));
        }
    }
    if (copies.isEmpty() || !index_.writable())
        return results;
    // The errors are matched to the copies by position, an empty one meaning that the copy was
    // placed.
    const auto errors = CaptureIndex::placeCopies(copies, environment_.fileOps);
    QList<CaptureItem> placed;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const auto& error = errors[i];
        if (!error) {
            placed.append(copies[i].item);
            results[copied[i]] = copies[i].item;
        } else if (error->kind == CaptureIndex::Error::Kind::tooLarge) {
            results[copied[i]] = unexpected(Failure::tooLarge);
        } else if (error->kind == CaptureIndex::Error::Kind::notRegularFile) {
            results[copied[i]] = unexpected(Failure::unsupported);
        } else {
            // The result already says storeFailed, so only the description needs to be kept, in
            // the log.
            qCCritical(Log::capture).noquote() << "importing an image failed:" << error->description;
        }
    }
    if (placed.isEmpty())
        return results;
    syncImports(placed);
    store_.appendWithoutSaving(placed);
    return results;
}

// The index takes the data and the record together, along with the items it already lists. On
// failure the store is left untouched, so it never lists a capture that could not be written here.
Expected<CaptureItem, CaptureIntake::AddError> CaptureIntake::addThroughIndex(const CaptureItem& item,
                                                                              const QByteArray& data)
{
    if (const auto error = index_.add(item, data, indexedItems(), environment_.fileOps))
        return unexpected(FileError{error->description});
    store_.appendWithoutSaving({item});
    return item;
}

Expected<CaptureItem, CaptureIntake::AddError> CaptureIntake::addImageData(const QByteArray& data, const QString& ext,
                                                                           const std::optional<QString>& sourceApp)
{
    const auto source = ImageSource::fromData(data);
    if (!source)
        return unexpected(Clipboard::InputError::invalidImage);
    // The extension comes from the caller's data type; it must not make a path of the name.
    if (!SafeFile::isPlainFileName(QStringLiteral("a.") + ext))
        return unexpected(Clipboard::InputError::unsupported);
    const qint64 scale = writtenScale(source->info());
    const QDateTime now = environment_.now();
    // Text and web location files get no "@2x" in their name even when the image data is at double
    // scale; the record still carries the scale.
    const bool textual = ext == QLatin1String("txt") || ext == QLatin1String("webloc");
    const QString dated = CaptureFiles::fileDateText(now);
    const QString baseName = textual ? dated : with2x(dated, scale);
    const QString destination = files_.freeCapture(baseName, ext);
    const CaptureItem item = newRecord(QFileInfo(destination).fileName(), Date::fromDateTime(now),
                                       displayedSize(source->info()), scale, sourceApp);
    return addThroughIndex(item, data);
}

// Imports at most one file: the first that succeeds ends the search. Unsupported files are passed
// over, so a document followed by two pictures yields the first picture. Another failure, such as
// a file too large, is returned at once. An empty list counts as unsupported.
Expected<CaptureItem, CaptureIntake::AddError> CaptureIntake::addFiles(const QList<QUrl>& files,
                                                                       const QString& sourceApp)
{
    for (const QUrl& url : files) {
        auto imported = importFile(url.toLocalFile(), sourceApp, false);
        if (imported)
            return *imported;
        if (imported.error() != ImageImport::Failure::unsupported)
            return unexpected(imported.error());
    }
    return unexpected(Clipboard::InputError::unsupported);
}

// The content is encoded before a name is chosen, so a failure there returns its own error with
// nothing written.
Expected<CaptureItem, CaptureIntake::AddError> CaptureIntake::addContent(const ClipboardContent& content,
                                                                         const QString& sourceApp)
{
    const auto data = content.encoded();
    if (!data)
        return unexpected(data.error());
    const QDateTime now = environment_.now();
    const QString destination = files_.freeCapture(CaptureFiles::fileDateText(now), content.fileExtension());
    // No size is measured from the content: the record gets a fixed 640 by 360 at scale 2, and the
    // name carries no "@2x".
    const CaptureItem item = newRecord(QFileInfo(destination).fileName(), Date::fromDateTime(now), {640, 360}, 2, sourceApp);
    return addThroughIndex(item, *data);
}

// Builds a record for a file found in the captures directory, without adding it to the store. The
// file's modification time serves as its creation time, and the source application stays unknown.
std::optional<CaptureItem> CaptureIntake::adoptedRecord(MediaCalls& media, const QString& name, const Date& adoptedAt)
{
    const QString path = files_.captureFile(name);
    const Date createdAt = Date::fromDateTime(QFileInfo(path).lastModified());
    std::optional<CaptureItem> item;
    if (CaptureItem::kindOf(name) == CaptureItem::Kind::video) {
        item = adoptedMovie(media, name, createdAt);
    } else {
        const auto source = ImageSource::open(path);
        // A PNG without its end gets no record, the same rule as in isWholeImage, applied here to
        // the source already open.
        if (!source || (source->info().type == ImageImport::Types::png && !endsWithPngTrailer(path)))
            return std::nullopt;
        item = newRecord(name, createdAt, displayedSize(source->info()), writtenScale(source->info()), std::nullopt);
        if (item->kind() == CaptureItem::Kind::gif)
            item->duration = media.gifDuration(path);
    }
    if (!item)
        return std::nullopt;
    // Closed now, so the prune keeps it for the whole period however old the file is.
    item->isOnStack = false;
    // stackedAt is left equal to createdAt on purpose: CaptureIndexFile::changedSinceAdopted takes
    // a different value as a sign that the record was changed after its adoption.
    item->closedAt = adoptedAt;
    return item;
}

} // namespace kivano
