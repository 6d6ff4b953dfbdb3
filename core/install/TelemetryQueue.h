#pragma once

#include "core/install/TelemetryDay.h"
#include "core/install/TelemetryGate.h"
#include "core/install/TelemetryMode.h"
#include "core/install/TelemetryRecord.h"
#include "core/install/TelemetryStore.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <functional>

namespace kivano {

// The records waiting to be sent, kept in memory only, with every limit on what is recorded:
// consent, 100 waiting, 200 a calendar day, one "app_running" a day, batches of 20, three
// attempts, one day of age. The caller passes the time into every call.
class TelemetryQueue {
public:
    static constexpr qint64 dailyLimit = 200;
    static constexpr int capacity = 100;
    static constexpr int batchSize = 20;
    static constexpr int maxAttempts = 3;
    static constexpr qint64 maxAgeSeconds = 86'400;

    TelemetryQueue(TelemetryStore& store, TelemetryMode mode, TelemetryCommon common, TelemetryCalendar calendar,
                   std::function<QUuid()> makeUUID = &QUuid::createUuid);

    bool maySend() const;
    int count() const { return int(entries_.size()); }
    // False when a rule refused the event; nothing changes then.
    bool record(const TelemetryEvent& event, const QDateTime& now);
    bool wantsAppRunning(const QDateTime& now) const;
    // Drops expired records, then the oldest waiting ones; they stay until sent or failed.
    QList<TelemetryRecord> nextBatch(const QDateTime& now);
    void sent(const QList<TelemetryRecord>& batch);
    void failed(const QList<TelemetryRecord>& batch);
    void turnOff();
    void turnOn();

private:
    struct Entry {
        TelemetryRecord record;
        int attempts = 0;
    };

    QString today(const QDateTime& now) const;

    QList<Entry> entries_;
    TelemetryStore& store_;
    TelemetryMode mode_;
    TelemetryCommon common_;
    TelemetryCalendar calendar_;
    std::function<QUuid()> makeUUID_;
};

} // namespace kivano
