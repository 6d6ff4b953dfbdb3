#pragma once

#include "core/install/TelemetryMode.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace kivano {

// The analytics configuration a deployment ships beside the program ("analytics.json"),
// validated field by field. The collector host and the project-key prefix are built in; the
// file must repeat the host exactly and carry a key with that prefix.
struct AnalyticsConfig {
    TelemetryMode mode = TelemetryMode::defaultOn;
    QUrl host;
    QString projectKey;
    QString region;
    QString retention;
    QUrl privacyURL;

    static constexpr const char* resourceName = "analytics";
    static constexpr const char* resourceExtension = "json";

    static QString collectorHost();
    static QString keyPrefix();
    // "https://" and the collector host: no port, no path, no trailing slash; empty when no
    // URL can be formed from the host.
    static QString collectorAddress();

    // Nothing for missing data, bad JSON, a missing or wrongly typed member, "enabled" not true,
    // or any field that fails its check.
    static std::optional<AnalyticsConfig> fromData(const std::optional<QByteArray>& data);

    friend bool operator==(const AnalyticsConfig&, const AnalyticsConfig&) = default;
};

} // namespace kivano
