/*
 * Answers questions about paths and makes private files and folders through direct system calls,
 * keeping no state between calls. Paths are encoded with QFile::encodeName on the way in, and
 * entry names decoded on the way out. existingNames() is a filter over folderEntries(), and
 * readTail() leaves the check for a regular file to RegularFile.
 */
#include "platform/files/FileSystem.h"

#include "platform/files/FileFaults.h"
#include "platform/files/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kivano::FileSystem {

std::optional<Status> status(const QString& path, bool followLinks)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat found {};
    // lstat() describes the link itself, so without followLinks a link to a regular file is
    // reported as not regular.
    const int result = followLinks ? ::stat(native.constData(), &found) : ::lstat(native.constData(), &found);
    if (result != 0)
        return std::nullopt;
    return Status{S_ISREG(found.st_mode), qint64(found.st_size)};
}

bool isReadable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

bool isWritable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

std::optional<qint64> freeBytes(const QString& path)
{
    if (const auto injected = FileFaults::freeSpace())
        return injected;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    // Inode numbers are unique only within one device, so both must match. A path that cannot be
    // looked up gives false, even when compared with itself.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

QList<FolderEntry> folderEntries(const QString& folder)
{
    QList<FolderEntry> found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat target {};
        // DT_UNKNOWN comes from file systems that do not report types, so those entries are looked
        // up like links. The flag 0 makes fstatat() follow the link, which fails when it dangles.
        const bool leads = (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            || ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0;
        found.append(FolderEntry{QFile::decodeName(entry->d_name), leads});
    }
    ::closedir(dir);
    return found;
}

QSet<QString> existingNames(const QString& folder)
{
    QSet<QString> names;
    for (FolderEntry& entry : folderEntries(folder)) {
        if (entry.leads)
            names.insert(std::move(entry.name));
    }
    return names;
}

Expected<void, SystemError> createExclusive(const QString& path)
{
    // With O_EXCL a symbolic link at the path counts as taken, even a dangling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return unexpected(SystemError{errno});
    ::close(fd);
    return {};
}

Expected<void, SystemError> makeFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return unexpected(SystemError{errno});
    return {};
}

std::optional<QByteArray> readTail(const QString& path, qint64 count)
{
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return std::nullopt;
    struct stat found {};
    QByteArray tail(count, Qt::Uninitialized);
    // The last 8 bytes of a 100-byte file are read at offset 92. The size is checked first so the
    // offset cannot be negative, and a short read counts as a failure.
    const bool read = ::fstat(fd, &found) == 0 && found.st_size >= count
        && ::pread(fd, tail.data(), size_t(count), found.st_size - count) == count;
    ::close(fd);
    return read ? std::optional(tail) : std::nullopt;
}

} // namespace kivano::FileSystem
