/*
 * Runs a real client and server over a local socket in a temporary runtime folder, with raw peers
 * where a test needs to choose the bytes itself. The server lives on the test's thread and makes
 * progress only while that thread runs events. Tests therefore send from a worker thread and run
 * events here, or hold events back on purpose to imitate a busy copy. The checks look at both
 * ends: the result the sender gets, and whether received was emitted.
 */
#include "platform/ipc/InstanceClient.h"
#include "platform/ipc/InstanceServer.h"
#include "platform/ipc/InstanceSocket.h"
#include "support/ForeignPeer.h"
#include "support/FullSocketQueue.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kivano;
using Result = InstanceClient::Result;

namespace {

struct ServerFixture : ::testing::Test {
    test::TempHome home;
    // Must stay below home: members are initialised in order of declaration, and this path lies in
    // the runtime folder that home provides.
    QString path = InstanceSocket::path("kivano");

    // Sends on a worker thread while this thread runs the server's events.
    Result send(const InstanceMessage& message)
    {
        auto result = std::async(std::launch::async, [&] { return InstanceClient::send(path, message); });
        // The zero wait only polls. Blocking on the future here would stop the events the server
        // needs to answer, and the sender would run into its time limit.
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result.get();
    }

    static InstanceMessage items(const QStringList& urls)
    {
        InstanceMessage message;
        for (const QString& url : urls)
            message.items.append(QUrl(url));
        return message;
    }

    // A raw peer that writes exactly these bytes.
    std::unique_ptr<QLocalSocket> rawPeer(const QByteArray& bytes)
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        EXPECT_TRUE(socket->waitForConnected(1000));
        socket->write(bytes);
        socket->flush();
        return socket;
    }

    // Puts the body's length in front as four big-endian bytes. The 21-byte body
    // {"v":1,"reopen":true} gets the header 00 00 00 15, which makes 25 bytes in all.
    static QByteArray frame(const QByteArray& body)
    {
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(quint32(body.size()), header.data());
        return header + body;
    }
};

// Waits by running events, so a server on this same thread gets the chance to close the
// connection.
bool waitForDisconnect(QLocalSocket& socket, int ms = 3000)
{
    return QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, ms);
}

} // namespace

TEST_F(ServerFixture, SocketLivesInAPrivateFolder)
{
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(path, home.runtimeDir() + "/kivano/kivano.sock");
    InstanceServer server(path);
    ASSERT_TRUE(server.listen());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.runtimeDir() + "/kivano").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ServerFixture, LooseFolderIsTightenedAndForeignOneRefused)
{
    // The folder already exists, because working out path in the fixture goes through it. The
    // check does more than look: a folder of our own that is too open is set back to 0700 and then
    // accepted.
    const QString folder = home.runtimeDir() + "/kivano";
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_TRUE(InstanceSocket::isPrivateFolder(folder));
    struct stat info {};
    ::stat(QFile::encodeName(folder).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link is refused even though the folder it points to has just passed.
    const QString link = home.path() + "/link";
    QFile::link(folder, link);
    EXPECT_FALSE(InstanceSocket::isPrivateFolder(link));
    // Giving a folder away takes root, so other users skip this part. With a foreign owner no new
    // path is handed out, and a server given the earlier path must not listen either.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_FALSE(InstanceSocket::isPrivateFolder(folder));
        EXPECT_TRUE(InstanceSocket::path("kivano").isEmpty());
        InstanceServer server(path);
        EXPECT_FALSE(server.listen());
    }
}

TEST_F(ServerFixture, DeliversItemsAndReopen)
{
    InstanceServer server(path);
    ASSERT_TRUE(server.listen());
    QList<InstanceMessage> received;
    QObject::connect(&server, &InstanceServer::received, [&](const InstanceMessage& m) { received.append(m); });

    EXPECT_EQ(send(items({"kivano://menu", "file:///tmp/a.png"})), Result::delivered);
    EXPECT_EQ(send(InstanceMessage{}), Result::delivered);
    // A sender may have its answer before the program has been handed the message, so the count is
    // waited for rather than checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].items, (QList<QUrl>{QUrl("kivano://menu"), QUrl("file:///tmp/a.png")}));
    EXPECT_TRUE(received[1].isReopen());
}

