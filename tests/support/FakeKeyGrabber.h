#pragma once

#include "platform/hotkeys/KeyGrabber.h"

#include <QList>
#include <QSet>

namespace kivano::test {

// Records grabs; combinations in `heldElsewhere` fail as if another program held them.
class FakeKeyGrabber final : public KeyGrabber {
public:
    bool grab(const Hotkey& hotkey) override
    {
        grabCalls.append(hotkey);
        if (heldElsewhere.contains(hotkey))
            return false;
        grabbed.insert(hotkey);
        return true;
    }
    void ungrab(const Hotkey& hotkey) override
    {
        ungrabCalls.append(hotkey);
        grabbed.remove(hotkey);
    }
    void press(const Hotkey& hotkey)
    {
        if (grabbed.contains(hotkey))
            emit pressed(hotkey);
    }
    // The keyboard changed and another program holds the new key.
    void lose(const Hotkey& hotkey)
    {
        grabbed.remove(hotkey);
        emit lost(hotkey);
    }

    QSet<Hotkey> heldElsewhere;
    QSet<Hotkey> grabbed;
    QList<Hotkey> grabCalls;
    QList<Hotkey> ungrabCalls;
};

} // namespace kivano::test
