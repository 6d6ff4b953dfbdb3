#pragma once

#include "platform/files/AtomicFile.h"
#include "platform/files/SafeFile.h"

#include <QString>

namespace kivano::SafeCopy {

enum class Result { copied, tooLarge, notRegularFile, failed };

// Copies a regular file to `to` (mode 0600 unless `permissions` says otherwise) through an AtomicFile, so the copy takes its name
// only once it is complete and synced; by default an existing file there is never replaced.
// It stops once more than `maxBytes` arrived, so a file that grows while it is read cannot fill
// the disk. The source is opened without blocking and checked after opening: a FIFO or a
// device never hangs the caller. Nothing changes at `to` unless the result is `copied`. With
// `Sync::later` the copy is complete but not yet synced (see AtomicFile::Sync).
Result copyRegularFile(const QString& from, const QString& to, qint64 maxBytes, QString* error = nullptr,
                       AtomicFile::Placement placement = AtomicFile::Placement::noReplace,
                       AtomicFile::Sync sync = AtomicFile::Sync::now,
                       QFileDevice::Permissions permissions = SafeFile::kPrivateFile);

// Copies the data of the open file `in` into `out` until its end, through the fault seam; stops
// once one byte past `cap` has arrived. The bytes copied, or -1 (errno set).
qint64 copyData(int in, int out, qint64 cap);

} // namespace kivano::SafeCopy
