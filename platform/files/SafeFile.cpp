/*
 * Replaces, moves, swaps and syncs files, and makes folders, reporting errors as SystemError.
 * atomicWrite() hands its data to an AtomicFile at the place any links lead to, while replace(),
 * moveNoReplace() and exchange() act on the given names with a single rename. Callers that put off
 * syncing a file use syncFiles() before they depend on it. The two folder functions share
 * makeFolders() and differ only in the mode, and moveAside() retries moveNoReplace() under
 * numbered names.
 */
#include "platform/files/SafeFile.h"

#include "platform/files/FileFaults.h"

#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kivano::SafeFile {

namespace {

// A link is written through, as Qt's save file did: a settings file kept as a link into a
// dotfiles folder stays a link.
QString throughLinks(const QString& path)
{
    QFileInfo info(path);
    // The bound ends a loop of links. If the path is still a link after 64 steps, the original
    // path is returned, and a write then replaces that link itself.
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// The umask as the kernel reports it; reading it through umask(2) would change it for a moment
// under the other threads' feet.
std::optional<mode_t> currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A blank line would still hold its newline, so an empty result means the end of the file or a
    // failed read.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (!line.startsWith("Umask:"))
            continue;
        bool ok = false;
        // The digits are octal: "Umask: 0022" gives 022, which is 18 in decimal.
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        return ok ? std::optional<mode_t>(mask) : std::nullopt;
    }
    return std::nullopt;
}

// Creates the folder and any missing parents, each new one with `mode` less the umask.
Expected<void, SystemError> makeFolders(const QString& path, mode_t mode)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString built;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        // A folder already there gives EEXIST and keeps its mode. For /a/b with /a present, the
        // first mkdir() is passed over and the second makes b. A file in the place of the last
        // part also gets past here and is caught by the isDir() check below.
        if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
            return unexpected(SystemError{errno});
    }
    if (!QFileInfo(clean).isDir())
        return unexpected(SystemError{EEXIST});
    return {};
}

} // namespace

QFileDevice::Permissions sharedFile()
{
    // AtomicFile sets the mode with fchmod(), which ignores the umask, so the umask has to be
    // applied here: 022 gives 0644 and 077 gives 0600. When it cannot be read, the file is kept
    // private.
    const auto mask = currentUmask();
    if (!mask)
        return kPrivateFile;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH},
    };
    QFileDevice::Permissions permissions;
    for (const auto& [permission, bit] : bits) {
        if ((*mask & bit) == 0)
            permissions |= permission;
    }
    return permissions;
}

Expected<void, SystemError> atomicWrite(const QString& path, const QByteArray& data,
                                        QFileDevice::Permissions permissions)
{
    return atomicWrite(path, {QByteArrayView(data)}, permissions);
}

Expected<void, SystemError> atomicWrite(const QString& path, const QList<QByteArrayView>& parts,
                                        QFileDevice::Permissions permissions)
{
    AtomicFile file(throughLinks(path), permissions);
    bool written = file.open();
    // The parts follow one another in the file without separators. After a failure the rest are
    // skipped and commit() is not reached, so the error returned is the first one.
    for (const QByteArrayView part : parts)
        written = written && file.write(part);
    if (!written || !file.commit(AtomicFile::Placement::replace))
        return unexpected(SystemError{file.error()});
    return {};
}

Expected<void, SystemError> syncFiles(const QStringList& files, const QStringList& folders)
{
    const auto sync = [](const QString& path, int flags, FileFaults::Step step) -> Expected<void, SystemError> {
        // The extra flag makes the open fail when the path is of the wrong kind: a symbolic link
        // among the files, or anything but a folder among the folders.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
        if (fd < 0)
            return unexpected(SystemError{errno});
        const bool synced = !FileFaults::fails(step) && ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!synced)
            return unexpected(SystemError{error});
        return {};
    };
    // Files go first, so that the folder entries are not forced to the disk ahead of the data they
    // name. The first failure ends the work and leaves the later paths unsynced.
    for (const QString& file : files) {
        if (auto synced = sync(file, O_NOFOLLOW, FileFaults::Step::sync); !synced)
            return synced;
    }
    for (const QString& folder : folders) {
        if (auto synced = sync(folder, O_DIRECTORY, FileFaults::Step::folderSync); !synced)
            return synced;
    }
    return {};
}

// The data of `from` is not synced here, so the caller must have done that if it has to last. A
// symbolic link at `to` is itself replaced, unlike in atomicWrite().
Expected<void, SystemError> replace(const QString& from, const QString& to)
{
    if (FileFaults::fails(FileFaults::Step::place)
        || ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return unexpected(SystemError{errno});
    // The file is complete and named; only the moment the name reaches the disk is unsure.
    syncFiles({}, {QFileInfo(to).absolutePath()});
    return {};
}

Expected<void, SystemError> moveNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel checks and moves in one step, so a file that appears at `to` at the last moment
    // is not overwritten. Both paths must be on one file system, or the error is EXDEV.
    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0)
        return unexpected(SystemError{errno});
    return {};
}

// Both paths must exist and be on one file system. The swap is one step, so neither name is
// missing in between.
Expected<void, SystemError> exchange(const QString& a, const QString& b)
{
    const QByteArray first = QFile::encodeName(a);
    const QByteArray second = QFile::encodeName(b);
    if (FileFaults::fails(FileFaults::Step::exchange)
        || ::syscall(SYS_renameat2, AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) != 0)
        return unexpected(SystemError{errno});
    return {};
}

Expected<QString, SystemError> moveAside(const QString& path, const QString& asideName)
{
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // For the name "old" this tries old, old-2, old-3 and so on up to old-999. The move itself is
    // the test for a free name; an error other than a taken name ends the search, since another
    // number would not help.
    for (int counter = 1; counter < 1000; ++counter) {
        const QString aside = folder + asideName + (counter > 1 ? QStringLiteral("-%1").arg(counter) : QString());
        const auto moved = moveNoReplace(path, aside);
        if (moved)
            return aside;
        if (moved.error() != std::errc::file_exists)
            return unexpected(moved.error());
    }
    return unexpected(SystemError{EEXIST});
}

// For names that get joined to a folder: a slash or ".." could lead out of it, and a null
// character would cut the path short in a system call.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1StringView(".") && name != QLatin1StringView("..")
        && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

Expected<void, SystemError> makePrivateFolder(const QString& path)
{
    return makeFolders(path, 0700);
}

// Full permissions leave the choice to the umask: 022 makes new folders 0755.
Expected<void, SystemError> makeSharedFolder(const QString& path)
{
    return makeFolders(path, 0777);
}

} // namespace kivano::SafeFile
