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
            return SafeCopy::copyRegularFile(from, to, ImageImport::maxFileBytes, error);
        },
        SafeFile::moveNoReplace,
        [](const QString& path, const QByteArray& data) { return SafeFile::atomicWrite(path, data); },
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
    const auto copy = [&](const QString& payload) -> std::optional<Error> {
        QString description;
        switch (ops.copyFile(copying, payload, &description)) {
        case SafeCopy::Result::copied: return std::nullopt;
        case SafeCopy::Result::tooLarge: return Error{Error::Kind::tooLarge, description};
        case SafeCopy::Result::notRegularFile: return Error{Error::Kind::notRegularFile, description};
        case SafeCopy::Result::failed: break;
        }
        return Error{Error::Kind::fileSystem, QStringLiteral("cannot copy the file: ") + description};
    };
    return place(stagingPrefixes[1], copy, fileURL, indexURL, encode(appended(existing, item)), ops);
}

} // namespace kivano::CaptureIndex
