/*
 * Runs the focus logic against a scripted desktop, so no real application has to be switched. A
 * test sets which application is in front, lets the restorer remember it, opens or hides Qt
 * windows, and then reads the recorded activations. The windows are real widgets because the
 * restorer decides by which titled windows are visible, while the fake supplies the rest of the
 * desktop.
 */
#include "app/services/FocusRestorer.h"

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
        // The request is recorded even when it is refused, so a test can see both the attempt and
        // the reaction to its failure.
        activated.append(app);
        return !refuses;
    }
    void deactivate() override { ++deactivations; }
    void startWatching() override {}

    void becomeActive(const RunningApp& app)
    {
        // The front application is set before the signal goes out, so a slot that asks for it sees
        // the new one.
        front = app;
        emit appActivated(app);
    }
};

const RunningApp kEditor{0x400001, 4242};
const RunningApp kBrowser{0x600001, 5151};
// Carries this process's own pid, which sets it apart from the two foreign applications.
const RunningApp kOurs{0x800001, QCoreApplication::applicationPid()};

struct TitledWindow : QWidget {
    TitledWindow() : QWidget(nullptr, Qt::Window) { resize(200, 120); }
};

class FocusRestorerTest : public ::testing::Test {
protected:
    // The program is about to show something while `app` is in front.
    void rememberWith(const RunningApp& app)
    {
        desktop.front = app;
        restorer.rememberFrontmostApp();
    }

    FakeActivation desktop;
    // Declared after the desktop it is given, so it is built later and destroyed first.
    FocusRestorer restorer{desktop};
};

} // namespace

TEST_F(FocusRestorerTest, GivesBackToTheFirstRememberedAppWhenTheLastTitledWindowCloses)
{
    rememberWith(kEditor);
    TitledWindow settings;
    settings.show();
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

TEST_F(FocusRestorerTest, AClosingWindowDoesNotCountItselfAndUntitledPanelsDoNotCount)
{
    rememberWith(kBrowser);
    TitledWindow editor;
    editor.show();
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.show();
    // The editor is still visible here, as in a close handler; passing it excludes it from the
    // count, and the frameless panel is not counted either.
    restorer.restoreIfNoWindows(&editor);
    EXPECT_EQ(desktop.activated, QList<RunningApp>{kBrowser});
}

TEST_F(FocusRestorerTest, AnAppThatQuitMeanwhileIsNotActivatedAndIsForgotten)
{
    rememberWith(kEditor);
    desktop.terminated.append(kEditor);
    restorer.restoreIfNoWindows(nullptr);
    EXPECT_TRUE(desktop.activated.isEmpty());
    EXPECT_FALSE(restorer.previousApp());
}

TEST_F(FocusRestorerTest, RestoreAfterAnOverlayWithoutTitledWindows)
{
    rememberWith(kBrowser);
    restorer.restore();
    // The first restore used up the remembered application, so this one adds no second entry.
    restorer.restore();
    EXPECT_EQ(desktop.activated, QList<RunningApp>{kBrowser}) << "a second restore has nothing left";
}

TEST_F(FocusRestorerTest, NothingInFrontClearsTheRememberedApp)
{
    rememberWith(kEditor);
    desktop.front.reset();
    EXPECT_FALSE(restorer.rememberFrontmostApp());
}

TEST_F(FocusRestorerTest, TracksTheLastOtherAppAndFallsBackToItWhenTheProgramIsInFront)
{
    desktop.front = kEditor;
    restorer.startTrackingOtherApps();
    EXPECT_EQ(restorer.lastOtherApp(), kEditor);
    desktop.becomeActive(kBrowser);
    desktop.becomeActive(kOurs);
    EXPECT_EQ(restorer.lastOtherApp(), kBrowser) << "our own activation is not another app";

    // Our own program is in front at this point, so the tracked browser is the fallback.
    EXPECT_EQ(restorer.rememberLastOtherApp(), kBrowser);
    desktop.becomeActive(kEditor);
    EXPECT_EQ(restorer.rememberLastOtherApp(), kEditor) << "the app in front wins";

    // A fresh restorer begins with the editor in front as its last other application; once that
    // has terminated, no fallback is left.
    FocusRestorer other(desktop);
    other.startTrackingOtherApps();
    desktop.becomeActive(kOurs);
    desktop.terminated.append(kEditor);
    EXPECT_FALSE(other.rememberLastOtherApp()) << "a terminated last app is not remembered";
}

TEST_F(FocusRestorerTest, YieldsToTheLastOtherAppOrDeactivatesWhenActiveWithoutWindows)
{
    desktop.front = kBrowser;
    restorer.startTrackingOtherApps();
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.show();
    panel.activateWindow();
    // The yield applies only while the program is active, so the panel must really have the focus
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    restorer.yieldIfActiveWithoutWindows();
    EXPECT_EQ(desktop.activated, QList<RunningApp>{kBrowser});
    EXPECT_EQ(desktop.deactivations, 0);

    desktop.refuses = true;
    restorer.yieldIfActiveWithoutWindows();
    EXPECT_EQ(desktop.deactivations, 1) << "refused: the program steps back";

    TitledWindow editor;
    editor.show();
    restorer.yieldIfActiveWithoutWindows();
    // Activation is still refused, so a yield that overlooked the editor would have raised the
    // count to 2.
    EXPECT_EQ(desktop.deactivations, 1) << "a titled window keeps the focus";
}
