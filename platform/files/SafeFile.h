#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QList>
#include <QString>

namespace kivano::SafeFile {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes the whole file through a temporary beside it and renames it into place, so a reader
// never sees half a file and a full disk leaves the old file as it was. Mode 0600 by default.
bool atomicWrite(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions = kPrivateFile);
// The same for a file written in parts, one after the other.
bool atomicWrite(const QString& path, const QList<QByteArrayView>& parts,
                 QFileDevice::Permissions permissions = kPrivateFile);

enum class MoveResult { moved, targetExists, failed };
// Moves a file or folder into place without ever replacing what is there (renameat2 NOREPLACE).
MoveResult moveNoReplace(const QString& from, const QString& to);

// One plain path component: not empty, no '/', no NUL, not "." or "..".
bool isPlainFileName(const QString& name);

// Creates the folder and any missing parents with mode 0700; true when it exists afterwards.
bool makePrivateFolder(const QString& path);

} // namespace kivano::SafeFile
