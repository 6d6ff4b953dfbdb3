/*
 * Takes a folder as a lock by opening it and placing a non-blocking flock on the descriptor, which
 * the returned object owns until it is destroyed. A caller told heldByAnother can ask holder for
 * the process and pass the answer to executableOf; neither needs a lock object.
 */
#include "platform/instance/InstanceLock.h"

#include "core/foundation/LockTable.h"
#include "platform/files/SafeFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kivano {

InstanceLock::Result InstanceLock::acquire(const QString& directory)
{
    // Cleared so that a failure below that sets no errno is reported as ENOTDIR rather than with a
    // stale code.
    errno = 0;
    if (!SafeFile::makePrivateFolder(directory))
        return {Status::unavailable, nullptr, errno != 0 ? errno : ENOTDIR};
    const QByteArray path = QFile::encodeName(directory);
    const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return {Status::unavailable, nullptr, errno};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return {Status::heldByAnother, nullptr, 0};
        return {Status::unavailable, nullptr, error};
    }
    return {Status::acquired, std::unique_ptr<InstanceLock>(new InstanceLock(descriptor)), 0};
}

InstanceLock::~InstanceLock()
{
    ::close(descriptor_);
}

std::optional<qint64> InstanceLock::holder(const QString& directory)
{
    struct stat info {};
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return std::nullopt;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The table is matched by device and inode, so the folder is found whatever path led to it.
    return LockTable::flockHolder(locks.readAll(), major(info.st_dev), minor(info.st_dev), info.st_ino);
}

QString InstanceLock::executableOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

} // namespace kivano
