/*
 * Draws icons from SVG files in the program's resources, addressed by name, in one tint. An
 * unknown name, or a file the renderer rejects, ends in a null pixmap.
 */
#include "app/services/Symbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace kivano::Symbols {

namespace {

QString pathOf(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

} // namespace

bool exists(const QString& name)
{
    return !name.isEmpty() && QFile::exists(pathOf(name));
}

QSize boxSize(qreal pointSize)
{
    // A symbol's glyph is drawn a little taller than its point size, like a capital with its marks.
    const int side = int(std::ceil(pointSize * 1.2));
    return {side, side};
}

QPixmap pixmap(const QString& name, qreal pointSize, const QColor& tint, qreal devicePixelRatio)
{
    if (!exists(name))
        return {};
    QSvgRenderer renderer(pathOf(name));
    if (!renderer.isValid())
        return {};
    // Rendered at device size and marked with the ratio at the end: 13 points give a box of 16, so
    // 32 pixels at a ratio of 2.
    const QSize pixels = boxSize(pointSize) * devicePixelRatio;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), pixels));
    // SourceIn keeps the alpha of the drawn icon and takes the colour from the tint, so the file's
    // own colours are lost.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace kivano::Symbols
