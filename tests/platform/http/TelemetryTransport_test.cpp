/*
 * Drives TelemetryTransport against a loopback server whose script gives the status of each answer
 * in turn, 0 meaning that the server takes the request and stays silent. The tests settle which
 * statuses count as success, that redirects are not followed and cookies not returned, and that a
 * request reports once whether it is answered, cancelled or timed out. Completions arrive through
 * the event loop, so the tests have to wait in it after each send.
 */
#include "platform/http/TelemetryTransport.h"
#include "support/LoopbackCollector.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace kivano;
using kivano::test::LoopbackCollector;

namespace {

QUrl batchURL(const LoopbackCollector& collector)
{
    return QUrl(QString("http://127.0.0.1:%1/batch/").arg(collector.port()));
}

// Sends one body and waits for its completion.
std::optional<bool> sendAndWait(TelemetryTransport& transport, const LoopbackCollector& collector,
                                const QByteArray& body = "{}", int waitMs = 30'000)
{
    // Stays empty if the callback has not run when the wait ends. It then equals neither true nor
    // false, so the caller's comparison fails.
    std::optional<bool> result;
    transport.send(body, batchURL(collector), [&result](bool success) { result = success; });
    QTest::qWaitFor([&] { return result.has_value(); }, waitMs);
    return result;
}

} // namespace

TEST(TelemetryTransport, PostsTheBodyWithItsHeadersAndReadsTheStatus)
{
    LoopbackCollector collector;
    collector.script = {204, 500, 200, 299, 300, 404};
    TelemetryTransport transport("Kivano/1.4.0", "ko");
    EXPECT_EQ(sendAndWait(transport, collector, R"({"api_key":"k"})"), true);
    ASSERT_EQ(collector.requests.size(), 1);
    const auto& request = collector.requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/batch/");
    EXPECT_EQ(request.body, R"({"api_key":"k"})");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("user-agent"), "Kivano/1.4.0");
    EXPECT_EQ(request.headers.value("accept-language"), "ko");

    // The first send used up the 204; these take 500, 200, 299, 300 and 404 in that order. Success
    // is thus 200 to 299, with both ends of the range tested.
    for (bool expected : {false, true, true, false, false})
        EXPECT_EQ(sendAndWait(transport, collector), expected);
}

TEST(TelemetryTransport, RedirectIsAFailureAndNotFollowed)
{
    LoopbackCollector collector;
    collector.script = {307};
    TelemetryTransport transport("Kivano/1.0.0", "en");
    EXPECT_EQ(sendAndWait(transport, collector), false);
    // Give a followed redirect the time to arrive before counting.
    QTest::qWait(300);
    ASSERT_EQ(collector.requests.size(), 1);
    EXPECT_EQ(collector.requests.front().path, "/batch/");
}

TEST(TelemetryTransport, NeitherKeepsNorSendsCookies)
{
    LoopbackCollector collector;
    collector.extraHeaders = {"Set-Cookie: session=abc; Path=/"};
    TelemetryTransport transport("Kivano/1.0.0", "en");
    EXPECT_EQ(sendAndWait(transport, collector), true);
    EXPECT_EQ(sendAndWait(transport, collector), true);
    ASSERT_EQ(collector.requests.size(), 2);
    EXPECT_FALSE(collector.requests[1].headers.contains("cookie"));
}

TEST(TelemetryTransport, SilenceFailsAfterTheTimeout)
{
    LoopbackCollector collector;
    collector.script = {0};
    TelemetryTransport transport("Kivano/1.0.0", "en");
    QElapsedTimer clock;
    clock.start();
    // The wait is long enough for the transport's own timeout to end the request first. The
    // elapsed time then shows that the failure came from that timeout and not from an early error.
    EXPECT_EQ(sendAndWait(transport, collector, "{}", 60'000), false);
    EXPECT_GE(clock.elapsed(), TelemetryTransport::timeoutMs);
}

TEST(TelemetryTransport, CancelledAndReplacedRequestsEachCompleteOnce)
{
    LoopbackCollector collector;
    collector.script = {0, 204};
    TelemetryTransport transport("Kivano/1.0.0", "en");
    QList<bool> first, second;
    transport.send("{}", batchURL(collector), [&](bool ok) { first.append(ok); });
    // The script is dealt out as requests arrive, so the first must have reached the server before
    // the second starts; otherwise the second could draw the silent entry.
    QTest::qWaitFor([&] { return collector.requests.size() == 1; }, 30'000);
    transport.send("{}", batchURL(collector), [&](bool ok) { second.append(ok); });
    QTest::qWaitFor([&] { return !second.isEmpty(); }, 30'000);
    EXPECT_EQ(second, QList<bool>{true});
    EXPECT_TRUE(first.isEmpty()); // the first still waits for its silent server

    // The owner cancels the request started last: the silent one is not it, so it runs on.
    transport.cancel();
    // Gives the event loop time to deliver a completion, in case the cancel hit the first request
    // after all.
    QTest::qWait(100);
    EXPECT_TRUE(first.isEmpty());

    collector.script = {0};
    // True until cancel() has returned, so a callback run from inside send() or cancel() fails the
    // check in it.
    bool inCall = true;
    std::optional<bool> third;
    transport.send("{}", batchURL(collector), [&](bool ok) {
        EXPECT_FALSE(inCall); // never from inside cancel()
        third = ok;
    });
    QTest::qWaitFor([&] { return collector.requests.size() == 3; }, 30'000);
    transport.cancel();
    inCall = false;
    QTest::qWaitFor([&] { return third.has_value(); }, 30'000);
    EXPECT_EQ(third, false);
    // Nothing cancelled the first request, so its own timeout ends it. A list is used instead of a
    // flag because a second completion would add an entry and fail the comparison.
    QTest::qWaitFor([&] { return !first.isEmpty(); }, 60'000);
    EXPECT_EQ(first, QList<bool>{false});
}
