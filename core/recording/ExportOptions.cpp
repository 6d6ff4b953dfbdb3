/*
 * Stores the export choices as JSON, reads them back with range checks, and computes the pixel
 * sizes they lead to. The names are the stored form, and the lookups by name go through the same
 * name functions, so writing and reading agree. Video sizes and GIF widths follow separate rules:
 * a reduced video gets even sides, a GIF only a width limit.
 */
#include "core/recording/ExportOptions.h"

#include "core/foundation/JsonFields.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kivano {

namespace {

constexpr int kLargestGifFPS = 100;      // a GIF counts time in centiseconds
constexpr int kLargestGifWidth = 65535;  // a GIF's sides are 16-bit
constexpr double kHd720Long = 1280;
constexpr double kHd720Short = 720;
constexpr int kSmallestSide = 16;

// A reduced side: rounded, then even, at least 16.
double evenSide(double side)
{
    const double rounded = std::round(side);
    // 404.6 rounds to 405 and becomes 404. Anything that rounds below 18 gives 16, including 17
    // and 0.
    return rounded < kSmallestSide + 2 ? kSmallestSide : 2 * std::floor(rounded / 2);
}

} // namespace

QString ExportOptions::name(Format format)
{
    return format == Format::gif ? QStringLiteral("gif") : QStringLiteral("mp4");
}

QString ExportOptions::name(VideoSize size)
{
    switch (size) {
    case VideoSize::oneX: return QStringLiteral("oneX");
    case VideoSize::hd720: return QStringLiteral("hd720");
    case VideoSize::original: break;
    }
    return QStringLiteral("original");
}

std::optional<ExportOptions::Format> ExportOptions::formatNamed(const QString& name)
{
    for (Format format : allFormats)
        if (ExportOptions::name(format) == name)
            return format;
    return std::nullopt;
}

std::optional<ExportOptions::VideoSize> ExportOptions::videoSizeNamed(const QString& name)
{
    for (VideoSize size : allVideoSizes)
        if (ExportOptions::name(size) == name)
            return size;
    return std::nullopt;
}

nlohmann::ordered_json ExportOptions::toJson() const
{
    nlohmann::ordered_json json;
    json["format"] = name(format).toStdString();
    json["videoSize"] = name(videoSize).toStdString();
    json["includesAudio"] = includesAudio;
    json["gifFPS"] = gifFPS;
    json["gifWidth"] = gifWidth;
    return json;
}

// All or nothing: a missing or mistyped field, an unknown name or a number out of range gives
// none, so no options are half filled with defaults.
std::optional<ExportOptions> ExportOptions::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto formatName = JsonFields::string(value, "format");
    const auto sizeName = JsonFields::string(value, "videoSize");
    const auto audio = JsonFields::boolean(value, "includesAudio");
    const auto fps = JsonFields::integer(value, "gifFPS");
    const auto width = JsonFields::integer(value, "gifWidth");
    if (!formatName || !sizeName || !audio || !fps || !width)
        return std::nullopt;
    const auto format = formatNamed(*formatName);
    const auto size = videoSizeNamed(*sizeName);
    // The range test runs on the wide integers, before the casts to int below could cut them. A
    // width of 0 is valid because gifMaxWidth reads it as no limit.
    if (!format || !size || *fps < 1 || *fps > kLargestGifFPS || *width < 0 || *width > kLargestGifWidth)
        return std::nullopt;
    return ExportOptions{*format, *size, *audio, int(*fps), int(*width)};
}

QSizeF ExportOptions::videoPixelSize(VideoSize size, QSizeF source, qint64 scale)
{
    double factor = 1;
    switch (size) {
    case VideoSize::original: return source;
    // A scale below 2 counts as 1, which also keeps 0 out of the division. At scale 2, 2880 by
    // 1800 becomes 1440 by 900.
    case VideoSize::oneX: factor = 1.0 / double(scale < 2 ? 1 : scale); break;
    case VideoSize::hd720: {
        // Working with the long and short side treats portrait and landscape alike, and the floor
        // of 1 avoids dividing by zero for an empty source.
        const double longSide = std::max(1.0, std::max(source.width(), source.height()));
        const double shortSide = std::max(1.0, std::min(source.width(), source.height()));
        // The tighter limit wins: 2560 by 1600 gives 0.45 for the short side and 0.5 for the long
        // one, so the result is 1152 by 720.
        factor = std::min(kHd720Short / shortSide, kHd720Long / longSide);
        break;
    }
    }
    // A video is never enlarged. The source then comes back unchanged, without rounding to even
    // sides.
    if (factor >= 1)
        return source;
    return {evenSide(source.width() * factor), evenSide(source.height() * factor)};
}

int ExportOptions::gifMaxWidth(int gifWidth, int sourceWidth, qint64 scale)
{
    if (gifWidth <= 0)
        return sourceWidth;
    // The chosen width is compared with the source's width in points: 3000 pixels at scale 2 are
    // 1500 points, so 640 stays 640 and 2000 becomes 1500. The result is at least 16.
    const qint64 points = sourceWidth / (scale < 2 ? 1 : scale);
    return int(std::max<qint64>(kSmallestSide, std::min<qint64>(gifWidth, points)));
}

} // namespace kivano
