#pragma once

#include "core/CaptureItem.h"
#include "platform/files/SafeCopy.h"
#include "platform/files/SafeFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kivano::CaptureIndex {

// Name prefixes of the hidden staging folders a new capture file passes through: data is
// written under ".clipboard-", copies go under ".import-".
inline const QStringList stagingPrefixes = {QStringLiteral(".clipboard-"), QStringLiteral(".import-")};

struct Error {
    enum class Kind { fileSystem, tooLarge, notRegularFile };
    Kind kind = Kind::fileSystem;
    QString description;
};

// The file operations adding goes through, one per step; tests replace single steps.
struct FileOps {
    std::function<bool(const QString& path)> makeFolder;
    std::function<bool(const QString& path, const QByteArray& data)> writeFile;
    std::function<SafeCopy::Result(const QString& from, const QString& to, QString* error)> copyFile;
    std::function<SafeFile::MoveResult(const QString& from, const QString& to)> moveNoReplace;
    std::function<bool(const QString& path, const QByteArray& data)> writeIndex;

    static FileOps system();
};

// The index file's text: the records in order, pretty-printed with sorted keys.
QByteArray encode(const QList<CaptureItem>& items);

// Puts a new capture file and its index entry in place together: the file through a staging
// folder beside it (so it appears whole or not at all, and never replaces a file), then the
// index holding `existing` followed by `item`. On any error nothing new is left behind.
std::optional<Error> add(const CaptureItem& item, const QByteArray& data, const QString& fileURL,
                         const QString& indexURL, const QList<CaptureItem>& existing,
                         const FileOps& ops = FileOps::system());
// The same with a copy of a regular file, stopped once it grows past the import size limit.
std::optional<Error> add(const CaptureItem& item, const QString& copying, const QString& fileURL,
                         const QString& indexURL, const QList<CaptureItem>& existing,
                         const FileOps& ops = FileOps::system());

} // namespace kivano::CaptureIndex
