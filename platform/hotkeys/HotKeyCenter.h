#pragma once

#include "core/shell/Hotkey.h"
#include "platform/hotkeys/KeyGrabber.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace kivano {

// The owner of every system-wide hot key of the program, by 32-bit identifier. Each flow
// registers its keys here and removes them by identifier. One combination held under two
// identifiers is grabbed once and released when both have let go; a press runs the handler of
// the lowest identifier holding it (the action keys come before the temporary keys of flows).
// GUI thread only.
class HotKeyCenter : public QObject {
    Q_OBJECT
public:
    explicit HotKeyCenter(std::unique_ptr<KeyGrabber> grabber);
    static HotKeyCenter& shared();

    // Replaces what the identifier held; false when the combination cannot be taken, and then
    // the identifier holds nothing. X11 grabs are always exclusive between programs, so
    // `exclusive` only records the caller's intent.
    bool registerHotKey(quint32 id, quint32 keyCode, HotkeyModifiers modifiers, bool exclusive,
                        std::function<void()> handler);
    void unregister(quint32 id);
    bool isRegistered(quint32 id) const { return registrations_.count(id) != 0; }

signals:
    // The identifier's key was taken by another program when the keyboard changed: it holds
    // nothing now.
    void registrationLost(quint32 id);

private:
    struct Registration {
        Hotkey hotkey;
        std::function<void()> handler;
    };

    void pressed(const Hotkey& hotkey);
    void lost(const Hotkey& hotkey);
    void handle(quint32 id);

    std::unique_ptr<KeyGrabber> grabber_;
    std::map<quint32, Registration> registrations_;
    QHash<Hotkey, int> users_;
};

} // namespace kivano
