/*
 * Makes colours from hex or JSON, writes them back, and judges their lightness for choosing a
 * contrasting colour.
 */
#include "core/foundation/RGBAColor.h"

#include <nlohmann/json.hpp>

namespace kivano {

RGBAColor RGBAColor::fromHex(quint32 hex)
{
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, 1};
}

const QList<RGBAColor>& RGBAColor::palette()
{
    // EditorStyle keeps an index into this list, so reordering it changes which colour a stored
    // index means.
    static const QList<RGBAColor> colors = {
        fromHex(0xFF3B30), fromHex(0xFF6B35), fromHex(0xFFCC00), fromHex(0x34C759),
        fromHex(0x0A84FF), fromHex(0x1C1C1E), fromHex(0xFFFFFF),
    };
    return colors;
}

bool RGBAColor::isLight() const
{
    // Weighted by how bright each component looks: yellow gives about 0.77 and is light, green
    // about 0.56 and is not.
    return 0.299 * r + 0.587 * g + 0.114 * b > 0.7;
}

nlohmann::json RGBAColor::toJson() const
{
    return {{"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

std::optional<RGBAColor> RGBAColor::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    double values[4];
    const char* keys[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        const auto it = json.find(keys[i]);
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        // Whole numbers are accepted as well, and values outside 0 to 1 are not clamped.
        values[i] = it->get<double>();
    }
    return RGBAColor{values[0], values[1], values[2], values[3]};
}

} // namespace kivano
