#include "app/install/DefaultsTelemetryStore.h"
#include "core/install/TelemetryQueue.h"
#include "platform/defaults/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivano;

TEST(DefaultsTelemetryStore, KeepsOnlyTheSevenKeysOnDisk)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults defaults("ai.tamberlin.kivano.test", folder.path());
    DefaultsTelemetryStore store(defaults);

    // A session's worth of writes: consent, notice, records, then switching off.
    TelemetryGate::noticeDidAppear(store, "2025-03-07");
    TelemetryQueue queue(store, TelemetryMode::defaultOn,
                         TelemetryCommon::make(QString("1.0.0"), DesktopChannel::stable, 12, std::nullopt, false),
                         {QTimeZone::utc()});
    const QDateTime now = QDateTime::fromString("2025-03-07T10:00:00Z", Qt::ISODate);
    ASSERT_TRUE(queue.record(TelemetryEvent::appRunning(TelemetryLoginItem::off), now));

    // A fresh reader of the same file sees what was written.
    UserDefaults reread("ai.tamberlin.kivano.test", folder.path());
    DefaultsTelemetryStore stored(reread);
    EXPECT_TRUE(stored.noticeShown());
    EXPECT_EQ(stored.dayCount(), 1);
    EXPECT_EQ(stored.runningDay(), "2025-03-07");
    ASSERT_TRUE(stored.anonymousID());

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const nlohmann::json onDisk = nlohmann::json::parse(file.readAll().toStdString());
    for (const auto& [key, value] : onDisk.items())
        EXPECT_TRUE(QString::fromStdString(key).startsWith("telemetry")) << key;
    // The identity is stored, the records themselves never are.
    EXPECT_EQ(onDisk.size(), 6u);

    queue.turnOff();
    UserDefaults afterOff("ai.tamberlin.kivano.test", folder.path());
    DefaultsTelemetryStore off(afterOff);
    EXPECT_EQ(off.state(), TelemetryState::denied);
    EXPECT_TRUE(off.noticeShown());
    for (TelemetryKey key : {TelemetryKey::anonymousID, TelemetryKey::cohortDay, TelemetryKey::day,
                             TelemetryKey::dayCount, TelemetryKey::runningDay})
        EXPECT_FALSE(off.value(key)) << TelemetryKeys::text(key).toStdString();
}
