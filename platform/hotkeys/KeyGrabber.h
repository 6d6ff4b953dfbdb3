#pragma once

#include "core/shell/Hotkey.h"

#include <QObject>
#include <memory>

namespace kivano {

// Takes system-wide key combinations away from other programs while they are held.
// One grab per combination: the caller counts its users.
class KeyGrabber : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The grabber of the running display: X11 key grabs on an X session, otherwise one whose
    // every grab fails.
    static std::unique_ptr<KeyGrabber> forPlatform();

    // False when another client holds the combination or the key does not exist here.
    virtual bool grab(const Hotkey& hotkey) = 0;
    virtual void ungrab(const Hotkey& hotkey) = 0;

signals:
    // Once per press: a held key that repeats does not fire again until released.
    void pressed(const kivano::Hotkey& hotkey);
    // A held combination could not be taken back after the keyboard changed (another client
    // holds the new key): it is no longer held, and the caller's count of it ends.
    void lost(const kivano::Hotkey& hotkey);
};

} // namespace kivano
