/*
 * Reads and writes hot-key overrides directly in a JSON object, checking entries when they are
 * read rather than when they are loaded. Malformed entries therefore stay in the dictionary until
 * they are set again or removed, while override() treats them as absent.
 */
#include "core/shell/CustomHotkeys.h"

#include <limits>

namespace kivano {

namespace {

std::optional<quint32> readUInt32(const nlohmann::json& entry, const char* key)
{
    const auto it = entry.find(key);
    // Fractional numbers are refused even when whole, so 21.0 does not read as 21.
    if (it == entry.end() || !it->is_number_integer())
        return std::nullopt;
    // The library keeps unsigned and signed integers apart; reading each in its own type keeps the
    // range check exact, so 4294967296 and -1 are both refused instead of wrapping.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
        return quint32(value);
    }
    const auto value = it->get<std::int64_t>();
    if (value < 0 || value > std::int64_t(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(value);
}

} // namespace

std::optional<CustomHotkeys::Override> CustomHotkeys::override(const QString& action) const
{
    const auto it = dictionary.find(action.toStdString());
    if (it == dictionary.end() || !it->is_object())
        return std::nullopt;
    // Switched off is a real answer, distinct from the nullopt that stands for no usable override.
    if (it->empty())
        return Override::disabled();
    const auto keyCode = readUInt32(*it, "keyCode");
    const auto modifiers = readUInt32(*it, "modifiers");
    if (!keyCode || !modifiers || *keyCode > 127)
        return std::nullopt;
    // The constructor drops bits outside the four modifiers, so isAllowed() judges only the ones
    // that are kept.
    const Hotkey hotkey(*keyCode, HotkeyModifiers{*modifiers});
    if (!hotkey.isAllowed())
        return std::nullopt;
    return Override::with(hotkey);
}

void CustomHotkeys::set(const Override& value, const QString& action)
{
    // Starts as an empty object, so a disabled override is stored as {} without a separate case.
    nlohmann::json entry = nlohmann::json::object();
    if (value.hotkey) {
        entry["keyCode"] = value.hotkey->keyCode;
        entry["modifiers"] = value.hotkey->modifiers.rawValue;
    }
    dictionary[action.toStdString()] = entry;
}

void CustomHotkeys::remove(const QString& action)
{
    dictionary.erase(action.toStdString());
}

} // namespace kivano
