/*
 * Plays both sides of a second launch in one process: the test thread holds the instance lock and
 * owns the server, while a worker thread hands over its items. The server needs this thread's
 * event loop, so the tests decide when it listens or takes a connection by deciding when events
 * run. The number of send attempts tells a single try from a retry.
 */
#include "app/services/SecondLaunch.h"

#include "app/store/CaptureStore.h"
#include "core/store/DesktopChannel.h"
#include "platform/bundle/Bundle.h"
#include "platform/instance/InstanceLock.h"
#include "platform/ipc/InstanceServer.h"
#include "platform/ipc/InstanceSocket.h"
#include "support/FullSocketQueue.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace kivano;
using SecondLaunch::Handoff;
using SecondLaunch::Unanswered;

namespace {

// This process holds the store folder's lock and does not listen yet, as a copy still launching.
struct LaunchingCopy : ::testing::Test {
    test::TempHome home;
    const QString identifier = Bundle::identifier();
    std::unique_ptr<InstanceLock> lock = InstanceLock::acquire(CaptureFiles::rootDirectory(identifier)).lock;
    // Constructed but not listening; a test calls listen() when the holder is meant to be ready.
    InstanceServer server{InstanceSocket::path(DesktopChannel(identifier).urlScheme())};

    // How often the hand-over tried the socket.
    std::atomic<int> attempts = 0;

    // Hands over on a worker thread.
    std::future<Handoff> startHandOver(const QList<QUrl>& items, Unanswered unanswered)
    {
        const auto counted = [this](const QString& socket, const InstanceMessage& message) {
            ++attempts;
            return InstanceClient::send(socket, message);
        };
        // The arguments and the counting sender are copied into the task, since this function
        // returns before the worker is done. The fixture itself is captured by pointer and must
        // outlive the future.
        return std::async(std::launch::async,
                          [=, this] { return SecondLaunch::handOver(identifier, items, unanswered, counted); });
    }

    // Runs the server's events on this thread until the hand-over ends.
    static Handoff finish(std::future<Handoff>& result)
    {
        // Blocking on the future alone would keep the server from accepting, and a hand-over
        // waiting for it could not be delivered.
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result.get();
    }

    Handoff handOver(const QList<QUrl>& items, Unanswered unanswered)
    {
        auto result = startHandOver(items, unanswered);
        return finish(result);
    }
};

} // namespace

TEST_F(LaunchingCopy, ALaunchGoesOnAtOnceWhenNothingListensAndLeavesTheHolderToItsOwnClaim)
{
    ASSERT_TRUE(lock);
    EXPECT_EQ(handOver({QUrl("kivano://history")}, Unanswered::launch), Handoff::launch);
    EXPECT_EQ(attempts, 1) << "the holder's few seconds are for a copy that found the lock taken";
}

TEST_F(LaunchingCopy, ACopyThatFoundTheLockTakenWaitsForTheHolderToListen)
{
    ASSERT_TRUE(lock);
    QList<InstanceMessage> received;
    QObject::connect(&server, &InstanceServer::received, [&](const InstanceMessage& m) { received.append(m); });
    // Fires from the event processing inside finish(), so the worker's first tries meet a socket
    // nobody listens on.
    QTimer::singleShot(300, [&] { ASSERT_TRUE(server.listen()); });
    EXPECT_EQ(handOver({QUrl("kivano://history")}, Unanswered::waitForHolder), Handoff::delivered);
    EXPECT_GT(attempts, 1) << "tried again until the holder listened";
    // The hand-over can end before the server has emitted its message, so events run on until it
    // arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].items, QList<QUrl>{QUrl("kivano://history")});
}

TEST_F(LaunchingCopy, ALaunchThatFindsTheQueueFullTriesAgainUntilTheCopyTakesIt)
{
    ASSERT_TRUE(lock);
    ASSERT_TRUE(server.listen());
    QList<InstanceMessage> received;
    QObject::connect(&server, &InstanceServer::received, [&](const InstanceMessage& m) { received.append(m); });
    // This thread runs no events until the launch has found the queue full twice.
    test::FullSocketQueue queue(server.socketPath());
    ASSERT_TRUE(queue.isFull());
    auto result = startHandOver({QUrl("kivano://history")}, Unanswered::launch);
    // Waits without processing events, so the server cannot drain the queue. A hand-over that ends
    // early also ends the loop, which would otherwise spin forever on a count below 2.
    while (attempts < 2 && result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    queue.empty();
    EXPECT_EQ(finish(result), Handoff::delivered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received[0].items, QList<QUrl>{QUrl("kivano://history")});
}
