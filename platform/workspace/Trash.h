#pragma once

#include <QString>

namespace kivano {

// The user's Trash. The system one is the freedesktop Trash (~/.local/share/Trash, or the
// mount's own trash folder); tests put a recording double in its place.
class Trash {
public:
    virtual ~Trash() = default;
    // Moves the file or folder into the Trash with its restore information; false on failure.
    virtual bool moveToTrash(const QString& path) = 0;

    static Trash& system();
};

} // namespace kivano
