/*
 * Stands in for a lasting store with a map that tests can fill and inspect directly through its
 * public members.
 */
#pragma once

#include "core/install/TelemetryStore.h"

#include <map>

namespace kivano::test {

// The usage-statistics values in memory, with every write counted.
class MemoryTelemetryStore : public TelemetryStore {
public:
    std::optional<nlohmann::json> value(TelemetryKey key) const override
    {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool set(const std::optional<nlohmann::json>& value, TelemetryKey key) override
    {
        // Counts calls, not changes: erasing a key or setting the same value again adds one too.
        ++writes;
        if (value)
            values[key] = *value;
        else
            values.erase(key);
        return true;
    }

    std::map<TelemetryKey, nlohmann::json> values;
    int writes = 0;
};

} // namespace kivano::test
