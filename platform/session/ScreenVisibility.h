#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace kivano {

// Whether the user can see the screen now: not when the screen is locked or the session is not
// the one on the console. Answers come from the desktop's screen saver (session bus) and logind
// (system bus), asked without waiting: a read gives the last answers and starts fresh questions
// in the background, so a watcher that ticks twice a second never blocks. A service that does
// not answer counts as "seen".
class ScreenVisibility : public QObject {
    Q_OBJECT
public:
    struct State {
        bool locked = false;
        bool onConsole = true;
    };

    static ScreenVisibility& shared();

    bool isScreenUnseen();
    // Tests put their own answer in place of the buses'.
    void setProbe(std::function<State()> probe) { probe_ = std::move(probe); }

private:
    ScreenVisibility() = default;
    void refresh();

    std::function<State()> probe_;
    std::optional<bool> screenSaverActive_;
    std::optional<bool> lockedHint_;
    std::optional<bool> active_;
    int pending_ = 0;
};

} // namespace kivano
