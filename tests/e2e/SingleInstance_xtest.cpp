/*
 * Exercises the rule that one copy per channel holds the lock on the capture folder, using real
 * processes. A helper process claims the lock for a bundle identifier and reports the pid of a
 * child it has started, which lets the tests play a holder that never answers. Against it they
 * launch the real program and watch for its alert, its log lines and its exit code, or ask
 * InstanceLock directly who the holder is. The helper's child outlives the helper, so each test
 * ends it with its own signal.
 */
#include "RunningKivano.h"
#include "app/store/CaptureStore.h"
#include "platform/instance/InstanceLock.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace kivano;
using kivano::test::RunningKivano;
using kivano::test::runTool;
using kivano::test::waitUntil;

namespace {

const QString kKivano = QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano");
const QString kClaimer =
    QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/instance-claimer/kivano-instance-claimer");
const QString kStable = QStringLiteral("ai.tamberlin.kivano");
const QString kBeta = QStringLiteral("ai.tamberlin.kivano.beta");

// Signal 0 delivers nothing and only reports whether the process can be signalled. An ended
// process that its parent has not yet reaped still counts as running.
bool isRunning(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// Starts the lock-claiming helper for a channel and waits for its "claimed <child pid>" line.
qint64 claimWithHelper(QProcess& helper, const QString& bundleIdentifier)
{
    helper.start(kClaimer, {bundleIdentifier});
    if (!helper.waitForStarted() || !waitUntil([&] { return helper.canReadLine(); }, 10000))
        return 0;
    const QList<QByteArray> words = helper.readLine().trimmed().split(' ');
    // A line "claimed 4321" gives 4321. Another word, another number of words or an unreadable
    // number gives 0, which callers take as failure.
    return words.size() == 2 && words[0] == "claimed" ? words[1].toLongLong() : 0;
}

} // namespace

// A running copy that answers on the instance socket takes a second launch's request instead (the
// shell's tests); this one holds the lock without listening, as a copy stuck before it could.
TEST(SingleInstanceE2E, ASecondCopyOfTheChannelShowsTheAlertAndLeavesWhileABetaRunsBeside)
{
    kivano::test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    kivano::test::TempHome home;
    const QString root = CaptureFiles::rootDirectory(kStable);
    QProcess holder;
    const qint64 holderChild = claimWithHelper(holder, kStable);
    ASSERT_NE(holderChild, 0);
    const qint64 first = holder.processId();
    // The lock must be seen in the helper's own name, not its child's, before the second copy
    // starts.
    ASSERT_TRUE(waitUntil([&] { return InstanceLock::holder(root) == first; }, 10000)) << "the first copy holds the lock";

    QProcess second;
    second.start(kKivano, {});
    ASSERT_TRUE(second.waitForStarted());
    QByteArray alert;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The window search goes by process id, so only a visible window of the second copy
            // can end the wait. It prints one window id per line, and nothing until the alert is
            // mapped.
            alert = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(second.processId())})
                        .output.trimmed();
            return !alert.isEmpty();
        },
        30000))
        << "the already-running alert is on screen";
    // Several windows may be listed, so the first id is used. With --sync the tool waits for the
    // activation before it sends Return, or the key could go to another window.
    runTool({"xdotool", "windowactivate", "--sync", QString::fromLatin1(alert.split('\n').first()), "key", "Return"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("another Kivano holds the capture folder, exiting"));
    EXPECT_TRUE(isRunning(first));
    EXPECT_EQ(InstanceLock::holder(root), first) << "the first copy keeps the lock";

    QProcess beta;
    const qint64 betaChild = claimWithHelper(beta, kBeta);
    EXPECT_NE(betaChild, 0) << "a beta copy runs beside the release copy";
    EXPECT_EQ(InstanceLock::holder(CaptureFiles::rootDirectory(kBeta)), beta.processId());
    beta.terminate();
    beta.waitForFinished();
    // A failed claim gives 0, and kill with pid 0 would signal the whole process group, this test
    // included.
    if (betaChild > 0)
        ::kill(pid_t(betaChild), SIGTERM);
    ::kill(pid_t(holderChild), SIGTERM);
}

// A copy started while the running one ends (a relaunch, an update) finds the lock taken and nothing
// listening; once the holder lets go, it takes the lock and launches instead of showing the alert.
TEST(SingleInstanceE2E, ACopyStartedWhileTheHolderEndsLaunchesOnceTheLockIsFree)
{
    kivano::test::startXApplication({.width = 1280, .height = 800});
    kivano::test::TempHome home;
    const QString root = CaptureFiles::rootDirectory(kStable);
    QProcess holder;
    const qint64 holderChild = claimWithHelper(holder, kStable);
    ASSERT_NE(holderChild, 0);

    RunningKivano second;
    // The holder is ended only after the second copy has reported the taken lock. Ending it
    // earlier could let that copy start normally without ever having to wait.
    ASSERT_TRUE(second.waitForLog("another Kivano holds the capture folder", 30000)) << second.log().toStdString();
    holder.terminate();
    ASSERT_TRUE(holder.waitForFinished());

    EXPECT_TRUE(second.waitForLog("hotkeys registered", 30000)) << second.log().toStdString();
    // The holder must be the second copy's own pid, which rules out a launch that went ahead
    // without taking the lock.
    EXPECT_EQ(InstanceLock::holder(root), second.pid()) << "the second copy holds the lock";
    second.process().terminate();
    EXPECT_TRUE(second.process().waitForFinished(10000));
    ::kill(pid_t(holderChild), SIGTERM);
}

// The alert is left unanswered here, so only the signal can end the process. A normal exit with
// code 0 shows that it was handled, since the default action of SIGTERM would count as a crash
// exit.
TEST(SingleInstanceE2E, TheAlreadyRunningAlertEndsOnATerminationSignal)
{
    kivano::test::startXApplication({.width = 1280, .height = 800});
    kivano::test::TempHome home;
    QProcess holder;
    const qint64 holderChild = claimWithHelper(holder, kStable);
    ASSERT_NE(holderChild, 0);

    QProcess second;
    second.start(kKivano, {});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(waitUntil(
        [&] {
            return !runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(second.processId())})
                        .output.trimmed()
                        .isEmpty();
        },
        30000))
        << "the already-running alert is on screen";
    ::kill(pid_t(second.processId()), SIGTERM);
    EXPECT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ::kill(pid_t(holderChild), SIGTERM);
}

// The child is checked as running both before the holder ends and after the lock is taken, so the
// lock can't have come free merely because the child died too.
TEST(SingleInstanceE2E, AChildOfTheHolderDoesNotKeepTheLockAfterTheHolderEnds)
{
    kivano::test::startXApplication({.width = 1280, .height = 800});
    kivano::test::TempHome home;
    const QString root = CaptureFiles::rootDirectory(kStable);
    QProcess holder;
    const qint64 child = claimWithHelper(holder, kStable);
    ASSERT_NE(child, 0);
    ASSERT_TRUE(isRunning(child));
    EXPECT_EQ(InstanceLock::acquire(root).status, InstanceLock::Status::heldByAnother);

    holder.terminate();
    ASSERT_TRUE(holder.waitForFinished());
    // The kernel may drop an ended process's locks a moment after its parent hears of the end.
    std::unique_ptr<InstanceLock> lock;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Each failed try leaves the pointer null and the wait goes on. The successful one
            // keeps the lock in the outer variable until the test ends.
            lock = InstanceLock::acquire(root).lock;
            return lock != nullptr;
        },
        2000))
        << "the child holds nothing";
    EXPECT_TRUE(isRunning(child));
    ::kill(pid_t(child), SIGTERM);
}
