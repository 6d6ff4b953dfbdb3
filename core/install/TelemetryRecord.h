#pragma once

#include "core/store/DesktopChannel.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace kivano {

enum class TelemetryLoginItem { on, off, needsApproval };
enum class TelemetryLocale { ko, en };
// Days since the cohort day, in buckets.
enum class InstallAge { d0, d1_6, d7_13, d14_29, d30_plus };

namespace TelemetryText {
QString of(TelemetryLoginItem value);
QString of(TelemetryLocale value);
QString of(InstallAge value);
} // namespace TelemetryText

// A code that begins with "ko" is Korean; anything else, or none, English.
TelemetryLocale telemetryLocale(const std::optional<QString>& localization);
InstallAge installAge(qint64 days);

struct TelemetryEvent {
    enum class Kind { appOpened, appRunning };
    Kind kind = Kind::appOpened;
    TelemetryLoginItem loginItem = TelemetryLoginItem::off;

    static TelemetryEvent appOpened(TelemetryLoginItem loginItem) { return {Kind::appOpened, loginItem}; }
    static TelemetryEvent appRunning(TelemetryLoginItem loginItem) { return {Kind::appRunning, loginItem}; }
    bool isAppRunning() const { return kind == Kind::appRunning; }
    QString name() const;
    friend bool operator==(const TelemetryEvent&, const TelemetryEvent&) = default;
};

// The properties every event of one run shares.
struct TelemetryCommon {
    QString appVersion;
    DesktopChannel channel = DesktopChannel::stable;
    int osMajor = 0;
    TelemetryLocale locale = TelemetryLocale::en;
    bool isTest = false;

    static constexpr int schemaVersion = 1;
    static constexpr const char* product = "kivano";
    static constexpr const char* os = "linux";
    static constexpr const char* unknownVersion = "unknown";

    // A version that `isVersion` rejects, or none, becomes "unknown".
    static TelemetryCommon make(const std::optional<QString>& appVersion, DesktopChannel channel, int osMajor,
                                const std::optional<QString>& localization, bool isTest);
    // "1.4.0" or "1.4.0-beta.2": at most 32 characters, three numeric parts, an optional
    // "-beta.<number>".
    static bool isVersion(const QString& text);
    // The integer before the first dot of an os-release VERSION_ID; 0 when there is none.
    static int osMajorOf(const std::optional<QString>& versionID);

    friend bool operator==(const TelemetryCommon&, const TelemetryCommon&) = default;
};

// One queued event.
struct TelemetryRecord {
    QUuid uuid;
    TelemetryEvent event;
    QDateTime timestamp;
    QString distinctID;
    InstallAge installAge = InstallAge::d0;
    TelemetryCommon common;

    friend bool operator==(const TelemetryRecord&, const TelemetryRecord&) = default;
};

} // namespace kivano
