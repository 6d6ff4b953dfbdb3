#pragma once

#include "platform/session/DisplayPower.h"
#include "platform/session/XScreenSaver.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace kivano {

// Whether the user can see the screen now: not when the screen is locked or blanked, the session
// is not the one on the console, or the display is asleep. Answers come from the desktop's screen
// saver (session bus), logind (system bus) and the X server (its display power management and its
// own screen saver), asked without waiting: a read gives the last answers and starts fresh
// questions in the background, so a watcher that ticks twice a second never blocks. Until the
// first answers of all of them are in (at most the 200 ms a question on a bus may take), the
// screen counts as "unseen", so nothing shows on a screen locked or asleep since before launch;
// after that a bus service that does not answer counts as "seen".
class ScreenVisibility : public QObject {
    Q_OBJECT
public:
    // Whether the display is asleep; none before the first answer.
    using DisplayAsleep = std::function<std::optional<bool>()>;

    // Without `displayAsleep`, the X server's display power management is asked.
    ScreenVisibility(const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                     DisplayAsleep displayAsleep = {});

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
    bool xServerSaysUnseen();
    void settle();

    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    DisplayPower displayPower_;
    DisplayAsleep displayAsleep_;
    XScreenSaver xScreenSaver_;
    // Reads the X server again soon while its first answers are not in.
    QTimer xServerPoll_;
    std::optional<bool> screenSaverActive_;
    std::optional<bool> lockedHint_;
    std::optional<bool> active_;
    int pending_ = 0;
    bool busesAnswered_ = false;
    bool xServerAnswered_ = false;
    bool settled_ = false;
};

} // namespace kivano
