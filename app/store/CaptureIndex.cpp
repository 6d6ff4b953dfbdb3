#include "app/store/CaptureIndex.h"

#include "core/ImageImport.h"
#include "platform/files/SafeRemove.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kivano::CaptureIndex {

namespace {

using Payload = std::function<std::optional<Error>(const QString& payload)>;

Error failure(const QString& what)
{
    return {Error::Kind::fileSystem, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))};
}

std::optional<Error> place(const QString& prefix, const Payload& fill, const QString& fileURL, const QString& indexURL,
                           const QByteArray& index, const FileOps& ops)
{
    const QString staging = QFileInfo(fileURL).absolutePath() + QLatin1Char('/') + prefix
        + CaptureItem::uuidText(QUuid::createUuid());
    if (!ops.makeFolder(staging))
        return failure(QStringLiteral("cannot create the staging folder"));
    const QString payload = staging + QStringLiteral("/payload");
    if (auto error = fill(payload)) {
        SafeRemove::removeTree(staging);
        return error;
    }
    const SafeFile::MoveResult moved = ops.moveNoReplace(payload, fileURL);
    if (moved != SafeFile::MoveResult::moved) {
        SafeRemove::removeTree(staging);
        if (moved == SafeFile::MoveResult::targetExists)
            return Error{Error::Kind::fileSystem, QStringLiteral("a file of that name appeared meanwhile")};
        return failure(QStringLiteral("cannot move the new file into place"));
    }
    if (!ops.writeIndex(indexURL, index)) {
        const Error error = failure(QStringLiteral("cannot write the index"));
        QFile::remove(fileURL);
        SafeRemove::removeTree(staging);
        return error;
    }
    SafeRemove::removeTree(staging);
    return std::nullopt;
}

QList<CaptureItem> appended(QList<CaptureItem> existing, const CaptureItem& item)
{
    existing.append(item);
    return existing;
}

} // namespace

FileOps FileOps::system()
{
    return {
        [](const QString& path) { return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0; },
        [](const QString& path, const QByteArray& data) { return SafeFile::atomicWrite(path, data); },
        [](const QString& from, const QString& to, QString* error) {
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
        if (!ops.writeFile(payload, data))
            return failure(QStringLiteral("cannot write the new file"));
        return std::nullopt;
    };
    return place(stagingPrefixes[0], write, fileURL, indexURL, encode(appended(existing, item)), ops);
}

std::optional<Error> add(const CaptureItem& item, const QString& copying, const QString& fileURL,
                         const QString& indexURL, const QList<CaptureItem>& existing, const FileOps& ops)
{
    return addCopies({Copy{item, copying, fileURL}}, indexURL, existing, ops).first();
}

namespace {

// A copy on its way in: its staging folder, then its place, or the error that stopped it.
struct Staged {
    QString staging;
    std::optional<Error> error;
    bool placed = false;
};

std::optional<Error> copyInto(const QString& from, const QString& payload, const FileOps& ops)
{
    QString description;
    switch (ops.copyFile(from, payload, &description)) {
    case SafeCopy::Result::copied: return std::nullopt;
    case SafeCopy::Result::tooLarge: return Error{Error::Kind::tooLarge, description};
    case SafeCopy::Result::notRegularFile: return Error{Error::Kind::notRegularFile, description};
    case SafeCopy::Result::failed: break;
    }
    return Error{Error::Kind::fileSystem, QStringLiteral("cannot copy the file: ") + description};
}

Staged stage(const Copy& copy, const FileOps& ops)
{
    Staged staged;
    const QString staging = QFileInfo(copy.fileURL).absolutePath() + QLatin1Char('/') + stagingPrefixes[1]
        + CaptureItem::uuidText(QUuid::createUuid());
    if (!ops.makeFolder(staging)) {
        staged.error = failure(QStringLiteral("cannot create the staging folder"));
        return staged;
    }
    staged.staging = staging;
    staged.error = copyInto(copy.from, staging + QStringLiteral("/payload"), ops);
    return staged;
}

std::optional<Error> moveIntoPlace(const Copy& copy, const Staged& staged, const FileOps& ops)
{
    switch (ops.moveNoReplace(staged.staging + QStringLiteral("/payload"), copy.fileURL)) {
    case SafeFile::MoveResult::moved: return std::nullopt;
    case SafeFile::MoveResult::targetExists:
        return Error{Error::Kind::fileSystem, QStringLiteral("a file of that name appeared meanwhile")};
    case SafeFile::MoveResult::failed: break;
    }
    return failure(QStringLiteral("cannot move the new file into place"));
}

// Syncs every staged copy and moves each into place; the records of those that arrived, after
// `existing`.
QList<CaptureItem> placeCopies(const QList<Copy>& copies, QList<Staged>& staged,
                               const QList<CaptureItem>& existing, const FileOps& ops)
{
    QStringList payloads;
    for (const Staged& one : staged) {
        if (!one.error)
            payloads << one.staging + QStringLiteral("/payload");
    }
    if (payloads.isEmpty())
        return existing;
    if (!ops.syncFiles(payloads, {})) {
        const Error error = failure(QStringLiteral("cannot sync the copies"));
        for (Staged& one : staged)
            one.error = one.error.value_or(error);
        return existing;
    }
    QList<CaptureItem> records = existing;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (staged[i].error)
            continue;
        staged[i].error = moveIntoPlace(copies[i], staged[i], ops);
        staged[i].placed = !staged[i].error;
        if (staged[i].placed)
            records.append(copies[i].item);
    }
    return records;
}

} // namespace

QList<std::optional<Error>> addCopies(const QList<Copy>& copies, const QString& indexURL,
                                      const QList<CaptureItem>& existing, const FileOps& ops)
{
    QList<Staged> staged;
    for (const Copy& copy : copies)
        staged.append(stage(copy, ops));
    const QList<CaptureItem> records = placeCopies(copies, staged, existing, ops);
    const bool anyPlaced = records.size() > existing.size();
    // The new names reach the disk before the index that lists them.
    QStringList folders;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const QString folder = QFileInfo(copies[i].fileURL).absolutePath();
        if (staged[i].placed && !folders.contains(folder))
            folders << folder;
    }
    if (anyPlaced && !(ops.syncFiles({}, folders) && ops.writeIndex(indexURL, encode(records)))) {
        const Error error = failure(QStringLiteral("cannot write the index"));
        for (qsizetype i = 0; i < copies.size(); ++i) {
            if (staged[i].placed)
                QFile::remove(copies[i].fileURL);
            staged[i].error = staged[i].error.value_or(error);
        }
    }
    QList<std::optional<Error>> results;
    for (const Staged& one : staged) {
        if (!one.staging.isEmpty())
            SafeRemove::removeTree(one.staging);
        results.append(one.error);
    }
    return results;
}

} // namespace kivano::CaptureIndex