TEST_F(ServerFixture, NoReceiverWithoutListenerOrWithStaleSocket)
{
    EXPECT_EQ(InstanceClient::send(path, InstanceMessage{}), Result::noReceiver);
    {
        // This server ends with the block and must take its socket file along, since the bind
        // below fails if the path still exists.
        InstanceServer dead(path);
        ASSERT_TRUE(dead.listen());
    }
    // A socket file left behind by a copy that died.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    // Binding creates the socket file, and closing the descriptor leaves it behind with nobody
    // listening. The client must report that as noReceiver, and the server started afterwards must
    // be able to take over the same path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(InstanceClient::send(path, InstanceMessage{}), Result::noReceiver);

    InstanceServer server(path);
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(send(InstanceMessage{}), Result::delivered);
}

TEST_F(ServerFixture, RefusesMalformedMessagesAtOnceAndKeepsServing)
{
    // A long time-out: every refusal below must come from the check itself.
    InstanceServer server(path, {::getuid(), 8, 10000});
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &InstanceServer::received);

    // Nothing follows the header, so the announced length alone has to bring the refusal.
    auto oversized = rawPeer(QByteArray::fromHex("00100000")); // 1 MiB announced
    EXPECT_TRUE(waitForDisconnect(*oversized, 1000));
    auto garbage = rawPeer(frame("garbage"));
    EXPECT_TRUE(waitForDisconnect(*garbage, 1000));
    EXPECT_EQ(garbage->bytesAvailable(), 0);
    // A length of zero is not a short form of reopen; that request has a body of its own.
    auto zero = rawPeer(QByteArray(4, '\0'));
    EXPECT_TRUE(waitForDisconnect(*zero, 1000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return spy.count() > 0; }, 500)) << "nothing reaches the program";

    EXPECT_EQ(send(InstanceMessage{}), Result::delivered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }));
}

TEST_F(ServerFixture, DropsSlowPeers)
{
    InstanceServer server(path, {::getuid(), 8, 300});
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &InstanceServer::received);
    auto silent = rawPeer({});
    // Ten bytes are the whole header and the first 6 of 21 body bytes, so the server is left
    // waiting for the rest until its 300 ms are over.
    auto partial = rawPeer(frame(R"({"v":1,"reopen":true})").left(10));
    EXPECT_TRUE(waitForDisconnect(*silent));
    EXPECT_TRUE(waitForDisconnect(*partial));
    EXPECT_FALSE(QTest::qWaitFor([&] { return spy.count() > 0; }, 500)) << "nothing reaches the program";
}

TEST_F(ServerFixture, LimitsPeersAtOnce)
{
    InstanceServer server(path, {::getuid(), 2, 1000});
    ASSERT_TRUE(server.listen());
    auto first = rawPeer({});
    auto second = rawPeer({});
    // Lets the server take the first two peers, which fill its limit of 2, before the third one
    // connects.
    QTest::qWait(50);
    auto third = rawPeer({});
    EXPECT_TRUE(waitForDisconnect(*third, 500));
    EXPECT_EQ(third->readAll(), QByteArray(1, InstanceMessage::kBusy)) << "told to retry";
    EXPECT_EQ(send(InstanceMessage{}), Result::busy);
    EXPECT_EQ(first->state(), QLocalSocket::ConnectedState);
    // Destroying the sockets closes them, but the server can free their places only once it runs
    // events, hence the wait before the next send.
    first.reset();
    second.reset();
    QTest::qWait(50);
    EXPECT_EQ(send(InstanceMessage{}), Result::delivered);
}

// While the running copy is busy elsewhere (an import) nobody takes peers from the socket's
// queue: once it is full, a sender is told to try again, not that the copy refused.
TEST_F(ServerFixture, AFullQueueOfWaitingPeersAsksToRetry)
{
    InstanceServer server(path);
    ASSERT_TRUE(server.listen());
    test::FullSocketQueue queue(path);
    ASSERT_TRUE(queue.isFull());
    // Called directly on this thread, not through the fixture's send, because that one runs events
    // and would let the server empty the queue.
    EXPECT_EQ(InstanceClient::send(path, InstanceMessage{}, 1000), Result::busy);
}

