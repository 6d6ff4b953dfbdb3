#pragma once

#include <QString>
#include <optional>

namespace kivano {

// The consent mode the analytics configuration prescribes: statistics flow once the notice has
// been shown unless the user declines ("default-on"), or only after the user agrees ("opt-in").
enum class TelemetryMode { defaultOn, optIn };

namespace TelemetryModes {
inline constexpr TelemetryMode all[] = {TelemetryMode::defaultOn, TelemetryMode::optIn};
QString rawValue(TelemetryMode mode);
// Exactly "default-on" or "opt-in"; any other text gives none.
std::optional<TelemetryMode> parse(const QString& text);
} // namespace TelemetryModes

} // namespace kivano
