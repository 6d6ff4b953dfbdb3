#pragma once

#include <QColor>
#include <QFont>

namespace kivano::Theme {

// The program's accent, an orange: toast symbols, region outlines, switched-on chips, highlights.
inline QColor accent()
{
    return QColor::fromRgbF(1.0f, 107.0f / 255.0f, 53.0f / 255.0f, 1.0f);
}

// The system font at a size in points, where a point is one logical pixel (Qt's logical
// resolution is 96 dots per inch, its point 1/72 inch), so fractional sizes such as 12.5 keep.
inline QFont systemFont(qreal points, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(points * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

} // namespace kivano::Theme
