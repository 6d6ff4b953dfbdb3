#pragma once

#include "core/editor/AnnotationTool.h"

#include <QSize>
#include <QSizeF>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano {

struct CaptureBackground;

// The editor's remembered style ("editor.tool", "editor.color", "editor.size") and its window size.
struct EditorStyle {
    AnnotationTool tool = AnnotationTool::arrow;
    int colorIndex = 0;
    StrokeSize size = StrokeSize::medium;

    // Stored values as found; anything unreadable falls back to arrow, the first colour, medium.
    static EditorStyle fromStored(const std::optional<nlohmann::json>& tool, const std::optional<nlohmann::json>& color,
                                  const std::optional<nlohmann::json>& size);

    // The window's content size for an image of that pixel size: the picture with its padding
    // and the margins, at least 820 x 520, at most 0.85 of the visible frame per axis.
    static QSize contentSize(QSize pixelSize, double imageScale, const CaptureBackground& background,
                             QSizeF visibleFrame);
};

} // namespace kivano
