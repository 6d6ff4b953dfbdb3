/*
 * Adds capture files in a fixed order: fill a payload in a staging folder, move it to its final
 * name, sync it, and only then write the index that lists it. Each step answers with an optional
 * error, empty for success, and the first error ends the sequence. Once the file has its final
 * name, a failed sync or index write removes it again. The writing steps go through the caller's
 * FileOps, while removals are done directly. A batch of copies stops after the moves and leaves
 * syncing and indexing to its caller.
 */
#include "app/store/CaptureIndex.h"

#include "core/capture/ImageImport.h"
#include "platform/files/FileSystem.h"
#include "platform/files/SafeRemove.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace kivano::CaptureIndex {

namespace {

using Payload = std::function<std::optional<Error>(const QString& payload)>;

Error failure(const QString& what, const SystemError& error)
{
    return {Error::Kind::fileSystem, what + QStringLiteral(": ") + error.text()};
}

// A name taken since it was chosen comes back as file_exists and gets its own message. The payload
// then stays in the staging folder, where place() removes it.
std::optional<Error> moveIntoPlace(const QString& payload, const QString& fileURL, const FileOps& ops)
{
    const auto moved = ops.moveNoReplace(payload, fileURL);
    if (moved)
        return std::nullopt;
    if (moved.error() == std::errc::file_exists)
        return Error{Error::Kind::fileSystem, QStringLiteral("a file of that name appeared meanwhile")};
    return failure(QStringLiteral("cannot move the new file into place"), moved.error());
}

// Fills "payload" in a fresh staging folder beside the new file and moves it into place; the
// staging folder is gone afterwards whatever happened.
std::optional<Error> place(const QString& prefix, const Payload& fill, const QString& fileURL, const FileOps& ops)
{
    // Staging beside the target keeps the final move inside one parent folder, so it needs no
    // second copy of the data. The fresh UUID keeps two adds from sharing a folder.
    const QString staging = QFileInfo(fileURL).absolutePath() + QLatin1Char('/') + prefix
        + CaptureItem::uuidText(QUuid::createUuid());
    if (const auto made = ops.makeFolder(staging); !made)
        return failure(QStringLiteral("cannot create the staging folder"), made.error());
    const QString payload = staging + QStringLiteral("/payload");
    std::optional<Error> error = fill(payload);
    if (!error)
        error = moveIntoPlace(payload, fileURL, ops);
    // After a successful move only the empty folder is left to remove; after a failure this also
    // takes a partly written payload.
    SafeRemove::removeTree(staging);
    return error;
}

// Syncs the new file's folder (and the given files); without that the file goes again.
std::optional<Error> syncPlaced(const QString& fileURL, const QStringList& files, const FileOps& ops)
{
    // Syncing the folder makes the new name durable. `files` is needed only for contents that have
    // not been synced yet.
    const auto synced = ops.syncFiles(files, {QFileInfo(fileURL).absolutePath()});
    if (synced)
        return std::nullopt;
    QFile::remove(fileURL);
    return failure(QStringLiteral("cannot sync the new file"), synced.error());
}

// Writes the index that lists the new file; without it the file goes again.
std::optional<Error> writeIndexFor(const QString& fileURL, const QString& indexURL, const QByteArray& index,
                                   const FileOps& ops)
{
    const auto written = ops.writeIndex(indexURL, index);
    if (written)
        return std::nullopt;
    const Error error = failure(QStringLiteral("cannot write the index"), written.error());
    QFile::remove(fileURL);
    return error;
}

// Works on its own copy of the list, so the caller's records stay unchanged if the add fails
// later.
QList<CaptureItem> appended(QList<CaptureItem> existing, const CaptureItem& item)
{
    existing.append(item);
    return existing;
}

} // namespace

FileOps FileOps::system()
{
    // These fill the fields by position, so their order must match the struct. writeFile and
    // writeIndex have the same type, and swapping them would still compile.
    return {
        FileSystem::makeFolder,
        [](const QString& path, const QByteArray& data) { return SafeFile::atomicWrite(path, data); },
        [](const QString& from, const QString& to, QString* error) {
            // With Sync::later a finished copy may not be on the disk yet, which is why the
            // copying add() passes the file itself to syncPlaced().
            return SafeCopy::copyRegularFile(from, to, ImageImport::maxFileBytes, error,
                                             AtomicFile::Placement::noReplace, AtomicFile::Sync::later);
        },
        SafeFile::moveNoReplace,
        [](const QString& path, const QByteArray& data) { return SafeFile::atomicWrite(path, data); },
        [](const QStringList& files, const QStringList& folders) { return SafeFile::syncFiles(files, folders); },
    };
}

std::optional<Error> add(const CaptureItem& item, const QByteArray& data, const QString& fileURL,
                         const QString& indexURL, const QList<CaptureItem>& existing, const FileOps& ops)
{
    const auto write = [&](const QString& payload) -> std::optional<Error> {
        if (const auto written = ops.writeFile(payload, data); !written)
            return failure(QStringLiteral("cannot write the new file"), written.error());
        return std::nullopt;
    };
    const QByteArray index = encode(appended(existing, item));
    if (auto error = place(stagingPrefixes[0], write, fileURL, ops))
        return error;
    // The written file is already synced; its new name reaches the disk before the index.
    if (auto error = syncPlaced(fileURL, {}, ops))
        return error;
    return writeIndexFor(fileURL, indexURL, index, ops);
}

std::optional<Error> add(const CaptureItem& item, const QString& copying, const QString& fileURL,
                         const QString& indexURL, const QList<CaptureItem>& existing, const FileOps& ops)
{
    // A batch of one gives exactly one answer, so first() always has an element here.
    if (auto error = placeCopies({Copy{item, copying, fileURL}}, ops).first())
        return error;
    // The copy and its name reach the disk before the index that lists it.
    if (auto error = syncPlaced(fileURL, {fileURL}, ops))
        return error;
    return writeIndexFor(fileURL, indexURL, encode(appended(existing, item)), ops);
}

namespace {

std::optional<Error> copyInto(const QString& from, const QString& payload, const FileOps& ops)
{
    QString description;
    switch (ops.copyFile(from, payload, &description)) {
    case SafeCopy::Result::copied: return std::nullopt;
    case SafeCopy::Result::tooLarge: return Error{Error::Kind::tooLarge, description};
    case SafeCopy::Result::notRegularFile: return Error{Error::Kind::notRegularFile, description};
    // Leaves the switch for the general error below; the two refusals above keep their own kinds,
    // so a caller can tell them from a disk failure.
    case SafeCopy::Result::failed: break;
    }
    return Error{Error::Kind::fileSystem, QStringLiteral("cannot copy the file: ") + description};
}

std::optional<Error> placeCopy(const Copy& copy, const FileOps& ops)
{
    const auto copyIn = [&](const QString& payload) { return copyInto(copy.from, payload, ops); };
    return place(stagingPrefixes[1], copyIn, copy.fileURL, ops);
}

} // namespace

QList<std::optional<Error>> placeCopies(const QList<Copy>& copies, const FileOps& ops)
{
    // A failed copy does not stop the batch, and answer i belongs to copy i. If two copies name
    // the same target, the first gets it and the second reports that the name is taken.
    QList<std::optional<Error>> results;
    for (const Copy& copy : copies)
        results.append(placeCopy(copy, ops));
    return results;
}

} // namespace kivano::CaptureIndex
