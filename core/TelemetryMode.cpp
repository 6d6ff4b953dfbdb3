/*
 * Converts the consent mode to its stored text and back; fromRaw matches exactly and gives nothing
 * for other text, leaving the fallback to the caller.
 */
#include "core/TelemetryMode.h"

namespace kivano::TelemetryModes {

std::optional<TelemetryMode> fromRaw(const QString& raw)
{
    if (raw == QLatin1String("default-on"))
        return TelemetryMode::defaultOn;
    if (raw == QLatin1String("opt-in"))
        return TelemetryMode::optIn;
    return std::nullopt;
}

QString raw(TelemetryMode mode)
{
    return mode == TelemetryMode::optIn ? QStringLiteral("opt-in") : QStringLiteral("default-on");
}

} // namespace kivano::TelemetryModes
