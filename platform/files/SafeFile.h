#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivano::SafeFile {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The mode of a file made for the user to share (a copy saved or exported outside the store):
// read and write for all, less the process's umask, as any other program's new file (0644 under
// the usual 022). Owner only when the umask cannot be read.
QFileDevice::Permissions sharedFile();

// Writes the whole file through an AtomicFile: a reader never sees half a file, a full disk or a
// failed sync leaves the old file as it was, and true means the data is on the disk. On false
// errno says why. Mode 0600 by default.
bool atomicWrite(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions = kPrivateFile);
// The same for a file written in parts, one after the other.
bool atomicWrite(const QString& path, const QList<QByteArrayView>& parts,
                 QFileDevice::Permissions permissions = kPrivateFile);

// Brings files written with AtomicFile::Sync::later, and the folders named, to the disk; false
// (errno set) when any of them could not be synced.
bool syncFiles(const QStringList& files, const QStringList& folders = {});

// Renames a complete file that is on the disk over `to` in one step, then syncs the folder;
// false (errno set) when the rename failed, `to` then as it was.
bool replace(const QString& from, const QString& to);

enum class MoveResult { moved, targetExists, failed };
// Moves a file or folder into place without ever replacing what is there (renameat2 NOREPLACE).
MoveResult moveNoReplace(const QString& from, const QString& to);

// Swaps two files or folders in one step (renameat2 EXCHANGE); false with errno set, EINVAL where
// the file system cannot.
bool exchange(const QString& a, const QString& b);

// Renames a file to `asideName` in its folder, or "asideName-2" and so on when that is taken;
// the name given, or none (errno set) when it could not be moved.
std::optional<QString> moveAside(const QString& path, const QString& asideName);

// One plain path component: not empty, no '/', no NUL, not "." or "..".
bool isPlainFileName(const QString& name);

// Creates the folder and any missing parents with mode 0700; true when it exists afterwards.
bool makePrivateFolder(const QString& path);

} // namespace kivano::SafeFile
