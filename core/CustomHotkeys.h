#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace kivano {

// The user's hot-key overrides exactly as stored under "customHotkeys": per action name either
// {"keyCode": integer, "modifiers": integer} (a replacement) or {} (switched off); an action
// without an entry keeps its default.
struct CustomHotkeys {
    nlohmann::json dictionary = nlohmann::json::object();

    CustomHotkeys() = default;
    // A missing or non-object value gives an empty set.
    explicit CustomHotkeys(const std::optional<nlohmann::json>& stored)
    {
        if (stored && stored->is_object())
            dictionary = *stored;
    }

    bool isEmpty() const { return dictionary.empty(); }
    friend bool operator==(const CustomHotkeys&, const CustomHotkeys&) = default;
};

} // namespace kivano
