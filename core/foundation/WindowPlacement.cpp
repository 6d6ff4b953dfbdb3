#include "core/foundation/WindowPlacement.h"

#include <cmath>

namespace kivano {

QRect WindowPlacement::onVisibleFrame(const QRect& frame, const QRect& visible)
{
    if (visible.contains(frame))
        return frame;
    const int width = std::min(frame.width(), visible.width());
    const int height = std::min(frame.height(), visible.height());
    const double midX = visible.x() + visible.width() / 2.0;
    const double midY = visible.y() + visible.height() / 2.0;
    return QRect(int(std::lround(midX - width / 2.0)), int(std::lround(midY - height / 2.0)), width, height);
}

} // namespace kivano
