/*
 * Opens and reads a file only if it is regular, up to a size limit. read() takes its descriptor
 * from openForReading() and lets readUpTo() gather chunks until the end or the limit.
 */
#include "platform/files/RegularFile.h"

#include "platform/files/FileFaults.h"

#include <QFile>
#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivano::RegularFile {

int openForReading(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        // Set after close(), which could overwrite it; callers recognise a file that is not
        // regular by this value.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

namespace {

// Reads until end of file or `limit` bytes; false (errno set) when a read fails.
bool readUpTo(int fd, qint64 limit, QByteArray& data)
{
    char chunk[64 * 1024];
    while (data.size() < limit) {
        if (FileFaults::fails(FileFaults::Step::read))
            return false;
        const ssize_t n = ::read(fd, chunk, size_t(std::min<qint64>(sizeof chunk, limit - data.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        data.append(chunk, n);
    }
    return true;
}

} // namespace

Expected<QByteArray, SystemError> read(const QString& path, qint64 maxBytes)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return unexpected(SystemError{errno});
    QByteArray data;
    // Too large a file is not an error here: with maxBytes at 100, a file of 500 bytes succeeds
    // with 101, so the caller must compare the size.
    const bool complete = readUpTo(fd, maxBytes + 1, data);
    const int error = errno;
    ::close(fd);
    if (!complete)
        return unexpected(SystemError{error});
    return data;
}

} // namespace kivano::RegularFile
