/*
 * Converts the consent mode to and from its configuration text; parse tries each mode against
 * rawValue, so both directions share one spelling.
 */
#include "core/install/TelemetryMode.h"

namespace kivano::TelemetryModes {

QString rawValue(TelemetryMode mode)
{
    return mode == TelemetryMode::defaultOn ? QStringLiteral("default-on") : QStringLiteral("opt-in");
}

std::optional<TelemetryMode> parse(const QString& text)
{
    for (TelemetryMode mode : all) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace kivano::TelemetryModes
