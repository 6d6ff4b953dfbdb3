#pragma once

#include <QString>

namespace kivano {

// The user's Trash. The system one is the freedesktop Trash (~/.local/share/Trash, or the
// mount's own trash folder); tests put a recording double in its place.
class Trash {
public:
    virtual ~Trash() = default;
    // Moves the file or folder into the Trash with its restore information; false on failure.
    bool moveToTrash(const QString& path) { return moveToTrash(path, path); }
    // The same for an item set aside under a name that is not its own (a folder swapped out of
    // its place): the Trash shows it, and restores it, as `restorePath`.
    virtual bool moveToTrash(const QString& path, const QString& restorePath) = 0;

    static Trash& system();
};

} // namespace kivano
