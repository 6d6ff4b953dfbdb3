/*
 * Runs a TelemetrySession against a fake world and an in-memory store to check consent, timing,
 * batching and retries. make() builds a store and a session, begin() starts it as a first or later
 * run, and the first-run hooks, the switch or the notice's callbacks then settle whether anything
 * is sent. Time moves by advance(), a timer firing is a call to tick(), and a send stays in flight
 * until the test calls its completion. The world records timers, sends and notices, and it
 * outlives each session made in a test.
 */
#include "app/install/TelemetrySession.h"
#include "support/FakeTelemetryWorld.h"
#include "support/MemoryTelemetryStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;
using kivano::test::MemoryTelemetryStore;
using FakeWorld = kivano::test::FakeTelemetryWorld;

namespace {

// The address given here is not the one used, as make() also passes a local port that redirects
// the sends. The key does matter: a batch must carry it as its api_key.
AnalyticsConfig config(TelemetryMode mode)
{
    return {mode, QUrl("https://collector.test"), "kvn_secret", "eu", "90d", QUrl("https://example.org/privacy")};
}

// The session is declared after the world and so destroyed before it. The store pointer is
// borrowed from the session, which owns the store, so it is good only until the session is
// replaced or reset.
struct SessionFixture : ::testing::Test {
    FakeWorld world;
    MemoryTelemetryStore* store = nullptr;
    std::unique_ptr<TelemetrySession> session;

    // May be called again within a test. The world is not reset, so its counters run on and its
    // last timer delay stays until a session changes it.
    void make(TelemetryMode mode, std::map<TelemetryKey, nlohmann::json> stored = {},
              std::optional<int> interval = std::nullopt)
    {
        auto owned = std::make_unique<MemoryTelemetryStore>();
        owned->values = std::move(stored);
        // Taken before the move below, which leaves the owning pointer empty.
        store = owned.get();
        const auto common = TelemetryCommon::make(QString("1.0.0"), DesktopChannel::stable, 12, std::nullopt, false);
        session = std::make_unique<TelemetrySession>(TelemetryTarget{config(mode), DesktopChannel::stable, false, 7777, interval},
                                                     std::move(owned), common, world.services());
    }
    QList<std::string> sentEvents(int index) const
    {
        // Returns the event names in batch order. The index must be that of a recorded send, which
        // tests assert first.
        QList<std::string> names;
        const nlohmann::json body = nlohmann::json::parse(world.sends[index].body.toStdString());
        for (const auto& record : body["batch"])
            names.append(record["event"].get<std::string>());
        return names;
    }
};

} // namespace

TEST_F(SessionFixture, FirstRunOptInClosedUncheckedRecordsNothingUntilTheSwitch)
{
    make(TelemetryMode::optIn);
    session->begin(true);
    EXPECT_TRUE(session->firstRunStatisticsPending());
    EXPECT_EQ(world.noticeSchedules, 0);
    session->firstRunWindowDidAppear();
    EXPECT_TRUE(store->noticeShown());
    // Closing the window with the box unticked stores a refusal, so no timer starts and no event
    // is queued.
    session->firstRunWindowClosed(false);
    EXPECT_EQ(store->state(), TelemetryState::denied);
    EXPECT_FALSE(world.timerDelay);
    EXPECT_EQ(session->queue().count(), 0);

    session->setSending(true);
    EXPECT_EQ(store->state(), TelemetryState::allowed);
    EXPECT_EQ(world.timerDelay, 60);
    // The events are queued when the switch allows them, not when the program began. The checked
    // first-run test shows which two they are.
    EXPECT_EQ(session->queue().count(), 2);
    EXPECT_EQ(world.settingsChanges, 1);
}

TEST_F(SessionFixture, FirstRunOptInCheckedSendsAMinuteAfterTheWindowAppeared)
{
    make(TelemetryMode::optIn);
    session->begin(true);
    session->firstRunWindowDidAppear();
    world.advance(20);
    session->firstRunWindowClosed(true);
    EXPECT_EQ(store->state(), TelemetryState::allowed);
    // The minute counts from the window's appearance, not from its closing: 20 of the 60 seconds
    // have passed, so 40 remain. Later rounds come at the full 60.
    EXPECT_EQ(world.timerDelay, 40);
    EXPECT_EQ(world.timerInterval, 60);
    world.advance(40);
    world.tick();
    ASSERT_EQ(world.sends.size(), 1);
    EXPECT_EQ(sentEvents(0), (QList<std::string>{"app_opened", "app_running"}));
    // The local port given in make() takes the place of the configured collector address.
    EXPECT_EQ(world.sends[0].url, QUrl("http://127.0.0.1:7777/batch/"));
    EXPECT_EQ(nlohmann::json::parse(world.sends[0].body.toStdString())["api_key"], "kvn_secret");

    world.tick(); // one batch in flight at a time
    EXPECT_EQ(world.sends.size(), 1);
    // Only a successful completion empties the queue here; until then the batch stays counted and
    // blocks the next send.
    world.sends[0].completion(true);
    EXPECT_EQ(session->queue().count(), 0);
    world.tick();
    EXPECT_EQ(world.sends.size(), 1); // nothing left; "app_running" only once a day
}

