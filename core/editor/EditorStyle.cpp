/*
 * Turns loosely typed stored settings into a usable editor style, and sizes the editor window
 * around a picture. Both are stateless: every stored value ends as a valid field, whatever was
 * found.
 */
#include "core/editor/EditorStyle.h"

#include "core/capture/BackgroundRenderer.h"
#include "core/foundation/RGBAColor.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kivano {

namespace {

std::optional<qint64> integer(const std::optional<nlohmann::json>& value)
{
    // Floats are refused even when whole, so 2.0 counts as unreadable here.
    if (!value || !value->is_number_integer())
        return std::nullopt;
    // Values past INT64_MAX saturate instead of wrapping negative, so a huge colour index clamps
    // to the last swatch, not the first.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() > std::uint64_t(INT64_MAX) ? INT64_MAX : qint64(value->get<std::uint64_t>());
    return value->get<qint64>();
}

} // namespace

EditorStyle EditorStyle::fromStored(const std::optional<nlohmann::json>& tool, const std::optional<nlohmann::json>& color,
                                    const std::optional<nlohmann::json>& size)
{
    EditorStyle style;
    if (tool && tool->is_string())
        style.tool = AnnotationTools::fromRawValue(QString::fromStdString(tool->get<std::string>())).value_or(AnnotationTool::arrow);
    const qint64 last = RGBAColor::palette().size() - 1;
    style.colorIndex = int(std::clamp<qint64>(integer(color).value_or(0), 0, last));
    const auto sizeValue = integer(size);
    // Out-of-range sizes become medium rather than the nearest size, unlike the colour index,
    // where 99 gives 6.
    style.size = sizeValue && *sizeValue >= 0 && *sizeValue <= 2 ? StrokeSize(*sizeValue) : StrokeSize::medium;
    return style;
}

QSize EditorStyle::contentSize(QSize pixelSize, double imageScale, const CaptureBackground& background, QSizeF visibleFrame)
{
    const double padding = background.kind == CaptureBackground::Kind::none
                               ? 0
                               : 2.0 * BackgroundRenderer::pad(pixelSize, background.padding, imageScale);
    // Pixels become points before the margins are added: 1600 pixels at scale 2 without background
    // give 848.
    const double width = std::max(820.0, (pixelSize.width() + padding) / imageScale + 48);
    const double height = std::max(520.0, (pixelSize.height() + padding) / imageScale + 100);
    // The screen cap comes last and beats the minimum: an 800 x 600 frame gives at most 680 x 510.
    return QSize(int(std::min(width, 0.85 * visibleFrame.width())), int(std::min(height, 0.85 * visibleFrame.height())));
}

} // namespace kivano
