#pragma once

#include "core/install/TelemetryMode.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>
#include <optional>

class QTimer;

namespace kivano {
class BusyState;
class FirstRunPanel;
class LoginItems;
class UserDefaults;
class LoginItemOfferPanel;
} // namespace kivano

namespace kivano {

// The first-run panel, the later login-item offer and the count of launches by hand, for one run
// of the program. The shell owns the one the program uses; tests make their own.
class LoginItemPrompts {
public:
    // What the prompts read of the rest of the program; `standard()` is the program's own, busy
    // as `busy` says, which hears of the first-run panel; tests give their own.
    struct Environment {
        static Environment standard(BusyState& busy);

        UserDefaults* defaults = nullptr;
        LoginItems* loginItems = nullptr;

        // A capture, selection, self timer, scrolling capture, recording, the stack's capture, an
        // editor or hot-key recording is under way: no prompt, nor the statistics notice, may
        // interrupt it.
        std::function<bool()> isBusy;
        std::function<bool()> isScreenUnseen;
        // Calls `recheck` whenever what isScreenUnseen says may have changed, while `context` lives.
        std::function<void(QObject* context, std::function<void()> recheck)> onScreenChange;
        // This build and copy may be offered the login item.
        std::function<bool()> isEligible;
        std::function<QString()> build;
        // The area-capture key as the desktop writes it; none when it has no key.
        std::function<std::optional<QString>()> captureKeys;
        // The desktop screenshot shortcuts the program has taken over.
        std::function<QStringList()> claimedKeys;
        // Where the tray icon is on the screen, when the tray says.
        std::function<std::optional<QRect>()> trayGeometry;
        // The visible area of the screen the first-run panel shows on.
        std::function<std::optional<QRect>()> activeScreenArea;
        std::function<void()> openGeneralSettings;
        // Given, as the prompts are made, how to tell that their first-run panel is open, and an
        // empty function as they end, so it is never asked of prompts that are gone.
        std::function<void(std::function<bool()> open)> reportFirstRunPanel;

        // The usage-statistics session, when there is one: the mode while the first-run choice is
        // pending, the checkbox state, the panel's first appearance and its answer.
        std::function<std::optional<TelemetryMode>()> pendingStatisticsMode;
        std::function<void(bool checked)> statisticsChecked;
        std::function<void()> statisticsAppeared;
        std::function<void(bool checked)> statisticsAnswered;
    };

    static constexpr int kWatchIntervalMs = 500;
    static constexpr int kReofferDelayMs = 5000;
    static constexpr int kFirstRunTopGap = 18;

    explicit LoginItemPrompts(Environment environment);
    // Closes the prompts still open and withdraws the first-run panel's report.
    ~LoginItemPrompts();
    LoginItemPrompts(const LoginItemPrompts&) = delete;
    LoginItemPrompts& operator=(const LoginItemPrompts&) = delete;

    // Whether the desktop started this run from the autostart entry, which marks it with
    // KIVANO_LAUNCHED_AS_LOGIN_ITEM=1. Read once at launch and taken out of the environment, so
    // programs we start do not inherit it.
    void noteLaunch();
    bool launchedAsLoginItem() const { return launchedAsLoginItem_; }

    // The first launch shows the first-run panel when it has something to ask, else the welcome
    // toast ("didShowWelcome"); later launches show nothing. True when the panel was created.
    bool welcome(const std::function<void()>& toast);
    // Counts a launch by hand and, when the rules say so, offers the login item 5 s later.
    void countLaunch(bool showedFirstRunWindow);
    // The program relaunches itself: the next launch is not one by the user ("loginItem.relaunching").
    void markRelaunching();

    // Shows the later login-item offer unless something stands in the way.
    void offerIfIdle();
    bool isBusy() const { return environment_.isBusy(); }
    // The first-run panel while it is open (shown or hidden), and the offer while it is open.
    FirstRunPanel* firstRunPanel() const;
    LoginItemOfferPanel* offerPanel() const;
    // One tick of the watcher: hides the prompts while the user is busy, shows the first-run panel
    // once the user is idle and sees the screen, closes the offer for good when busy.
    void updateVisibility();

private:
    void startWatching();
    void stopWatchingWhenDone();
    void closeOffer();
    void firstRunAnswered(std::optional<bool> opensAtLogin, std::optional<bool> sendsStatistics);
    void showFirstRun(FirstRunPanel* panel);

    Environment environment_;
    bool launchedAsLoginItem_ = false;
    QPointer<FirstRunPanel> firstRun_;
    QPointer<LoginItemOfferPanel> offer_;
    QPointer<QTimer> watch_;
    bool firstRunAppeared_ = false;
    // The context of the delayed offer, so it never reaches prompts that are gone.
    QObject lifetime_;
};

} // namespace kivano
