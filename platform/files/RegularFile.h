#pragma once

#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"

#include <QByteArray>
#include <QString>

namespace kivano::RegularFile {

// Opens a regular file for reading without ever blocking: a FIFO or a device named like a
// capture must not hang the GUI thread. Returns the descriptor, or -1 (errno set) for anything
// else. The check is made on the opened file, so a swap after a check cannot slip through.
int openForReading(const QString& path);

// At most maxBytes + 1 bytes of a regular file (one more than allowed shows the file is too
// large); the error (std::errc::no_such_file_or_directory when nothing is there) when it is not a
// readable regular file or a read fails part way.
Expected<QByteArray, SystemError> read(const QString& path, qint64 maxBytes);

} // namespace kivano::RegularFile
