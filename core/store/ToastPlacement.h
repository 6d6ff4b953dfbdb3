#pragma once

#include <QRect>
#include <optional>

namespace kivano::ToastPlacement {

constexpr int topMargin = 18;

// The toast's frame on a screen's visible area (Qt coordinates, y growing downwards): centred
// 18 points below the top; when that meets `keepOut` (a region being photographed), 18 points
// below it, or lower down as far as the visible area reaches.
QRect frame(QSize size, const QRect& visible, const std::optional<QRect>& keepOut);

} // namespace kivano::ToastPlacement
