#include "platform/files/SafeCopy.h"

#include "platform/files/RegularFile.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kivano::SafeCopy {

namespace {

constexpr qint64 kChunk = 8 * 1024 * 1024;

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
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool kernelCopyUnavailable(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies until end of file or until one byte past the cap has arrived; -1 on an error.
qint64 pump(int in, int out, qint64 cap)
{
    qint64 total = 0;
    bool kernelCopy = true;
    QByteArray buffer;
    while (total <= cap) {
        const qint64 want = std::min(kChunk, cap + 1 - total);
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(want), 0);
            if (n < 0 && total == 0 && kernelCopyUnavailable(errno)) {
                kernelCopy = false;
                continue;
            }
        } else {
            buffer.resize(std::min<qint64>(want, 1024 * 1024));
            n = ::read(in, buffer.data(), size_t(buffer.size()));
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::write(out, buffer.constData() + written, size_t(n - written));
                if (w < 0 && errno != EINTR)
                    return -1;
                written += std::max<ssize_t>(w, 0);
            }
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

Result fail(Result result, const QString& to, QString* error, const QString& message)
{
    ::unlink(QFile::encodeName(to).constData());
    if (error)
        *error = message;
    return result;
}

} // namespace

Result copyRegularFile(const QString& from, const QString& to, qint64 maxBytes, QString* error)
{
    const Descriptor in(RegularFile::openForReading(from));
    if (in.get() < 0) {
        const bool notRegular = errno == EINVAL;
        if (error)
            *error = notRegular ? QStringLiteral("not a regular file") : QString::fromLocal8Bit(std::strerror(errno));
        return notRegular ? Result::notRegularFile : Result::failed;
    }
    Descriptor out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::failed;
    }
    const qint64 copied = pump(in.get(), out.get(), maxBytes);
    const int copyError = errno;
    if (copied < 0)
        return fail(Result::failed, to, error, QString::fromLocal8Bit(std::strerror(copyError)));
    if (copied > maxBytes)
        return fail(Result::tooLarge, to, error, QStringLiteral("the file grew past the size limit"));
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0)
        return fail(Result::failed, to, error, QString::fromLocal8Bit(std::strerror(errno)));
    return Result::copied;
}

} // namespace kivano::SafeCopy
