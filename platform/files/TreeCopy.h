#pragma once

#include <QString>

namespace kivano::TreeCopy {

// Copies the folder `from` to the new path `to`: folders and files with their permission bits,
// symbolic links as links; anything else (devices, sockets) is refused. The data goes through the
// checked copy with its fault seam, and the whole tree is synced once at the end, so true means
// it is on the disk. The new tree is the unit that is put in place, not its files: false (with
// `error` set on the first failure) leaves a part the caller removes.
bool copy(const QString& from, const QString& to, QString* error);

} // namespace kivano::TreeCopy
