#pragma once

#include "platform/session/DisplayPower.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>

namespace kivano {

// Whether the user can see the screen now: not when the screen is locked, the session is not
// the one on the console, or the display is asleep. Answers come from the desktop's screen saver
// (session bus), logind (system bus) and the X server, asked without waiting: a read gives the
// last answers and starts fresh questions in the background, so a watcher that ticks twice a
// second never blocks. Until the first answers are in (at most the 200 ms a question may take),
// a service not heard from yet counts as "unseen", so nothing shows on a screen locked since
// before launch; after that a service that does not answer counts as "seen".
class ScreenVisibility : public QObject {
    Q_OBJECT
public:
    ScreenVisibility(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);

    // Over the user's session bus and the system bus.
    static ScreenVisibility& shared();

    bool isScreenUnseen();
    // Calls `recheck` on `context`'s thread each time `changed` is signalled, while `context` lives.
    void onChange(QObject* context, std::function<void()> recheck);

signals:
    // The first answers came in, or an answer changed: a read may now give another result.
    void changed();

private:
    void refresh();
    void ask(const QDBusConnection& bus, const QDBusMessage& message, std::optional<bool>* into);
    void settle();

    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    DisplayPower displayPower_;
    std::optional<bool> screenSaverActive_;
    std::optional<bool> lockedHint_;
    std::optional<bool> active_;
    int pending_ = 0;
    bool settled_ = false;
};

} // namespace kivano