// The running copy may answer late, its events held up by other work: the sender told the message
// failed never has it acted on, and one told it was delivered always does.
TEST_F(ServerFixture, SenderAndReceiverAgreeWhetherAMessageWasTaken)
{
    constexpr int kSenderLimitMs = 2000;
    for (const bool heldPastTheLimit : {false, true}) {
        SCOPED_TRACE(heldPastTheLimit);
        InstanceServer server(path);
        ASSERT_TRUE(server.listen());
        QSignalSpy spy(&server, &InstanceServer::received);
        auto sent = std::async(std::launch::async,
                               [&] { return InstanceClient::send(path, items({"kivano://history"}), kSenderLimitMs); });
        // No event runs meanwhile: the copy neither takes the sender nor answers it until the
        // sender has given up.
        if (heldPastTheLimit)
            sent.wait();
        // If the sender was waited for above, its result is ready and this loop does not run. The
        // server then first meets that peer during the 500 ms wait below, and must still drop its
        // message.
        while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const Result result = sent.get();
        EXPECT_EQ(result, heldPastTheLimit ? Result::failed : Result::delivered);
        if (result == Result::delivered)
            EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; })) << "delivered, so acted on";
        else
            EXPECT_FALSE(QTest::qWaitFor([&] { return spy.count() > 0; }, 500)) << "failed, so dropped";
    }
}

// Acting on a message (an import) holds up the event loop: a sender arriving meanwhile is answered
// after the one in hand, not after every message waiting.
TEST_F(ServerFixture, ASenderArrivingWhileMessagesAreActedOnWaitsForOneAtMost)
{
    constexpr int kWaiting = 5;
    // The late sender allows 3 * 300 = 900 ms. That covers the message in hand, but not all five
    // waiting ones, which take 5 * 300 = 1500 ms, so the test fails if new peers have to wait for
    // the whole line.
    constexpr int kWorkMs = 300;
    InstanceServer server(path);
    ASSERT_TRUE(server.listen());
    std::future<Result> late;
    int received = 0;
    QObject::connect(&server, &InstanceServer::received, [&](const InstanceMessage&) {
        if (++received == 1)
            late = std::async(std::launch::async, [&] { return InstanceClient::send(path, InstanceMessage{}, 3 * kWorkMs); });
        // Sleeping inside the handler blocks the server's own thread, as real work on a message
        // would.
        QThread::msleep(kWorkMs);
    });
    std::vector<std::future<Result>> early;
    for (int i = 0; i < kWaiting; ++i)
        early.push_back(std::async(std::launch::async, [&] { return InstanceClient::send(path, InstanceMessage{}); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.valid(); }));
    // These calls block without running events, so the early senders must have been answered by
    // now, although most of their messages have not been acted on yet.
    for (auto& sent : early)
        EXPECT_EQ(sent.get(), Result::delivered);
    while (late.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(late.get(), Result::delivered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received == kWaiting + 1; }, 10000));
}

TEST_F(ServerFixture, RefusesPeerOfAnotherUser)
{
    // Expecting a different user id turns this process into the foreign peer, so the refusal can
    // be tested without root.
    InstanceServer pretend(path, {::getuid() + 1, 8, 2000});
    ASSERT_TRUE(pretend.listen());
    QSignalSpy spy(&pretend, &InstanceServer::received);
    EXPECT_EQ(send(InstanceMessage{}), Result::failed);
    EXPECT_FALSE(QTest::qWaitFor([&] { return spy.count() > 0; }, 500)) << "nothing reaches the program";
}

TEST_F(ServerFixture, RefusesARealForeignProcess)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    InstanceServer server(path);
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &InstanceServer::received);
    // Let the other user reach the socket at all; the server's own check must refuse it.
    test::letOtherUsersThrough({home.path(), home.runtimeDir(), home.runtimeDir() + "/kivano"}, path);
    // The frame is well formed and would be accepted from our own user, which leaves the peer's
    // identity as the reason to refuse it. It must not even get an answer.
    EXPECT_EQ(test::sendAsOtherUser(path, frame(R"({"v":1,"reopen":true})")), test::ForeignPeerResult::unanswered);
    EXPECT_FALSE(QTest::qWaitFor([&] { return spy.count() > 0; }, 500)) << "nothing reaches the program";
}
