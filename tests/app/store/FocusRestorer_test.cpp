/*
 * Checks which application gets the focus back once the program's own windows are gone, with a
 * scripted desktop in place of the real one. A test sets the front application, lets the restorer
 * remember or track it, shows or hides real Qt windows, and then reads which activations were
 * asked for. Remembering has to come before restoring, and a restore uses up what was remembered.
 * Open windows are shared by the whole process, so each test keeps its own as locals that vanish
 * at its end.
 */
#include "app/store/FocusRestorer.h"

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// A desktop whose front application the test sets, recording every activation asked for.
class FakeActivation final : public AppActivation {
public:
    std::optional<RunningApp> front;
    QList<RunningApp> terminated;
    QList<RunningApp> activated;
    bool refuses = false;
    int deactivations = 0;

    std::optional<RunningApp> frontmostApp() const override { return front; }
    bool isTerminated(const RunningApp& app) const override { return terminated.contains(app); }
    bool activate(const RunningApp& app) override
    {
        // Recorded before answering, so a refused request still appears in the list.
        activated.append(app);
        return !refuses;
    }
    void deactivate() override { ++deactivations; }
    void startWatching() override {}

    void becomeActive(const RunningApp& app)
    {
        // Set before the signal, so a slot that asks for the front application already sees the
        // new one.
        front = app;
        emit appActivated(app);
    }
};

const RunningApp kEditor{0x400001, 4242};
const RunningApp kBrowser{0x600001, 5151};
// Carries this process's own id, which marks it as the program itself; the other two stand for
// foreign applications.
const RunningApp kOurs{0x800001, QCoreApplication::applicationPid()};

// Has a normal frame and title bar, so it counts as an open window. The frameless panels in other
// tests do not.
struct TitledWindow : QWidget {
    TitledWindow() : QWidget(nullptr, Qt::Window) { resize(200, 120); }
};

} // namespace

TEST(FocusRestorer, GivesBackToTheFirstRememberedAppWhenTheLastTitledWindowCloses)
{
    FakeActivation desktop;
    FocusRestorer restorer(desktop);
    desktop.front = kEditor;
    restorer.rememberFrontmostApp();
    TitledWindow settings;
    settings.show();
    // From here the program itself is in front, as it would be after opening its window.
    desktop.front = kOurs;

    EXPECT_EQ(restorer.rememberFrontmostApp(), kEditor) << "the program in front keeps the earlier choice";
    TitledWindow history;
    history.show();
    history.hide();
    restorer.restoreIfNoWindows(&history);
    EXPECT_TRUE(desktop.activated.isEmpty()) << "settings is still open";

    settings.hide();
    restorer.restoreIfNoWindows(&settings);
    EXPECT_EQ(desktop.activated, QList<RunningApp>{kEditor});
    EXPECT_FALSE(restorer.previousApp());
}

TEST(FocusRestorer, AClosingWindowDoesNotCountItselfAndUntitledPanelsDoNotCount)
{
    FakeActivation desktop;
    FocusRestorer restorer(desktop);
    desktop.front = kBrowser;
    restorer.rememberFrontmostApp();
    TitledWindow editor;
    editor.show();
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.show();
    // The editor is still visible here, but it is passed as the closing window and left out; the
    // panel has no title bar. That leaves no window to wait for.
    restorer.restoreIfNoWindows(&editor);
    EXPECT_EQ(desktop.activated, QList<RunningApp>{kBrowser});
}

TEST(FocusRestorer, AnAppThatQuitMeanwhileIsNotActivatedAndIsForgotten)
{
    FakeActivation desktop;
    FocusRestorer restorer(desktop);
    desktop.front = kEditor;
    restorer.rememberFrontmostApp();
    desktop.terminated.append(kEditor);
    // Null means that no window is closing, so none is left out of the count.
    restorer.restoreIfNoWindows(nullptr);
    EXPECT_TRUE(desktop.activated.isEmpty());
    EXPECT_FALSE(restorer.previousApp());
}

TEST(FocusRestorer, RestoreAfterAnOverlayWithoutTitledWindows)
{
    FakeActivation desktop;
    FocusRestorer restorer(desktop);
    desktop.front = kBrowser;
    restorer.rememberFrontmostApp();
    restorer.restore();
    restorer.restore();
    EXPECT_EQ(desktop.activated, QList<RunningApp>{kBrowser}) << "a second restore has nothing left";
}

TEST(FocusRestorer, NothingInFrontClearsTheRememberedApp)
{
    FakeActivation desktop;
    FocusRestorer restorer(desktop);
    desktop.front = kEditor;
    restorer.rememberFrontmostApp();
    // An empty front differs from the program being in front: it clears the earlier choice instead
    // of keeping it.
    desktop.front.reset();
    EXPECT_FALSE(restorer.rememberFrontmostApp());
}

TEST(FocusRestorer, TracksTheLastOtherAppAndFallsBackToItWhenTheProgramIsInFront)
{
    FakeActivation desktop;
    FocusRestorer restorer(desktop);
    desktop.front = kEditor;
    // Tracking takes the current front application at once; no activation signal has been sent
    // yet.
    restorer.startTrackingOtherApps();
    EXPECT_EQ(restorer.lastOtherApp(), kEditor);
    desktop.becomeActive(kBrowser);
    desktop.becomeActive(kOurs);
    EXPECT_EQ(restorer.lastOtherApp(), kBrowser) << "our own activation is not another app";

    // The program is in front at this point, so the tracked browser is used.
    EXPECT_EQ(restorer.rememberLastOtherApp(), kBrowser);
    desktop.becomeActive(kEditor);
    EXPECT_EQ(restorer.rememberLastOtherApp(), kEditor) << "the app in front wins";

    // This second restorer starts with the editor in front, so the editor is its last other app.
    // Once that has terminated and the program is in front, there is nothing to fall back to.
    FocusRestorer other(desktop);
    other.startTrackingOtherApps();
    desktop.becomeActive(kOurs);
    desktop.terminated.append(kEditor);
    EXPECT_FALSE(other.rememberLastOtherApp()) << "a terminated last app is not remembered";
}

TEST(FocusRestorer, YieldsToTheLastOtherAppOrDeactivatesWhenActiveWithoutWindows)
{
    FakeActivation desktop;
    FocusRestorer restorer(desktop);
    desktop.front = kBrowser;
    restorer.startTrackingOtherApps();
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.show();
    // A frameless panel makes the program active without giving it a titled window, the state in
    // which it should yield.
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    restorer.yieldIfActiveWithoutWindows();
    EXPECT_EQ(desktop.activated, QList<RunningApp>{kBrowser});
    EXPECT_EQ(desktop.deactivations, 0);

    // The browser is asked again but says no, so the restorer falls back to deactivate().
    desktop.refuses = true;
    restorer.yieldIfActiveWithoutWindows();
    EXPECT_EQ(desktop.deactivations, 1) << "refused: the program steps back";

    TitledWindow editor;
    editor.show();
    restorer.yieldIfActiveWithoutWindows();
    EXPECT_EQ(desktop.deactivations, 1) << "a titled window keeps the focus";
}
