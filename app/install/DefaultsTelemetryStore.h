#pragma once

#include "core/install/TelemetryStore.h"

namespace kivano {

class UserDefaults;

// The usage-statistics values in the user defaults, each under its key text; every write goes
// to disk at once, atomically.
class DefaultsTelemetryStore : public TelemetryStore {
public:
    explicit DefaultsTelemetryStore(UserDefaults& defaults) : defaults_(defaults) {}

    std::optional<nlohmann::json> value(TelemetryKey key) const override;
    bool set(const std::optional<nlohmann::json>& value, TelemetryKey key) override;

private:
    UserDefaults& defaults_;
};

} // namespace kivano
