/*
 * Copies one open file into another, through the kernel where it can and through a buffer
 * otherwise, and builds on that a whole-file copy placed by AtomicFile. copyRegularFile() opens
 * the source, then the output, has copyData() fill the output's descriptor, and commits only when
 * the count is within the limit. On an early return Descriptor closes the source and AtomicFile
 * discards what was written.
 */
#include "platform/files/SafeCopy.h"

#include "platform/files/FileFaults.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kivano::SafeCopy {

namespace {

constexpr qint64 kChunk = 8 * 1024 * 1024;

// Owns a descriptor and closes it at the end of the scope. A negative one is accepted, so the
// result of a failed open can be wrapped first and checked afterwards.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// These errors mean that the kernel cannot copy between these two files, as with EXDEV across file
// systems, and not that reading or writing them failed.
bool kernelCopyUnavailable(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Writes all of `data`, asking the fault seam for every part.
bool writeAll(int out, const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 allowed = FileFaults::allowedWrite(size);
        if (allowed < 0)
            return false;
        const ssize_t n = ::write(out, data, size_t(allowed));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

qint64 copyData(int in, int out, qint64 cap)
{
    qint64 total = 0;
    bool kernelCopy = true;
    QByteArray buffer;
    while (total <= cap) {
        // With cap at 100 the rounds ask for at most 101 bytes in total. A source of exactly 100
        // gets one more round, which finds its end; a longer one returns 101.
        const qint64 want = std::min(kChunk, cap + 1 - total);
        ssize_t n = -1;
        if (kernelCopy) {
            const qint64 allowed = FileFaults::allowedWrite(want);
            if (allowed < 0)
                return -1;
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(allowed), 0);
            // The whole allowance was counted before the copy. If 8 MiB were allowed and 3 MiB
            // copied, 5 MiB go back; after an error all of it does.
            FileFaults::unused(allowed - std::max<qint64>(n, 0));
            // The buffer takes over only while nothing has been copied; the same error later on
            // ends the copy with -1.
            if (n < 0 && total == 0 && kernelCopyUnavailable(errno)) {
                kernelCopy = false;
                continue;
            }
        } else {
            buffer.resize(std::min<qint64>(want, 1024 * 1024));
            n = ::read(in, buffer.data(), size_t(buffer.size()));
            if (n > 0 && !writeAll(out, buffer.constData(), n))
                return -1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

namespace {

Result fail(Result result, QString* error, const QString& message)
{
    if (error)
        *error = message;
    return result;
}

QString describe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Result copyRegularFile(const QString& from, const QString& to, qint64 maxBytes, QString* error,
                       AtomicFile::Placement placement, AtomicFile::Sync sync, QFileDevice::Permissions permissions)
{
    const Descriptor in(RegularFile::openForReading(from));
    if (in.get() < 0) {
        // openForReading() gives EINVAL for a FIFO, folder or device.
        const bool notRegular = errno == EINVAL;
        return fail(notRegular ? Result::notRegularFile : Result::failed, error,
                    notRegular ? QStringLiteral("not a regular file") : describe(errno));
    }
    AtomicFile out(to, permissions);
    if (!out.open())
        return fail(Result::failed, error, describe(out.error()));
    const qint64 copied = copyData(in.get(), out.descriptor(), maxBytes);
    // The bytes went through the descriptor and not through write(), so `out` has recorded no
    // error and errno holds the reason.
    if (copied < 0)
        return fail(Result::failed, error, describe(out.error() ? out.error() : errno));
    if (copied > maxBytes)
        return fail(Result::tooLarge, error, QStringLiteral("the file grew past the size limit"));
    if (!out.commit(placement, sync))
        return fail(Result::failed, error, describe(out.error()));
    return Result::copied;
}

} // namespace kivano::SafeCopy
