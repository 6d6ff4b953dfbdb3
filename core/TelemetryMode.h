#pragma once

#include <QString>
#include <optional>

namespace kivano {

// The consent mode of the usage statistics: sent unless the user turns them off, or only once
// the user agrees.
enum class TelemetryMode { defaultOn, optIn };

namespace TelemetryModes {
std::optional<TelemetryMode> fromRaw(const QString& raw);
QString raw(TelemetryMode mode);
} // namespace TelemetryModes

} // namespace kivano
