#include "app/install/DefaultsTelemetryStore.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

namespace kivano {

std::optional<nlohmann::json> DefaultsTelemetryStore::value(TelemetryKey key) const
{
    return defaults_.object(TelemetryKeys::text(key));
}

bool DefaultsTelemetryStore::set(const std::optional<nlohmann::json>& value, TelemetryKey key)
{
    const QString name = TelemetryKeys::text(key);
    const bool written = value ? defaults_.set(name, *value) : defaults_.remove(name);
    // The defaults have logged why; this line says which value kept its old state.
    if (!written)
        qCWarning(Log::app).noquote() << "telemetry: could not store" << name << "- the stored value stays as it was";
    return written;
}

} // namespace kivano
