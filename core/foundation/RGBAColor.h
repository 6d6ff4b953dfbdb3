#pragma once

#include <QList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano {

// A mark's colour: sRGB components and alpha, each nominally 0 to 1 and stored unchanged.
struct RGBAColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // From 0xRRGGBB; the top byte is ignored and alpha is 1.
    static RGBAColor fromHex(quint32 hex);
    // The editor's seven swatches: red, orange, yellow, green, blue, near-black, white.
    static const QList<RGBAColor>& palette();

    // Light colours get black outlines and digits, dark ones white; alpha plays no part.
    bool isLight() const;

    nlohmann::json toJson() const;
    // All four keys are required; anything else is refused without throwing.
    static std::optional<RGBAColor> fromJson(const nlohmann::json& json);

    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

} // namespace kivano
