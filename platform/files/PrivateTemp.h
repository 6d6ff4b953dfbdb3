#pragma once

#include <QString>

namespace kivano::PrivateTemp {

// The program's own temporary folder: $XDG_RUNTIME_DIR/kivano (0700), else a 0700 folder
// under the user's cache folder. /tmp is shared on Linux and is never used for screen contents.
QString folder();
// The folder under the user's cache folder that folder() falls back to, not made here: a run
// without a runtime folder may have left temporaries in it.
QString cacheFolder();

// Creates a new empty folder named prefix + an upper-case UUID inside `parent` (default: folder()),
// exclusively and with mode 0700; empty on failure.
QString makeFolder(const QString& prefix, const QString& parent = {});

} // namespace kivano::PrivateTemp
