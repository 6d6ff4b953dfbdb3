#include "app/install/DefaultsTelemetryStore.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

namespace kivano {

std::optional<nlohmann::json> DefaultsTelemetryStore::value(TelemetryKey key) const
{
    return defaults_.object(TelemetryKeys::text(key));
}

void DefaultsTelemetryStore::set(const std::optional<nlohmann::json>& value, TelemetryKey key)
{
    const QString name = TelemetryKeys::text(key);
    const bool written = value ? defaults_.set(name, *value) : defaults_.remove(name);
    if (!written)
        qCWarning(Log::app) << "telemetry: could not store" << name;
}

} // namespace kivano
