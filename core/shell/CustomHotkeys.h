#pragma once

#include "core/shell/Hotkey.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace kivano {

// The user's hot-key overrides exactly as stored under "customHotkeys": per action name either
// {"keyCode": integer, "modifiers": integer} (a replacement) or {} (switched off); an action
// without an entry keeps its default.
struct CustomHotkeys {
    // What one entry says: a replacement combination, or switched off (no hot key).
    struct Override {
        std::optional<Hotkey> hotkey;

        static Override with(Hotkey value) { return {value}; }
        static Override disabled() { return {}; }
        bool isDisabled() const { return !hotkey; }
        friend bool operator==(const Override&, const Override&) = default;
    };

    nlohmann::json dictionary = nlohmann::json::object();

    CustomHotkeys() = default;
    // A missing or non-object value gives an empty set.
    explicit CustomHotkeys(const std::optional<nlohmann::json>& stored)
    {
        if (stored && stored->is_object())
            dictionary = *stored;
    }

    bool isEmpty() const { return dictionary.empty(); }

    // None for a missing entry and for one that does not read as a valid, allowed combination.
    std::optional<Override> override(const QString& action) const;
    void set(const Override& value, const QString& action);
    void remove(const QString& action);
    void removeAll() { dictionary = nlohmann::json::object(); }

    friend bool operator==(const CustomHotkeys&, const CustomHotkeys&) = default;
};

} // namespace kivano
