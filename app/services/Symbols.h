#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kivano::Symbols {

// The program's own icon set: SVG files in :/icons named after the symbol names the program uses
// ("checkmark.circle.fill"), drawn in one colour and tinted when rendered.
bool exists(const QString& name);

// The square a symbol of `pointSize` occupies, in points.
QSize boxSize(qreal pointSize);

// The symbol tinted with `tint` at the given pixel ratio; a null pixmap for an unknown name.
QPixmap pixmap(const QString& name, qreal pointSize, const QColor& tint, qreal devicePixelRatio);

} // namespace kivano::Symbols
