#pragma once

#include "core/install/AnalyticsConfig.h"
#include "core/store/DesktopChannel.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace kivano {

// Where the batches of this run go and how every record is marked.
struct TelemetryTarget {
    AnalyticsConfig config;
    DesktopChannel channel = DesktopChannel::stable;
    bool isTest = false;
    // Set by the QA variable: batches go to http://127.0.0.1:<port>/batch/ instead.
    std::optional<int> loopbackPort;
    // Set by the QA interval variable beside the QA variable: the seconds between batches in
    // place of the minute, so that a test run need not wait a minute for each.
    std::optional<int> loopbackInterval;

    QUrl batchURL() const;
    friend bool operator==(const TelemetryTarget&, const TelemetryTarget&) = default;
};

// Whether this process may have usage statistics at all, worked out once at launch.
struct TelemetryAvailability {
    enum class Kind { available, developmentBuild, turnedOff };
    Kind kind = Kind::developmentBuild;
    std::optional<TelemetryTarget> target; // exactly when available

    static constexpr const char* qaEnvironmentKey = "KIVANO_TELEMETRY_QA";
    // Read only beside the QA variable: a whole number of seconds in 1...60, as the port is read.
    static constexpr const char* qaIntervalEnvironmentKey = "KIVANO_TELEMETRY_QA_INTERVAL";

    // `info` is the bundle information; `hasUpdateFeed` tells whether a valid update feed can be
    // made from it, which is what marks a release build.
    static TelemetryAvailability make(const QJsonObject& info, const std::optional<AnalyticsConfig>& config,
                                      const QMap<QString, QString>& environment, bool hasUpdateFeed);
    // A whole decimal number in 1...65535, an optional sign, leading zeros allowed; else none.
    static std::optional<int> loopbackPort(const std::optional<QString>& value);

    friend bool operator==(const TelemetryAvailability&, const TelemetryAvailability&) = default;
};

} // namespace kivano
