#pragma once

#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace kivano::FileSystem {

// What the file system says of one path.
struct Status {
    bool isRegular = false;
    qint64 size = 0;
};

// The status of what the path names; a symbolic link is followed only with `followLinks`.
// None (errno set) when nothing can be found there.
std::optional<Status> status(const QString& path, bool followLinks);

// Whether this user may read, or write, what the path names.
bool isReadable(const QString& path);
bool isWritable(const QString& path);

// The bytes this user may still write on the file system that holds the path; none (errno set)
// when it cannot be asked.
std::optional<qint64> freeBytes(const QString& path);

// Whether both paths lead to the same file or folder, through links or not.
bool isSameFile(const QString& a, const QString& b);

// One entry of a folder: its name, and whether it leads to something (a symbolic link only
// when what it points to exists).
struct FolderEntry {
    QString name;
    bool leads = false;
};

// Every entry of a folder, "." and ".." too, in the order the folder gives them: one listing, and
// a look at the target of a symbolic link only. Empty when the folder cannot be read.
QList<FolderEntry> folderEntries(const QString& folder);

// The names in a folder that lead to something: one listing instead of a lookup per name. A
// symbolic link counts only when what it points to exists. Empty when the folder cannot be read.
QSet<QString> existingNames(const QString& folder);

// Creates an empty private file at the path, only if nothing is there; the error otherwise,
// std::errc::file_exists when the name is taken.
Expected<void, SystemError> createExclusive(const QString& path);

// Creates one private folder; the error when it cannot, also when the name is taken.
Expected<void, SystemError> makeFolder(const QString& path);

// The last `count` bytes of a regular file; none when it is shorter or cannot be read.
std::optional<QByteArray> readTail(const QString& path, qint64 count);

} // namespace kivano::FileSystem
