/*
 * Checks the app delegate's launch, quit and dispatch of actions by the trace it leaves. The
 * services from ShellFixture append one line to calls for what they are asked to do, so comparing
 * the list checks the order and the arguments together. Launching goes through a list of named
 * steps, and links or files that arrive earlier wait until its end. Tests shape a run through
 * fixture values such as installMoves, historyDays or custom, and clear calls when just the later
 * part matters.
 */
#include "ShellFixture.h"

#include "app/shell/StatusItem.h"
#include "platform/ipc/InstanceMessage.h"
#include "platform/notifications/NotificationCenter.h"

#include <QApplication>

using namespace kivano;
using kivano::test::ShellFixture;

namespace {

// Reads the names without running the steps, so it can be used on a delegate that has not launched
// yet.
QStringList stepNames(AppDelegate& delegate)
{
    QStringList names;
    for (const auto& step : delegate.launchSteps())
        names << step.name;
    return names;
}

} // namespace

using LaunchTest = ShellFixture;

TEST_F(LaunchTest, StepsRunInOrder)
{
    auto delegate = makeDelegate();
    // The full sequence is compared because several steps, such as the menus and the observers,
    // leave no line in calls and their place can be seen only here.
    EXPECT_EQ(stepNames(*delegate),
              (QStringList{"login item", "install mover", "single instance", "did launch", "install clean-up",
                           "usage statistics",
                           "launch log", "store clean-up", "menus", "adoption", "updates", "hot keys", "stack", "observers",
                           "running applications", "termination signal", "prune timer", "welcome", "pending URLs"}));
    delegate->applicationDidFinishLaunching();
    // Only the holder of the lock clears what an install or update left: a second copy could
    // otherwise take the running copy's waiting update.
    EXPECT_EQ(calls, (QStringList{"noteLoginItemLaunch", "offerInstallMove", "claimSingleInstance",
                                  "cleanUpStaleInstalls", "startTelemetry",
                                  "screenRecordingGranted", "removeTemporaryFiles", "prune 7",
                                  "startTrackingOtherApps", "adoptUnindexedCaptures", "makeUpdates", "claimSystemShortcuts 11",
                                  "reloadStack 0 grabs=11", "welcome",
                                  "toast Kivano 실행 중 · Ctrl+Shift+4 영역 캡처|square.stack.3d.up.fill|4",
                                  "countLaunch 0"}));
    EXPECT_TRUE(delegate->didLaunch());
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_TRUE(delegate->pruneTimer().isActive());
    // In milliseconds: 3600 * 1000 is one hour.
    EXPECT_EQ(delegate->pruneTimer().interval(), 3600 * 1000);
}

TEST_F(LaunchTest, InstallMoverTakingOverStopsLaunching)
{
    installMoves = true;
    auto delegate = makeDelegate();
    // The mover answers that it takes over, so the launch ends at its second step, before the lock
    // is claimed or a key is grabbed.
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(calls, (QStringList{"noteLoginItemLaunch", "offerInstallMove"}));
    EXPECT_FALSE(delegate->didLaunch());
    EXPECT_TRUE(grabber->grabCalls.isEmpty());
    // A launch that was stopped must stay quiet: reopening shows nothing, quitting has nothing to
    // give back, and the link is kept without being handled. The two calls from above therefore
    // remain the only ones.
    delegate->reopen();
    delegate->openURLs({QUrl("kivano://menu")});
    delegate->requestQuit();
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(delegate->pendingURLs().size(), 1);
}

TEST_F(LaunchTest, URLsBeforeLaunchAreHandledLastInOrderAndOnce)
{
    auto delegate = makeDelegate();
    // Links and files are mixed over two deliveries. Links are handled one by one in their order,
    // while the files of both deliveries are joined into a single import after them.
    delegate->openURLs({QUrl("kivano://first"), QUrl::fromLocalFile("/tmp/a.png")});
    delegate->openURLs({QUrl("kivano://second"), QUrl::fromLocalFile("/tmp/b.png")});
    // Too early to show anything; the list expected below has no showHistory.
    delegate->reopen();
    delegate->applicationDidFinishLaunching();
    // Takes what follows the last launch entry. If that entry were missing, indexOf() would give
    // -1 and the whole list would be compared, which fails.
    EXPECT_EQ(calls.mid(calls.indexOf("countLaunch 0") + 1),
              (QStringList{"handleURL kivano://first", "handleURL kivano://second", "openImages /tmp/a.png,/tmp/b.png",
                           "yieldIfActiveWithoutWindows"}));
    EXPECT_TRUE(delegate->pendingURLs().isEmpty());

    calls.clear();
    quickLookShowing = true;
    auto second = makeDelegate();
    second->applicationDidFinishLaunching();
    // Drops the lines of the second launch, so what remains comes from the two deliveries made
    // afterwards, which are handled at once.
    calls.clear();
    second->openURLs({QUrl::fromLocalFile("/tmp/c.png")});
    second->openURLs({QUrl("kivano://only")});
    // Quick Look opened by the import keeps the activation.
    EXPECT_EQ(calls, (QStringList{"openImages /tmp/c.png", "handleURL kivano://only"}));
}

