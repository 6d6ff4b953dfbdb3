/*
 * Repeats the focus checks on a real X session, with separate client processes and, in the first
 * test, a window manager. Each change of the active window arrives asynchronously, so a step waits
 * for the expected front process before the next one starts. The second test shows that without a
 * window manager nothing is remembered or activated.
 */
#include "app/services/FocusRestorer.h"
#include "platform/workspace/AppActivation.h"
#include "support/XSession.h"

#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::waitUntil;

namespace {

const QString kClient = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/focus-client/kivano-focus-client");

qint64 frontPid()
{
    const auto front = AppActivation::system().frontmostApp();
    // No front application gives -1, which matches no spawned client and not this process.
    return front ? front->pid : -1;
}

struct TitledWindow : QWidget {
    TitledWindow() : QWidget(nullptr, Qt::Window) { setGeometry(100, 100, 300, 200); }
};

// A fatal assertion in here leaves only this helper; the calling test goes on.
void showInFront(QWidget& window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(waitUntil([] { return frontPid() == QCoreApplication::applicationPid(); }));
}

} // namespace

TEST(FocusRestorerOnX, ClosingTheLastTitledWindowGivesTheActiveWindowBackToTheRememberedClient)
{
    kivano::test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    const pid_t bystander = kivano::test::xSession().spawn({kClient});
    ASSERT_TRUE(waitUntil([&] { return frontPid() == bystander; }));
    // Dereferencing is sound because the wait above has just seen a front application.
    const RunningApp second = *AppActivation::system().frontmostApp();
    const pid_t client = kivano::test::xSession().spawn({kClient});
    ASSERT_TRUE(waitUntil([&] { return frontPid() == client; })) << "the other client is in front";
    const RunningApp other = *AppActivation::system().frontmostApp();

    FocusRestorer& restorer = FocusRestorer::shared();
    restorer.startTrackingOtherApps();
    EXPECT_EQ(restorer.rememberFrontmostApp(), other);
    // The bystander comes between, so the window manager's own fallback would pick it.
    ASSERT_TRUE(AppActivation::system().activate(second));
    ASSERT_TRUE(waitUntil([&] { return frontPid() == bystander; }));
    // The tracker learns of the switch through an event, so its value may lag behind the front
    // process.
    EXPECT_TRUE(waitUntil([&] { return restorer.lastOtherApp() == second; }));

    TitledWindow settings;
    showInFront(settings);
    EXPECT_EQ(restorer.rememberFrontmostApp(), other) << "opened from our own window";
    TitledWindow history;
    showInFront(history);
    history.close();
    restorer.restoreIfNoWindows(&history);
    // Nothing should happen here, so there is no condition to wait for; the pause gives a wrong
    // activation time to show.
    QTest::qWait(300);
    EXPECT_EQ(frontPid(), QCoreApplication::applicationPid()) << "settings is still open";

    settings.close();
    restorer.restoreIfNoWindows(&settings);
    EXPECT_TRUE(waitUntil([&] { return AppActivation::system().frontmostApp() == other; }));
    // A second look after a pause: the focus must stay with the client, not just pass through it.
    QTest::qWait(200);
    EXPECT_EQ(AppActivation::system().frontmostApp(), other);
}

TEST(FocusRestorerOnX, WithoutAWindowManagerItRemembersNothingAndActivatesNothing)
{
    // No window manager is requested here, unlike in the first test.
    kivano::test::startXApplication({.width = 1280, .height = 800});
    kivano::test::xSession().spawn({kClient});
    TitledWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    FocusRestorer& restorer = FocusRestorer::shared();
    restorer.startTrackingOtherApps();
    EXPECT_FALSE(restorer.rememberFrontmostApp());
    EXPECT_FALSE(AppActivation::system().activate(RunningApp{quint32(window.winId()), QCoreApplication::applicationPid()}));
    window.close();
    restorer.restoreIfNoWindows(&window);
    restorer.yieldIfActiveWithoutWindows();
    EXPECT_FALSE(restorer.previousApp());
}
