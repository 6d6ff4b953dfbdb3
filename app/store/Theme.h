#pragma once

#include <QColor>

namespace kivano::Theme {

// The program's accent, an orange: toast symbols, region outlines, switched-on chips, highlights.
inline QColor accent()
{
    return QColor::fromRgbF(1.0f, 107.0f / 255.0f, 53.0f / 255.0f, 1.0f);
}

} // namespace kivano::Theme
