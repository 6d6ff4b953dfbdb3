#pragma once

#include "platform/screens/FrozenScreen.h"
#include "platform/screens/Screens.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

// Still images of whole displays at their full pixel size, keyed by display number. The
// program's own windows are left out of every still, except the native window ids the caller
// asks to keep (the desktop cover, which must show in place of the icons).
namespace ScreenSnapshotter {

struct Display {
    quint32 id = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;

    // The screen's size in points times its scale, rounded halves away from zero.
    static Display of(const Screen& screen);
    friend bool operator==(const Display&, const Display&) = default;
};

using Images = QHash<quint32, QImage>;

struct Result {
    Images images;
    QString error; // why no image was taken; empty on success
    bool ok() const { return error.isEmpty(); }
};

using Completion = std::function<void(const Result&)>;

// Copies of the displays kept in the X server, keyed by display number.
using FrozenScreens = QHash<quint32, std::shared_ptr<FrozenScreen>>;
using Frozen = std::function<void(const FrozenScreens&)>;

// Takes one still per display, in order, one after another, off the GUI thread. Any failure
// ends the whole call with its reason and drops the stills already taken. `done` runs on the
// GUI thread. Call on the GUI thread.
// With `frozen`, the displays are first copied inside the X server, all at the same moment,
// and `frozen` gets the copies at once, before the stills are read from them; without an X
// display it is not called and the stills come from the screen.
void capture(const QList<Display>& displays, const QSet<quint32>& keeping, Completion done, Frozen frozen = {});

} // namespace ScreenSnapshotter

} // namespace kivano