// The adoption waits for the tray icon, yet what could add a capture or show the records (the
// stack, handed items, a second launch, the history) still finds the adopted records.
TEST_F(LaunchTest, AdoptionFollowsTheTrayIconAndPrecedesAnythingThatShowsOrAddsCaptures)
{
    // Filled in after the delegate is built, because the services that refer to it must exist
    // first. The lambda runs during the launch, when the pointer is set.
    AppDelegate* launching = nullptr;
    ShellServices s = services();
    s.store.adoptUnindexedCaptures = [&] {
        calls << (launching->statusItem() ? "adopt, tray shown" : "adopt, no tray yet");
    };
    // Built directly, since makeDelegate() would not take the changed services. The other entries
    // still write to calls.
    AppDelegate delegate(std::move(s), center, busy);
    launching = &delegate;
    delegate.openURLs({QUrl::fromLocalFile("/tmp/a.png")});
    delegate.applicationDidFinishLaunching();
    delegate.reopen();

    // Covers two things: the adoption ran once, and the tray icon was there when it did.
    ASSERT_EQ(calls.count("adopt, tray shown"), 1) << calls.join(", ").toStdString();
    const qsizetype adopted = calls.indexOf("adopt, tray shown");
    EXPECT_GT(adopted, calls.indexOf("prune 7"));
    // A line that never came has index -1, which is below adopted, so a missing call fails as well
    // as an early one.
    for (const QString& later : QStringList{"reloadStack 0 grabs=11", "openImages /tmp/a.png", "showHistory"})
        EXPECT_GT(calls.indexOf(later), adopted) << later.toStdString();
}

TEST_F(LaunchTest, HistoryPeriodBelowOneDayPrunesOneDay)
{
    // Both 0 and -5 must end as one day. Passed on unchanged, such a period could reach the
    // records of today.
    for (qint64 days : {qint64(0), qint64(-5)}) {
        calls.clear();
        historyDays = days;
        makeDelegate()->applicationDidFinishLaunching();
        EXPECT_TRUE(calls.contains("prune 1")) << days;
    }
}

TEST_F(LaunchTest, ReopenAndHandOverFromSecondLaunch)
{
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    calls.clear();
    delegate->reopen();
    InstanceMessage files;
    files.items = {QUrl::fromLocalFile("/tmp/x.png")};
    delegate->receive(files);
    // A second launch that hands over no items counts as reopening the app, so it shows the
    // history; one with files imports them and then yields.
    delegate->receive(InstanceMessage{});
    EXPECT_EQ(calls, (QStringList{"showHistory", "openImages /tmp/x.png", "yieldIfActiveWithoutWindows", "showHistory"}));
}

TEST_F(LaunchTest, WelcomeWithoutAreaKeyNamesOnlyTheProgram)
{
    // The launch message names the area key when there is one. Without it the text ends after the
    // program's name, with no empty shortcut behind it.
    custom.set(CustomHotkeys::Override::disabled(), "captureArea");
    makeDelegate()->applicationDidFinishLaunching();
    EXPECT_TRUE(calls.contains("toast Kivano 실행 중|square.stack.3d.up.fill|4"));
}

TEST_F(LaunchTest, QuitGivesBackOnlyAfterLaunching)
{
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    calls.clear();
    delegate->requestQuit();
    // The recording ends first: its movie is finished before the saves are drained.
    EXPECT_EQ(calls, (QStringList{"endRecordingForQuit", "drainPendingSaves", "claimSystemShortcuts 0", "endTelemetry",
                                  "removeLinkPreviews"}));
}

