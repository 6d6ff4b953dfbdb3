#pragma once

#include <QString>

namespace kivano::TreeCopy {

// Copies the folder `from` to the new path `to`: folders and files with their permission bits,
// symbolic links as links; anything else (devices, sockets) is refused. Every file goes through
// the checked writer, so a full disk or a failed sync stops the copy with an error. False with
// `error` set on the first failure; the caller removes what was made.
bool copy(const QString& from, const QString& to, QString* error);

} // namespace kivano::TreeCopy
