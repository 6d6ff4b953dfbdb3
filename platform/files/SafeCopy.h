#pragma once

#include <QString>

namespace kivano::SafeCopy {

enum class Result { copied, tooLarge, notRegularFile, failed };

// Copies a regular file to a new file (created exclusively, mode 0600, synced to disk) and stops
// once more than `maxBytes` arrived, so a file that grows while it is read cannot fill the disk.
// The source is opened without blocking and checked after opening: a FIFO or a device never
// hangs the caller. Nothing is left at `to` unless the result is `copied`.
Result copyRegularFile(const QString& from, const QString& to, qint64 maxBytes, QString* error = nullptr);

} // namespace kivano::SafeCopy
