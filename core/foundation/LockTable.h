#pragma once

#include <QByteArray>
#include <optional>

namespace kivano::LockTable {

// The process holding a whole-file lock (flock) on the file with this device and inode, read from
// the text of /proc/locks; none when no line names it. Waiters ("->" lines) hold nothing.
std::optional<qint64> flockHolder(const QByteArray& procLocks, quint32 deviceMajor, quint32 deviceMinor,
                                  quint64 inode);

} // namespace kivano::LockTable
