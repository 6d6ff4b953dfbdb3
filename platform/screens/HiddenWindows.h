#pragma once

#include <QList>
#include <QPointer>
#include <QRegion>
#include <QWindow>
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
    // Puts back the windows that Qt still shows: one it hid or destroyed meanwhile (a toast that
    // faded out) stays off the screen.
    void restore();

private:
    struct Hidden {
        QPointer<QWindow> qtWindow;
        quint32 client = 0;
        quint32 window = 0;             // what was taken off: the client or its frame
        bool unmapped = false;          // else its shape was emptied
        std::optional<QRegion> shape;   // the bounding shape it had, when it had one
    };
    QList<Hidden> windows_;
};

} // namespace kivano
