#pragma once

#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivano::SafeFile {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The mode of a file made for the user to share (a copy saved or exported outside the store):
// read and write for all, less the process's umask, as any other program's new file (0644 under
// the usual 022). Owner only when the umask cannot be read.
QFileDevice::Permissions sharedFile();

// Writes the whole file through an AtomicFile: a reader never sees half a file, a full disk or a
// failed sync leaves the old file as it was, and success means the data is on the disk; the
// error says why not. Mode 0600 by default.
Expected<void, SystemError> atomicWrite(const QString& path, const QByteArray& data,
                                        QFileDevice::Permissions permissions = kPrivateFile);
// The same for a file written in parts, one after the other.
Expected<void, SystemError> atomicWrite(const QString& path, const QList<QByteArrayView>& parts,
                                        QFileDevice::Permissions permissions = kPrivateFile);

// Brings files written with AtomicFile::Sync::later, and the folders named, to the disk; the
// error of the first one that could not be synced.
Expected<void, SystemError> syncFiles(const QStringList& files, const QStringList& folders = {});

// Renames a complete file that is on the disk over `to` in one step, then syncs the folder;
// the error when the rename failed, `to` then as it was.
Expected<void, SystemError> replace(const QString& from, const QString& to);

// Moves a file or folder into place without ever replacing what is there (renameat2 NOREPLACE);
// std::errc::file_exists when the name is taken.
Expected<void, SystemError> moveNoReplace(const QString& from, const QString& to);

// Swaps two files or folders in one step (renameat2 EXCHANGE); std::errc::invalid_argument where
// the file system cannot.
Expected<void, SystemError> exchange(const QString& a, const QString& b);

// Renames a file to `asideName` in its folder, or "asideName-2" and so on when that is taken;
// the name given, or the error when it could not be moved.
Expected<QString, SystemError> moveAside(const QString& path, const QString& asideName);

// One plain path component: not empty, no '/', no NUL, not "." or "..".
bool isPlainFileName(const QString& name);

// Creates the folder and any missing parents with mode 0700; the error when it is not a folder
// afterwards.
Expected<void, SystemError> makePrivateFolder(const QString& path);
// The same for a folder that is not this program's alone: mode 0777 less the process's umask,
// as any other program's new folder.
Expected<void, SystemError> makeSharedFolder(const QString& path);

} // namespace kivano::SafeFile
