#pragma once

#include "core/store/CaptureItem.h"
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
    std::function<Expected<void, SystemError>(const QString& path)> makeFolder;
    std::function<Expected<void, SystemError>(const QString& path, const QByteArray& data)> writeFile;
    std::function<SafeCopy::Result(const QString& from, const QString& to, QString* error)> copyFile;
    std::function<Expected<void, SystemError>(const QString& from, const QString& to)> moveNoReplace;
    std::function<Expected<void, SystemError>(const QString& path, const QByteArray& data)> writeIndex;
    // Brings the copies (made without their sync) and the folders to the disk.
    std::function<Expected<void, SystemError>(const QStringList& files, const QStringList& folders)> syncFiles;

    static FileOps system();
};

// The index file's text: the records in order, pretty-printed with sorted keys.
QByteArray encode(const QList<CaptureItem>& items);

// What an index file's text holds: its records in file order, and how many of its entries
// could not be read as records.
struct Decoded {
    QList<CaptureItem> records;
    int unreadable = 0;
};
// None when the text is not a JSON array.
std::optional<Decoded> decode(QByteArrayView text);
// The records of a text that does not decode whole, each object that reads as one on its own;
// the text counts as one entry that could not be read.
Decoded salvage(QByteArrayView text);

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

// One file of a batch of copies: its record, where it is copied from and where it goes.
struct Copy {
    CaptureItem item;
    QString from;
    QString fileURL;
};
// Copies several files in, each through its own staging folder, and moves each into place under
// its name. The copies are complete but not yet on the disk, and no index names them: the caller
// syncs them (with their folder) before any index write lists their records. One answer per
// copy, none for success; a copy that failed leaves nothing behind.
QList<std::optional<Error>> placeCopies(const QList<Copy>& copies, const FileOps& ops = FileOps::system());

} // namespace kivano::CaptureIndex