TEST_F(SessionFixture, FirstRunDefaultOnHeldForTwoMinutesStartsAtOnce)
{
    make(TelemetryMode::defaultOn);
    session->begin(true);
    session->firstRunWindowDidAppear();
    // Default-on may send once the notice has appeared, yet the timer waits for the window to
    // close, as the user can still untick the box.
    EXPECT_TRUE(session->queue().maySend());
    EXPECT_FALSE(world.timerDelay); // held: nothing starts while the window asks
    world.advance(120);
    session->firstRunWindowClosed(true);
    EXPECT_EQ(store->state(), TelemetryState::undecided); // the shown notice is consent enough
    EXPECT_TRUE(world.sends.isEmpty());
    // The window was up for 120 seconds, longer than the minute, so the remaining wait is zero
    // rather than negative. Sending still goes through the timer and not from inside the closing
    // call.
    EXPECT_EQ(world.timerDelay, 0);
}

TEST_F(SessionFixture, QuittingWhileHeldSettlesFromTheCheckbox)
{
    const struct {
        TelemetryMode mode;
        bool checked;
        TelemetryState state;
    } cases[] = {
        {TelemetryMode::defaultOn, false, TelemetryState::denied},
        {TelemetryMode::defaultOn, true, TelemetryState::undecided},
        {TelemetryMode::optIn, true, TelemetryState::allowed},
        {TelemetryMode::optIn, false, TelemetryState::denied},
    };
    // Each case gets a new session and store. For default-on a ticked box stores no decision,
    // while for opt-in it has to be stored as allowed.
    for (const auto& c : cases) {
        make(c.mode);
        session->begin(true);
        session->firstRunWindowDidAppear();
        session->setFirstRunChecked(c.checked);
        session->terminate();
        EXPECT_EQ(store->state(), c.state) << int(c.mode) << c.checked;
        // Settling at quit creates no anonymous ID, even where sending is allowed.
        EXPECT_EQ(store->anonymousID().has_value(), false);
        EXPECT_FALSE(world.timerDelay);
    }
}

TEST_F(SessionFixture, SwitchWhileHeldOverridesTheWindow)
{
    make(TelemetryMode::optIn);
    session->begin(true);
    session->firstRunWindowDidAppear();
    session->setSending(true);
    // The switch also ticks the window's box, so that both show the same choice. The timer still
    // waits for the window to close.
    EXPECT_EQ(world.checkboxSets, QList<bool>{true});
    EXPECT_EQ(store->state(), TelemetryState::allowed);
    EXPECT_FALSE(world.timerDelay);
    session->firstRunWindowClosed(false); // the window's answer no longer counts
    EXPECT_EQ(store->state(), TelemetryState::allowed);
    EXPECT_TRUE(world.timerDelay.has_value());

    // Switched off while held, then quitting with the box ticked changes nothing either.
    make(TelemetryMode::optIn);
    session->begin(true);
    session->firstRunWindowDidAppear();
    session->setSending(true);
    session->setSending(false);
    session->setFirstRunChecked(true);
    session->terminate();
    // The last use of the switch wins over the ticked box at quit, which alone would have stored
    // allowed.
    EXPECT_EQ(store->state(), TelemetryState::denied);
}

TEST_F(SessionFixture, LateCompletionAfterTurnOffIsIgnored)
{
    make(TelemetryMode::optIn, {{TelemetryKey::state, "allowed"}});
    session->begin(false);
    world.tick();
    ASSERT_EQ(world.sends.size(), 1);
    session->setSending(false);
    EXPECT_EQ(world.cancels, 1);
    EXPECT_EQ(store->state(), TelemetryState::denied);
    session->setSending(true);
    world.advance(60);
    world.tick();
    ASSERT_EQ(world.sends.size(), 2);
    // If this old failure were taken for the new batch, it would free the in-flight slot and the
    // next tick would send a third time.
    world.sends[0].completion(false); // belongs to the batch before the switch
    world.tick();
    EXPECT_EQ(world.sends.size(), 2); // the new batch is still the one in flight
    world.sends[1].completion(true);
    EXPECT_EQ(session->queue().count(), 0);
}

