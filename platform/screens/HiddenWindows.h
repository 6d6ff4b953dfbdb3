#pragma once

#include <QList>
#include <QRect>
#include <QSet>
#include <optional>

namespace kivano {

// The program's own windows taken off the screen for the time of a still: an X grab shows every
// mapped window, so panels, toasts and cards must not show while it is taken. GUI thread.
class HiddenWindows {
public:
    // Takes every visible top-level window of the program off the screen, except the native ids
    // in `keep`, and waits until the server has done so. Qt's own idea of the windows does not
    // change.
    static HiddenWindows hideAllExcept(const QSet<quint32>& keep);

    bool isEmpty() const { return windows_.isEmpty(); }
    // Puts the windows back as they were.
    void restore();

private:
    struct Hidden {
        quint32 window = 0;
        bool unmapped = false;          // else its shape was emptied
        std::optional<QList<QRect>> shape; // the bounding shape it had, when it had one
    };
    QList<Hidden> windows_;
};

} // namespace kivano
