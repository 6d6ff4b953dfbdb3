/*
 * Recursively copies a tree by looking at each entry itself, not at what a link points to, and
 * branching on link, folder or regular file. The first failure unwinds the recursion with the
 * error text already set, and nothing copied so far is removed. Each target must not exist yet,
 * since links, folders and files are all created by calls that refuse a taken name. The single
 * sync runs after the last entry.
 */
#include "platform/files/TreeCopy.h"

#include "platform/files/FileFaults.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeCopy.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivano::TreeCopy {

namespace {

// Far above any file of a program; only a file that keeps growing meets it.
constexpr qint64 kMaxFileBytes = qint64(1) << 40;

// The false result lets callers write `return fail(...)` or `ok || fail(...)`. The code is passed
// in because a later close could change errno.
bool fail(QString* error, const QString& path, int code)
{
    *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

// A new file at `to` with the data of `from`. Files are not synced one by one: the whole tree is
// synced once at the end, before anyone may use it.
bool copyFile(const QString& from, const QString& to, mode_t bits, QString* error)
{
    const int in = RegularFile::openForReading(from);
    if (in < 0)
        return fail(error, from, errno);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail(error, to, code);
    }
    const qint64 copied = SafeCopy::copyData(in, out, kMaxFileBytes);
    // A negative count is a failed copy with its reason in errno; a count above the limit becomes
    // EFBIG.
    int code = copied < 0 ? errno : copied > kMaxFileBytes ? EFBIG : 0;
    ::close(in);
    // The file is created 0600 and gets its real bits only once the data is in. Unlike the mode
    // given to open, fchmod is not cut by the umask.
    if (code == 0 && ::fchmod(out, bits) != 0)
        code = errno;
    // A close can report a late write error, so it counts as a failure unless an earlier one is
    // already kept.
    if (::close(out) != 0 && code == 0)
        code = errno;
    return code == 0 || fail(error, from, code);
}

bool copyEntry(const QString& from, const QString& to, QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return fail(error, from, errno);
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type: 0100755
    // becomes 0755.
    const mode_t bits = info.st_mode & 07777;
    if (S_ISLNK(info.st_mode)) {
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(source.constData(), link.data(), link.size());
        if (length < 0)
            return fail(error, from, errno);
        // readlink writes no ending NUL and returns the length, so the buffer is cut to it.
        link.truncate(length);
        return ::symlink(link.constData(), target.constData()) == 0 || fail(error, to, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(target.constData(), 0700) != 0)
            return fail(error, to, errno);
        const QStringList names =
            QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            if (!copyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, error))
                return false;
        }
        // Last, after the children: a source folder without owner write, such as 0555, would
        // otherwise refuse its own entries.
        return ::chmod(target.constData(), bits) == 0 || fail(error, to, errno);
    }
    if (!S_ISREG(info.st_mode))
        return fail(error, from, EINVAL);
    return copyFile(from, to, bits, error);
}

} // namespace

bool copy(const QString& from, const QString& to, QString* error)
{
    if (!copyEntry(from, to, error))
        return false;
    const int folder = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(error, to, errno);
    const bool synced = !FileFaults::fails(FileFaults::Step::sync) && ::syncfs(folder) == 0;
    const int code = errno;
    ::close(folder);
    return synced || fail(error, to, code);
}

} // namespace kivano::TreeCopy
