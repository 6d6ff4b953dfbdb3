#include "core/store/ToastPlacement.h"

#include <algorithm>

namespace kivano::ToastPlacement {

QRect frame(QSize size, const QRect& visible, const std::optional<QRect>& keepOut)
{
    QRect frame(QPoint(visible.x() + (visible.width() - size.width()) / 2, visible.y() + topMargin), size);
    if (!keepOut || !frame.intersects(*keepOut))
        return frame;
    // A region reaching the top leaves no room above it: below it, as far as the screen allows.
    frame.moveTop(std::min(keepOut->bottom() + 1 + topMargin, visible.bottom() + 1 - size.height()));
    return frame;
}

} // namespace kivano::ToastPlacement
