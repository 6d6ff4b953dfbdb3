/*
 * Takes usage events in through record, which checks consent and the limits before it stamps an
 * entry with an ID, the install identity and the shared properties. A sender then calls nextBatch
 * and reports the same batch to sent or failed, which find the entries again by UUID. The day
 * counters and the identity live in the store and outlast this object, while the waiting entries
 * do not.
 */
#include "core/install/TelemetryQueue.h"

#include <QSet>

namespace kivano {

namespace {

QSet<QUuid> uuids(const QList<TelemetryRecord>& batch)
{
    QSet<QUuid> ids;
    for (const TelemetryRecord& record : batch)
        ids.insert(record.uuid);
    return ids;
}

} // namespace

TelemetryQueue::TelemetryQueue(TelemetryStore& store, TelemetryMode mode, TelemetryCommon common,
                               TelemetryCalendar calendar, std::function<QUuid()> makeUUID)
    : store_(store), mode_(mode), common_(std::move(common)), calendar_(std::move(calendar)),
      makeUUID_(std::move(makeUUID))
{
}

QString TelemetryQueue::today(const QDateTime& now) const
{
    return TelemetryDay::string(now, calendar_);
}

bool TelemetryQueue::maySend() const
{
    return TelemetryGate::maySend(mode_, store_);
}

// The checks run before the first store write, so a refused event creates no identity and uses
// none of the day's allowance.
bool TelemetryQueue::record(const TelemetryEvent& event, const QDateTime& now)
{
    if (!maySend() || count() >= capacity)
        return false;
    const QString day = today(now);
    if (event.isAppRunning() && store_.runningDay() == day)
        return false;
    // Stays 0 when the stored day is another one or unreadable, which restarts the count. With 199
    // stored for today the event is taken and 200 is written; the next is refused.
    qint64 dayCount = 0;
    if (store_.countedDay() == day) {
        dayCount = store_.dayCount();
        if (dayCount >= dailyLimit)
            return false;
    }
    const TelemetryGate::Identity identity = TelemetryGate::identity(store_, day, makeUUID_);
    store_.set(day.toStdString(), TelemetryKey::day);
    store_.set(dayCount + 1, TelemetryKey::dayCount);
    if (event.isAppRunning())
        store_.set(day.toStdString(), TelemetryKey::runningDay);
    entries_.append({{makeUUID_(), event, now, identity.distinctID, identity.installAge, common_}, 0});
    return true;
}

// Looks at consent and the day only, so record can still refuse the event because of the queue
// size or the daily limit.
bool TelemetryQueue::wantsAppRunning(const QDateTime& now) const
{
    return maySend() && store_.runningDay() != today(now);
}

QList<TelemetryRecord> TelemetryQueue::nextBatch(const QDateTime& now)
{
    // An entry exactly 86,400 seconds old stays. One stamped later than `now` has a negative age
    // and stays too.
    entries_.removeIf(
        [&](const Entry& entry) { return entry.record.timestamp.msecsTo(now) > maxAgeSeconds * 1000; });
    QList<TelemetryRecord> batch;
    for (const Entry& entry : entries_) {
        if (batch.size() == batchSize)
            break;
        batch.append(entry.record);
    }
    // Nothing is marked as handed out: a second call before sent or failed returns the same
    // records again.
    return batch;
}

void TelemetryQueue::sent(const QList<TelemetryRecord>& batch)
{
    const QSet<QUuid> ids = uuids(batch);
    entries_.removeIf([&](const Entry& entry) { return ids.contains(entry.record.uuid); });
}

// Only the entries in the batch are charged an attempt, and the third failure drops them.
void TelemetryQueue::failed(const QList<TelemetryRecord>& batch)
{
    const QSet<QUuid> ids = uuids(batch);
    for (Entry& entry : entries_) {
        if (ids.contains(entry.record.uuid))
            ++entry.attempts;
    }
    entries_.removeIf([](const Entry& entry) { return entry.attempts >= maxAttempts; });
}

void TelemetryQueue::turnOff()
{
    TelemetryGate::turnOff(store_);
    // nextBatch doesn't ask for consent, so records already waiting must go here.
    entries_.clear();
}

void TelemetryQueue::turnOn()
{
    TelemetryGate::turnOn(store_);
}

} // namespace kivano
