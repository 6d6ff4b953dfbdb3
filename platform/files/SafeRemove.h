#pragma once

#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"

#include <QString>

namespace kivano::SafeRemove {

// Removes a file, a symbolic link or a folder with everything in it, never following a link:
// a link is removed itself, whatever it points to. Success when nothing is left at the path;
// otherwise the error of the last step that failed.
Expected<void, SystemError> removeTree(const QString& path);

} // namespace kivano::SafeRemove
