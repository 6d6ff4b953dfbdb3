/*
 * Reads single typed fields from a JSON object without throwing on a missing key or a wrong type.
 * Each reader looks the key up through one shared helper, checks the stored type before
 * converting, and answers none otherwise, so callers can treat absent and malformed fields alike.
 */
#include "core/foundation/JsonFields.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace kivano::JsonFields {

namespace {

const nlohmann::json* field(const nlohmann::json& object, const char* key)
{
    // find returns end() for a JSON value that is not an object, so such input also reads as a
    // missing key.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<QString> string(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = field(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<bool> boolean(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = field(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<double> number(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = field(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

std::optional<qint64> integer(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = field(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // Both 32-bit limits are exact as doubles, so the comparisons below lose nothing at the edges.
    constexpr double low = std::numeric_limits<qint32>::min();
    constexpr double high = std::numeric_limits<qint32>::max();
    if (value->is_number_integer()) {
        // Unsigned values are compared before the signed read, since one above the qint64 range
        // would otherwise turn negative and might pass.
        if (value->is_number_unsigned())
            return value->get<std::uint64_t>() <= std::uint64_t(high) ? std::optional<qint64>(value->get<qint64>())
                                                                    : std::nullopt;
        const qint64 whole = value->get<qint64>();
        return whole >= low && whole <= high ? std::optional<qint64>(whole) : std::nullopt;
    }
    const double number = value->get<double>();
    // The range test precedes the cast because converting an out-of-range double to an integer is
    // undefined. 2.0 passes; 2.5 and 3e9 do not.
    if (!std::isfinite(number) || number != std::trunc(number) || number < low || number > high)
        return std::nullopt;
    return qint64(number);
}

} // namespace kivano::JsonFields
