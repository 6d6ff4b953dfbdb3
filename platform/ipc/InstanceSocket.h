#pragma once

#include <QString>

namespace kivano::InstanceSocket {

// The socket through which a second launch reaches the running copy of a channel:
// $XDG_RUNTIME_DIR/kivano/<scheme>.sock. Empty when the folder is not private to the user
// (a directory owned by us with no access for others), which both ends refuse to use.
QString path(const QString& scheme);

// A directory (not a link) owned by the user with no access for group or others; a folder of
// ours with looser modes is tightened to 0700 first.
bool isPrivateFolder(const QString& folder);

} // namespace kivano::InstanceSocket