TEST_F(LaunchTest, SettingsChangeReregistersOnlyWhenAssignmentsChange)
{
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    const qsizetype grabs = grabber->grabCalls.size();
    NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
    // The notification is posted for settings of all kinds. With equal assignments the keys must
    // stay untouched, neither grabbed again nor released in between.
    EXPECT_EQ(grabber->grabCalls.size(), grabs);
    EXPECT_TRUE(grabber->ungrabCalls.isEmpty());

    custom.set(CustomHotkeys::Override::disabled(), "history");
    NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
    // Eleven assignments less the disabled one.
    EXPECT_EQ(grabber->grabbed.size(), 10);

    delegate->hotkeys().beginHotkeyRecording();
    // Restores the full set of assignments while a key is being recorded. The change must not grab
    // anything yet, or the recorder would lose those keys to their actions.
    custom.removeAll();
    NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
    EXPECT_TRUE(grabber->grabbed.isEmpty());
}

using PerformTest = ShellFixture;

TEST_F(PerformTest, ActionsReachTheirSubsystems)
{
    auto delegate = makeDelegate();
    const struct {
        HotkeyAction action;
        QString call;
    } cases[] = {
        {HotkeyAction::captureArea, "capture 0"},       {HotkeyAction::captureWindow, "capture 1"},
        {HotkeyAction::captureFullscreen, "capture 2"}, {HotkeyAction::captureText, "capture 3"},
        {HotkeyAction::history, "showHistory"},         {HotkeyAction::restoreLast, "restoreLastClosed"},
        {HotkeyAction::capturePreviousArea, "capture 4"}, {HotkeyAction::selfTimer, "capture 5"},
        {HotkeyAction::scrollingCapture, "capture 6"},  {HotkeyAction::recordScreen, "capture 7"},
        {HotkeyAction::addClipboard, "addClipboard"},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so an action that also reached a second subsystem would show up
        // in the comparison.
        calls.clear();
        delegate->perform(c.action);
        EXPECT_EQ(calls, QStringList{c.call}) << HotkeyActions::name(c.action).toStdString();
    }
}

TEST_F(PerformTest, RecordScreenFollowsThePhase)
{
    using Phase = RecordingController::Phase;
    auto delegate = makeDelegate();
    // One key serves the whole recording: it opens the capture, starts the countdown, cancels it
    // or stops the movie. During starting and finishing it does nothing, so a press in between
    // cannot disturb the change of phase.
    const struct {
        Phase phase;
        QStringList calls;
    } cases[] = {
        {Phase::idle, {"capture 7"}},          {Phase::preparing, {"beginCountdown"}},
        {Phase::countdown, {"cancelRecording"}}, {Phase::recording, {"stopRecording"}},
        {Phase::paused, {"stopRecording"}},    {Phase::starting, {}},
        {Phase::finishing, {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        // Changed while the same delegate lives on, so the phase has to be asked for at each
        // press.
        phase = c.phase;
        delegate->perform(HotkeyAction::recordScreen);
        EXPECT_EQ(calls, c.calls) << int(c.phase);
    }
}

TEST_F(PerformTest, RestoringWithNothingClosedSaysSo)
{
    restoreResult = false;
    makeDelegate()->perform(HotkeyAction::restoreLast);
    // The attempt comes first, since its result decides whether the message is needed.
    EXPECT_EQ(calls, (QStringList{"restoreLastClosed", "toast 복원할 항목이 없습니다|tray|1.6"}));
}

TEST_F(LaunchTest, ActivationsClaimTheScreenshotShortcutsAgainExceptWhileRecordingAKey)
{
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The fixture receives this callback during the launch; calling an empty std::function would
    // throw.
    ASSERT_TRUE(activated);
    calls.clear();
    activated();
    EXPECT_EQ(calls, QStringList{"claimSystemShortcuts 11"});
    delegate->hotkeys().beginHotkeyRecording();
    EXPECT_EQ(calls.last(), "claimAllSystemShortcuts");
    calls.clear();
    // During recording the wider claim made just before must stand. Claiming the 11 combinations
    // again would replace it and let the desktop react to the other screenshot keys.
    activated();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(LaunchTest, RecordingAKeyIsBusyWhileTheDelegateLives)
{
    auto delegate = makeDelegate();
    EXPECT_FALSE(busy.isBusy());
    delegate->hotkeys().beginHotkeyRecording();
    EXPECT_TRUE(busy.isBusy());
    delegate->hotkeys().endHotkeyRecording();
    EXPECT_FALSE(busy.isBusy());
    delegate->hotkeys().beginHotkeyRecording();
    // Destroyed in the middle of a recording, without endHotkeyRecording(), so the delegate has to
    // take back its busy state by itself.
    delegate.reset();
    EXPECT_FALSE(busy.isBusy()) << "a delegate that is gone records nothing";
}
