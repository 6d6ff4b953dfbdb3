#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace kivano::OfferPlacement {

struct Screen {
    QRect frame;
    QRect visible;
};

constexpr int kGap = 6;
constexpr int kMargin = 8;
constexpr int kFallbackRight = 12;
constexpr int kFallbackTop = 8;

// Where a panel of `size` hangs from the tray icon at `anchor` (top-left coordinates): centred
// under it, 6 apart, at least 8 inside the visible area of the first screen it meets, the right
// limit winning; above it when the icon sits in the lower half of that screen (a bottom panel).
// Without an anchor or a screen it meets: the top right of `fallback`'s visible area. None
// without any screen.
std::optional<QPoint> origin(const std::optional<QRect>& anchor, const QList<Screen>& screens,
                             const std::optional<Screen>& fallback, QSize size);

} // namespace kivano::OfferPlacement
