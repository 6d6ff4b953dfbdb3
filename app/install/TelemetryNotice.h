#pragma once

#include "core/install/TelemetryGate.h"
#include "core/install/TelemetryMode.h"

#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>

namespace kivano {

class BusyState;
class LoginItemPanel;
class PillButton;

// The standalone usage-statistics notice: a small dark panel at the top centre of the active
// screen that says statistics are sent (default-on) or asks whether they may be (opt-in). It
// waits for a moment when the user is not busy, the screen is seen and no toast shows; once it
// has appeared it stays until answered or cancelled, stepping aside while the user is busy.
// It comes on screen for the first time at most once per run. GUI thread only.
class TelemetryNotice : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<bool()> isBusy;
        std::function<bool()> isScreenUnseen;
        // Calls `recheck` whenever what isScreenUnseen says may have changed, while `context` lives.
        std::function<void(QObject* context, std::function<void()> recheck)> onScreenChange;
        std::function<bool()> toastVisible;
        // The available area of the screen the notice belongs on.
        std::function<QRect()> screenArea;
        std::function<void()> openGeneralSettings;
        // The program's own, asking `busy`, which outlives the notice.
        static Services standard(const BusyState& busy);
    };

    static constexpr int watchIntervalMs = 500;
    static constexpr int width = 400;
    static constexpr int topOffset = 68;
    static constexpr int minButtonWidth = 84;

    explicit TelemetryNotice(Services services);
    ~TelemetryNotice() override;
    // The application's own, made on first use as the process's entry wired it.
    static TelemetryNotice& shared();

    void schedule(TelemetryMode mode, std::function<void()> appeared,
                  std::function<void(TelemetryNoticeAnswer)> answered);
    // Looks again now, instead of at the next watcher fire; nothing when not scheduled.
    void update();
    // Goes away unanswered; once it has appeared, a later schedule does nothing.
    void cancel();

    bool isScheduled() const { return watcher_.isActive(); }
    bool hasAppeared() const { return hasAppeared_; }
    // The panel once made, else null.
    LoginItemPanel* panel() const { return panel_.get(); }

private:
    void show();
    void makePanel();
    QWidget* button(const QString& title, int kind, TelemetryNoticeAnswer answer);

    Services services_;
    std::unique_ptr<LoginItemPanel> panel_;
    TelemetryMode mode_ = TelemetryMode::defaultOn;
    std::function<void()> appeared_;
    std::function<void(TelemetryNoticeAnswer)> answered_;
    QTimer watcher_;
    bool hasAppeared_ = false;
};

} // namespace kivano
