#pragma once

#include <QList>
#include <QSet>

namespace kivano {

// The program's own windows taken off the screen for the time of a still: an X grab shows every
// mapped window, so panels, toasts and cards must not be mapped while it is taken. GUI thread.
class HiddenWindows {
public:
    // Unmaps every visible top-level window of the program except the native ids in `keep` (with
    // the window manager's frame, if any) and waits until the server has done so. Qt's own idea
    // of the windows does not change.
    static HiddenWindows hideAllExcept(const QSet<quint32>& keep);

    bool isEmpty() const { return windows_.isEmpty(); }
    // Maps the windows again.
    void restore();

private:
    QList<quint32> windows_;
};

} // namespace kivano
