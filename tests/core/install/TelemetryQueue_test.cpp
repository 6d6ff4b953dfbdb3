/*
 * Exercises the telemetry queue from consent to delivery. A call to record checks consent, space
 * and daily limits, then stamps the event with an identity and common data; nextBatch hands out
 * the oldest records without removing them; and the same batch goes back through sent or failed.
 * Tests and queue share one store in memory, so consent can be set and day counters read directly.
 * Times are passed in and identifiers are numbered, which makes the results exact.
 */
#include "core/install/TelemetryQueue.h"
#include "support/MemoryTelemetryStore.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace kivano;
using kivano::test::MemoryTelemetryStore;

namespace {

// Numbered identifiers, so records and identities can be told apart.
struct CountingIDs {
    int next = 1;
    // The counter is padded to 12 decimal digits, so the first identifier ends in 000000000001.
    QUuid operator()() { return QUuid(QString("00000000-0000-4000-8000-%1").arg(next++, 12, 10, QChar('0'))); }
};

const TelemetryEvent opened = TelemetryEvent::appOpened(TelemetryLoginItem::on);
const TelemetryEvent running = TelemetryEvent::appRunning(TelemetryLoginItem::on);

QDateTime at(const char* iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

// The queue works on this store and calls back into ids through the captured fixture. It is
// declared last so that it is destroyed first, while both still exist. Calling make again replaces
// the queue but keeps the stored values and the running number.
struct QueueFixture : ::testing::Test {
    MemoryTelemetryStore store;
    CountingIDs ids;
    std::unique_ptr<TelemetryQueue> queue;

    void SetUp() override { make(TelemetryMode::optIn, {QTimeZone::utc()}); }
    void make(TelemetryMode mode, TelemetryCalendar calendar)
    {
        queue = std::make_unique<TelemetryQueue>(
            store, mode, TelemetryCommon::make(QString("1.0.0"), DesktopChannel::stable, 12, std::nullopt, false),
            calendar, [this] { return ids(); });
    }
    // Sets the consent alone, without the notice flag or cohort day, so a test sees what the queue
    // adds by itself.
    void allow() { store.values[TelemetryKey::state] = "allowed"; }
};

// Runs the test body with the device's zone set through TZ, as the session's calendar reads it.
struct DeviceZone {
    // qgetenv gives a null array for an unset variable, which the destructor needs to tell "unset"
    // from "empty" when it restores the zone.
    explicit DeviceZone(const char* zone) : old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone, so it must be told to read TZ again after
        // each change.
        tzset();
    }
    ~DeviceZone()
    {
        if (old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", old);
        tzset();
    }
    QByteArray old;
};

} // namespace

TEST_F(QueueFixture, NothingWithoutConsent)
{
    // A refused event must leave no trace: no identity, no counter and not even a write.
    EXPECT_FALSE(queue->record(opened, at("2025-03-07T10:00:00Z")));
    EXPECT_FALSE(queue->wantsAppRunning(at("2025-03-07T10:00:00Z")));
    EXPECT_EQ(store.writes, 0);
    EXPECT_TRUE(store.values.empty());

    // In this mode the notice flag is enough, although no decision is stored.
    make(TelemetryMode::defaultOn, {QTimeZone::utc()});
    store.values[TelemetryKey::noticeShown] = true;
    EXPECT_TRUE(queue->record(opened, at("2025-03-07T10:00:00Z")));
}

TEST_F(QueueFixture, RecordCarriesIdentityCommonAndCountsTheDay)
{
    allow();
    const QDateTime now = at("2025-03-07T10:00:00Z");
    ASSERT_TRUE(queue->record(opened, now));
    ASSERT_TRUE(queue->record(running, now));
    const auto batch = queue->nextBatch(now);
    ASSERT_EQ(batch.size(), 2);
    // The first identifier went to the anonymous identity, the next two to the records.
    EXPECT_EQ(batch[0].distinctID, "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(batch[0].uuid, QUuid("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(batch[1].uuid, QUuid("00000000-0000-4000-8000-000000000003"));
    EXPECT_EQ(batch[0].event, opened);
    EXPECT_EQ(batch[1].event, running);
    EXPECT_EQ(batch[0].timestamp, now);
    EXPECT_EQ(batch[0].installAge, InstallAge::d0);
    EXPECT_EQ(batch[0].common.appVersion, "1.0.0");
    EXPECT_EQ(store.countedDay(), "2025-03-07");
    EXPECT_EQ(store.dayCount(), 2);
    EXPECT_EQ(store.runningDay(), "2025-03-07");
}

TEST_F(QueueFixture, OneAppRunningADay)
{
    allow();
    const QDateTime now = at("2025-03-07T10:00:00Z");
    EXPECT_TRUE(queue->wantsAppRunning(now));
    EXPECT_TRUE(queue->record(running, now));
    EXPECT_FALSE(queue->wantsAppRunning(now));
    // The day was marked when the event was recorded, so delivery plays no part. The opened event
    // has no such mark and is still accepted below.
    EXPECT_FALSE(queue->record(running, now.addSecs(3600))); // though never sent
    EXPECT_TRUE(queue->record(opened, now.addSecs(3600)));
    EXPECT_TRUE(queue->wantsAppRunning(at("2025-03-08T00:00:00Z")));
    EXPECT_TRUE(queue->record(running, at("2025-03-08T00:00:00Z")));
}

TEST_F(QueueFixture, CapacityAndDailyLimit)
{
    allow();
    const QDateTime now = at("2025-03-07T10:00:00Z");
    for (int i = 0; i < TelemetryQueue::capacity; ++i)
        ASSERT_TRUE(queue->record(opened, now));
    const int writes = store.writes;
    EXPECT_FALSE(queue->record(opened, at("2025-03-08T10:00:00Z"))); // full, even on a fresh day
    // The space check must come before anything is stored, or a refused record would use up the
    // new day's count.
    EXPECT_EQ(store.writes, writes);
    queue->sent(queue->nextBatch(now));
    EXPECT_TRUE(queue->record(opened, now));

    // 200 a day: empty the queue as it fills.
    while (store.dayCount() < TelemetryQueue::dailyLimit) {
        if (queue->count() == TelemetryQueue::capacity)
            queue->sent(queue->nextBatch(now));
        ASSERT_TRUE(queue->record(opened, now));
    }
    // Makes room first, so the refusal that follows can only come from the daily limit. One second
    // later the UTC day changes and the count starts again at 1.
    queue->sent(queue->nextBatch(now));
    EXPECT_FALSE(queue->record(opened, at("2025-03-07T23:59:59Z")));
    EXPECT_TRUE(queue->record(opened, at("2025-03-08T00:00:00Z")));
    EXPECT_EQ(store.dayCount(), 1);
}

TEST_F(QueueFixture, BatchesAgeAndAttempts)
{
    allow();
    const QDateTime start = at("2025-03-07T10:00:00Z");
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(queue->record(opened, start.addSecs(i)));
    const auto first = queue->nextBatch(start.addSecs(30));
    ASSERT_EQ(first.size(), 20);
    EXPECT_EQ(first.front().timestamp, start);
    // Asking again returns the same records, because they stay queued until they are reported as
    // sent or have failed too often.
    EXPECT_EQ(queue->nextBatch(start.addSecs(30)), first);

    // A record exactly a day old stays; one second older goes.
    EXPECT_EQ(queue->nextBatch(start.addSecs(86'400)).front().timestamp, start);
    EXPECT_EQ(queue->nextBatch(start.addSecs(86'401)).front().timestamp, start.addSecs(1));
    // Asking for a batch also removes what is too old: of the 25 records, the one from the start
    // is now 86,401 seconds old.
    EXPECT_EQ(queue->count(), 24);

    // Three failures drop; two failures and then a delivery removes normally.
    const auto batch = queue->nextBatch(start.addSecs(86'401));
    queue->failed(batch);
    queue->failed(batch);
    ASSERT_TRUE(queue->record(opened, start.addSecs(86'402))); // arrives between attempts
    EXPECT_EQ(queue->count(), 25);
    queue->failed(batch);
    EXPECT_EQ(queue->count(), 5);
    const auto rest = queue->nextBatch(start.addSecs(86'402));
    ASSERT_EQ(rest.size(), 5);
    queue->failed(rest);
    queue->failed(rest);
    queue->sent(rest);
    EXPECT_EQ(queue->count(), 0);
    queue->sent(rest); // unknown identifiers are ignored
    EXPECT_TRUE(queue->nextBatch(start.addSecs(86'402)).isEmpty());
}

TEST_F(QueueFixture, TurnOffThenOnStartsAFreshIdentity)
{
    allow();
    const QDateTime now = at("2025-03-07T10:00:00Z");
    ASSERT_TRUE(queue->record(opened, now));
    const QString firstID = queue->nextBatch(now).front().distinctID;
    // Turning off denies consent, empties the queue and forgets the identity and day count. That
    // is why the count at the end is 1, not 2, and the second identifier differs.
    queue->turnOff();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_FALSE(queue->maySend());
    EXPECT_FALSE(queue->record(opened, now));
    queue->turnOn();
    EXPECT_EQ(store.state(), TelemetryState::allowed);
    EXPECT_EQ(queue->count(), 0);
    ASSERT_TRUE(queue->record(opened, now));
    const QString secondID = queue->nextBatch(now).front().distinctID;
    EXPECT_NE(firstID, secondID);
    EXPECT_EQ(store.dayCount(), 1);
}

TEST_F(QueueFixture, LocalDayInSeoul)
{
    // Must come before the calendar is made, so that the calendar is created in this zone.
    const DeviceZone seoul("Asia/Seoul");
    make(TelemetryMode::optIn, TelemetryDay::deviceCalendar());
    allow();
    store.values[TelemetryKey::cohortDay] = "2025-03-01";
    store.values[TelemetryKey::anonymousID] = "11111111-2222-4333-8444-555555555555";

    // 23:50 on the 6th and 00:30 on the 7th, local time.
    const QDateTime evening = at("2025-03-06T14:50:00Z");
    const QDateTime afterMidnight = at("2025-03-06T15:30:00Z");
    ASSERT_TRUE(queue->record(running, evening));
    EXPECT_EQ(store.runningDay(), "2025-03-06");
    EXPECT_TRUE(queue->wantsAppRunning(afterMidnight));
    ASSERT_TRUE(queue->record(running, afterMidnight));
    EXPECT_EQ(store.runningDay(), "2025-03-07");
    EXPECT_EQ(store.countedDay(), "2025-03-07");
    EXPECT_EQ(store.dayCount(), 1);

    const auto batch = queue->nextBatch(afterMidnight);
    ASSERT_EQ(batch.size(), 2);
    EXPECT_EQ(batch[1].installAge, InstallAge::d1_6); // 6 days from the 1st to the local 7th
    // The local day steers the counters and the age only; the record keeps the true instant.
    EXPECT_EQ(batch[1].timestamp.toUTC().toString(Qt::ISODate), "2025-03-06T15:30:00Z");
}