TEST_F(SessionFixture, FailuresDropABatchOnTheThirdAttempt)
{
    make(TelemetryMode::defaultOn, {{TelemetryKey::noticeShown, true}});
    session->begin(false);
    EXPECT_EQ(world.timerDelay, 60);
    // A failed batch stays queued and goes out again at the next tick. The third failure in a row
    // empties the queue, so an unreachable collector cannot make it grow with the same batch.
    for (int attempt = 0; attempt < 3; ++attempt) {
        world.tick();
        ASSERT_EQ(world.sends.size(), attempt + 1);
        world.sends.back().completion(false);
    }
    EXPECT_EQ(session->queue().count(), 0);
}

TEST_F(SessionFixture, StandaloneNoticeOnALaterRun)
{
    make(TelemetryMode::defaultOn);
    session->begin(false);
    ASSERT_EQ(world.noticeSchedules, 1);
    EXPECT_FALSE(world.timerDelay);
    world.appeared();
    EXPECT_TRUE(store->noticeShown());
    // For default-on the appearance itself starts the minute; an answer is not needed.
    EXPECT_EQ(world.timerDelay, 60);
    EXPECT_EQ(world.settingsChanges, 1);
    world.answered(TelemetryNoticeAnswer::ok);
    EXPECT_TRUE(world.timerDelay.has_value());
    world.answered(TelemetryNoticeAnswer::dontSend);
    EXPECT_FALSE(world.timerDelay);
    EXPECT_EQ(store->state(), TelemetryState::denied);
    // One change came from the appearance and two more from the two answers, even though the first
    // answer altered no sending.
    EXPECT_EQ(world.settingsChanges, 3);

    make(TelemetryMode::optIn);
    session->begin(false);
    world.appeared();
    // For opt-in an appearance is not consent, so nothing starts until the user chooses to send.
    EXPECT_FALSE(world.timerDelay);
    world.answered(TelemetryNoticeAnswer::send);
    EXPECT_EQ(world.timerDelay, 60);
    EXPECT_EQ(session->queue().count(), 2);

    // Handlers that outlive their session do nothing.
    session.reset();
    // The world still holds the callbacks of the destroyed session. The store went with it, so the
    // check is simply that these calls do no harm.
    world.appeared();
    world.answered(TelemetryNoticeAnswer::dontSend);
}

// A QA run's interval stands in for the minute wherever the minute counts: the notice, the
// first-run window's remaining wait and the switch.
TEST_F(SessionFixture, AQAIntervalReplacesTheMinute)
{
    make(TelemetryMode::defaultOn, {}, 20);
    session->begin(false);
    world.appeared();
    EXPECT_EQ(world.timerDelay, 20);
    EXPECT_EQ(world.timerInterval, 20);

    make(TelemetryMode::optIn, {}, 20);
    session->begin(true);
    session->firstRunWindowDidAppear();
    world.advance(5);
    session->firstRunWindowClosed(true);
    // 5 of the 20 seconds have passed since the window appeared, which leaves 15.
    EXPECT_EQ(world.timerDelay, 15);
    EXPECT_EQ(world.timerInterval, 20);

    make(TelemetryMode::optIn, {}, 20);
    // The switch works even before begin(). The world still holds 15 from the session before, so a
    // delay of 20 shows that the timer was set again.
    session->setSending(true);
    EXPECT_EQ(world.timerDelay, 20);
}

TEST_F(SessionFixture, QuietCases)
{
    // Opt-in with the notice shown and no answer: no notice, no sending.
    make(TelemetryMode::optIn, {{TelemetryKey::noticeShown, true}});
    session->begin(false);
    EXPECT_EQ(world.noticeSchedules, 0);
    EXPECT_FALSE(world.timerDelay);

    // The switch set to what it already is: nothing at all.
    session->setSending(false);
    // Undecided opt-in already counts as off, so switching it off must not turn the missing answer
    // into a stored refusal.
    EXPECT_EQ(world.settingsChanges, 0);
    EXPECT_EQ(world.noticeCancels, 0);
    EXPECT_EQ(store->state(), TelemetryState::undecided);

    // The first-run hooks do nothing when the window carried no statistics choice.
    session->firstRunWindowDidAppear();
    // After begin(true) this same call would store denied; here no first-run choice is pending, so
    // it must leave the state alone.
    session->firstRunWindowClosed(false);
    EXPECT_EQ(store->state(), TelemetryState::undecided);
}
