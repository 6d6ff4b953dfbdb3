#pragma once

#include "app/shell/ActionHotkeys.h"
#include "app/shell/ShellServices.h"
#include "core/shell/HotkeyAction.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

namespace kivano {

class ApplicationWatcher;
class BusyState;
class HotKeyCenter;
class InstanceServer;
class MainMenu;
class StatusItem;
class TerminationSignal;
class UpdateController;
struct InstanceMessage;

// The application object's delegate: the launch order, opening files and URLs handed over by
// other programs, reopening, the action dispatcher and the one quit path. One for the whole run.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The session manager's request to keep work safe, at a logout or a checkpoint.
    struct SessionRequest {
        // Whether the user may be asked now; may wait for the session manager's turn.
        std::function<bool()> allowsInteraction;
        // Asking is over.
        std::function<void()> release;
        // The logout does not go on.
        std::function<void()> cancel;
    };

    struct LaunchStep {
        QString name;
        // False stops the launch: nothing after it runs.
        std::function<bool()> run;
    };

    // Reports into `busy` while the settings window records a new hot key.
    AppDelegate(ShellServices services, HotKeyCenter& hotKeys, BusyState& busy, QObject* parent = nullptr);
    ~AppDelegate() override;
    // The delegate of the running program, for the settings window's hot-key recorder and
    // shortcut section; null while none exists.
    static AppDelegate* shared();

    // The launch sequence, in order.
    QList<LaunchStep> launchSteps();
    void applicationDidFinishLaunching();
    bool didLaunch() const { return didLaunch_; }

    // URLs and files from other programs; held until launching has finished.
    void openURLs(const QList<QUrl>& urls);
    // The user opened the program again while it runs.
    void reopen();
    void receive(const InstanceMessage& message);

    void perform(HotkeyAction action);
    // The one quit path (menus and SIGTERM): the quit guard asks the editors first, then
    // terminate() ends the application, or the quit waits for trim exports, or it is cancelled.
    void requestQuit();
    // The end: gives back what launching took and ends the application with status 0.
    void terminate();
    // Editors are asked to close only when the session manager lets the program ask; one that
    // stays open (kept by the user, or still exporting) cancels the logout. The program never
    // ends here: the session manager ends it, through the termination signal.
    void commitData(const SessionRequest& request);
    // The status menu, rebuilt, at the mouse pointer.
    void popUpStatusMenu();

    void buildMenu(QMenu& menu);
    void updateStatusIcon();
    void showSettings();

    ActionHotkeys& hotkeys() { return *hotkeys_; }
    const ShellServices& services() const { return services_; }
    UpdateController* updates() const { return updates_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    QMenu& statusMenu() { return statusMenu_; }
    const QList<QUrl>& pendingURLs() const { return pendingURLs_; }
    // The hourly prune.
    const QTimer& pruneTimer() const { return pruneTimer_; }

private:
    void claimSingleInstance();
    void logLaunch();
    void pruneHistory();
    void setupMenus();
    void subscribeToUpdates();
    void observeNotifications();
    void watchApplications();
    void handleTerminationSignal();
    void terminateFromSignal();
    void followSessionManager();
    void welcome();
    void showWelcomeToast();
    void open(const QList<QUrl>& urls);
    void takeInUndeliveredFiles();
    void applicationWillTerminate();

    ShellServices services_;
    HotKeyCenter& hotKeyCenter_;
    BusyState& busy_;
    std::unique_ptr<ActionHotkeys> hotkeys_;
    std::unique_ptr<StatusItem> statusItem_;
    QMenu statusMenu_;
    std::unique_ptr<MainMenu> mainMenu_;
    std::shared_ptr<UpdateController> updates_;
    std::unique_ptr<InstanceServer> instanceServer_;
    std::unique_ptr<ApplicationWatcher> applicationWatcher_;
    std::unique_ptr<TerminationSignal> terminationSignal_;
    QTimer pruneTimer_;
    bool didLaunch_ = false;
    bool terminating_ = false;
    QList<QUrl> pendingURLs_;
};

} // namespace kivano
