/*
 * Builds a file under no name or a temporary one and gives it the target's name at the end.
 * Callers go open(), write() as often as needed, then commit(); these report failure through
 * fail(), which keeps the first errno and discards the data. Two fields carry the state: fd_ is
 * open until placing closes it, and named_ holds the path of a temporary that discard() must
 * unlink, empty when there is none. commit() syncs the data, places the name and then syncs the
 * folder, in that order.
 */
#include "platform/files/AtomicFile.h"

#include "platform/files/FileFaults.h"
#include "platform/log/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace kivano {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// EISDIR comes from kernels that do not know O_TMPFILE and see only a folder opened for writing.
// Other errors, such as EACCES, are real failures and get no second try under a temporary name.
bool unnamedFilesUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int renameFlags(AtomicFile::Placement placement)
{
    return placement == AtomicFile::Placement::noReplace ? RENAME_NOREPLACE : 0;
}

bool renameInto(const QString& from, const QString& to, AtomicFile::Placement placement)
{
    if (FileFaults::fails(FileFaults::Step::place))
        return false;
    return ::syscall(SYS_renameat2, AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                     renameFlags(placement))
        == 0;
}

} // namespace

AtomicFile::AtomicFile(const QString& target, QFileDevice::Permissions permissions)
    : target_(target), folder_(QFileInfo(target).absolutePath()), permissions_(permissions)
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

// Puts the first error back into errno after discard(), whose close() and unlink() may overwrite
// it. An errno of 0 becomes EIO, so error() is not 0 after a failure.
bool AtomicFile::fail()
{
    if (error_ == 0)
        error_ = errno ? errno : EIO;
    discard();
    errno = error_;
    return false;
}

// May run more than once, as in fail() and again in the destructor, because both fields are reset.
// After a successful commit both are already empty, so the placed file is not touched.
void AtomicFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!named_.isEmpty())
        ::unlink(native(named_).constData());
    named_.clear();
}

bool AtomicFile::open()
{
    const mode_t mode = modeOf(permissions_);
    // Unnamed files are linked into place through /proc; without it they cannot be named.
    static const bool canLinkUnnamed = ::access("/proc/self/fd", F_OK) == 0;
    fd_ = canLinkUnnamed ? ::open(native(folder_).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    // Without /proc no open was tried, so errno says nothing here and the named way is taken
    // directly.
    if (fd_ < 0 && (!canLinkUnnamed || unnamedFilesUnsupported(errno))) {
        named_ = folder_ + QLatin1Char('/') + temporaryPrefix + QUuid::createUuid().toString(QUuid::Id128);
        fd_ = ::open(native(named_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // O_EXCL refuses a path that is already taken; forgetting the name then keeps discard()
        // from unlinking something this object did not create.
        if (fd_ < 0)
            named_.clear();
    }
    // The umask must not narrow what the caller asked for.
    if (fd_ < 0 || ::fchmod(fd_, mode) != 0)
        return fail();
    return true;
}

bool AtomicFile::write(QByteArrayView data)
{
    const char* next = data.data();
    qint64 left = data.size();
    while (left > 0) {
        // The allowance can be smaller than what is left: with a fault after 10 bytes, a write of
        // 16 puts 10 through and the next round gets -1.
        const qint64 allowed = FileFaults::allowedWrite(left);
        if (allowed < 0)
            return fail();
        const ssize_t n = ::write(fd_, next, size_t(allowed));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write() that returns 0 sets no errno, so one is chosen before fail() records it.
            if (n == 0)
                errno = ENOSPC;
            return fail();
        }
        next += n;
        left -= n;
    }
    return true;
}

bool AtomicFile::commit(Placement placement, Sync sync)
{
    if (fd_ < 0)
        return fail();
    // The data is synced before the name is given; otherwise a crash could leave the name on a
    // file whose bytes did not reach the disk.
    if (sync == Sync::now && (FileFaults::fails(FileFaults::Step::sync) || ::fsync(fd_) != 0))
        return fail();
    if (!(named_.isEmpty() ? placeUnnamed(placement) : placeNamed(placement)))
        return fail();
    if (sync == Sync::now)
        syncFolder();
    return true;
}

bool AtomicFile::placeUnnamed(Placement placement)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    const auto link = [&](const QString& name) {
        if (FileFaults::fails(FileFaults::Step::place))
            return false;
        // The /proc entry is a symbolic link, so it must be followed to reach the open file, and
        // fd_ must still be open for the entry to exist.
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, native(name).constData(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (placement == Placement::noReplace) {
        // link() never replaces: the name appears with the whole file or not at all.
        if (!link(target_))
            return false;
        // fd_ becomes -1 even when close() fails, so discard() cannot close a number another
        // thread may have been given since. The name exists by now, so a failed close() takes it
        // away again.
        if (::close(std::exchange(fd_, -1)) == 0)
            return true;
        const int error = errno;
        ::unlink(native(target_).constData());
        errno = error;
        return false;
    }
    // A name of its own first, then one rename over the target.
    named_ = folder_ + QLatin1Char('/') + temporaryPrefix + QUuid::createUuid().toString(QUuid::Id128);
    // linkat() cannot replace a taken name, hence the detour. named_ stays set only if the link
    // was made, so discard() removes it when the rename fails.
    if (!link(named_)) {
        named_.clear();
        return false;
    }
    return placeNamed(placement);
}

bool AtomicFile::placeNamed(Placement placement)
{
    if (::close(std::exchange(fd_, -1)) != 0)
        return false;
    if (!renameInto(named_, target_, placement))
        return false;
    // The temporary's path went away with the rename; forgetting it leaves discard() nothing to
    // unlink.
    named_.clear();
    return true;
}

void AtomicFile::syncFolder() const
{
    const int folder = ::open(native(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && !FileFaults::fails(FileFaults::Step::folderSync) && ::fsync(folder) == 0;
    const int error = errno;
    if (folder >= 0)
        ::close(folder);
    // The file is complete and named; only the moment the name reaches the disk is unsure.
    if (!synced)
        qCWarning(Log::app).noquote() << "files: cannot sync the folder of" << QFileInfo(target_).fileName() << "-"
                                      << std::strerror(error);
}

} // namespace kivano
