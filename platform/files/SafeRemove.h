#pragma once

#include <QString>

namespace kivano::SafeRemove {

// Removes a file, a symbolic link or a folder with everything in it, never following a link:
// a link is removed itself, whatever it points to. True when nothing is left at the path.
bool removeTree(const QString& path);

} // namespace kivano::SafeRemove
