/*
 * Chooses the grabber by whether an X connection exists; without one, callers get an object that
 * refuses each grab, so they need no null check.
 */
#include "platform/hotkeys/KeyGrabber.h"

#include "platform/hotkeys/X11KeyGrabber.h"
#include "platform/x11/X11.h"

namespace kivano {

namespace {

class UnavailableKeyGrabber final : public KeyGrabber {
public:
    bool grab(const Hotkey&) override { return false; }
    void ungrab(const Hotkey&) override {}
};

} // namespace

std::unique_ptr<KeyGrabber> KeyGrabber::forPlatform()
{
    if (X11::connection())
        return std::make_unique<X11KeyGrabber>();
    return std::make_unique<UnavailableKeyGrabber>();
}

} // namespace kivano
