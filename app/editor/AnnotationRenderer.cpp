/*
 * Paints marks over a capture, either into a new image through render or into a painter the caller
 * supplies through draw. The constructor converts the capture once into base_; render copies those
 * pixels and then takes the same draw path as a live caller. For each mark, draw saves the painter
 * state, picks one helper by stroke or kind, and restores the state. Arrows, shapes, pen strokes
 * and counter discs go through MarkPainting::withShadow, which runs their drawing code more than
 * once. Pixelation reads base_ and the tile cache, so it is a member while the other helpers are
 * free functions.
 */
#include "app/editor/AnnotationRenderer.h"

#include "app/editor/MarkPainting.h"
#include "core/editor/MarkShapes.h"
#include "core/editor/StrokeGeometry.h"
#include "platform/imageio/LargeMemory.h"

#include <QColorSpace>
#include <QPainter>
#include <QPainterPath>
#include <cstring>

namespace kivano {

namespace {

QImage premultiplied(const QImage& image)
{
    QImage base = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // An untagged capture is taken as sRGB, so base_ has a valid colour space for render to pass
    // on.
    if (!base.colorSpace().isValid())
        base.setColorSpace(QColorSpace::SRgb);
    return base;
}

QPainterPath strokePath(const QList<QPointF>& points)
{
    QPainterPath path;
    // The last branch uses std::get, which throws for any alternative other than Quad, so a new
    // element type needs its own branch here.
    for (const auto& element : StrokeGeometry::smoothedPath(points)) {
        if (const auto* move = std::get_if<StrokeGeometry::Move>(&element))
            path.moveTo(move->point);
        else if (const auto* line = std::get_if<StrokeGeometry::Line>(&element))
            path.lineTo(line->point);
        else
            path.quadTo(std::get<StrokeGeometry::Quad>(element).control, std::get<StrokeGeometry::Quad>(element).to);
    }
    return path;
}

// Text and counter digits: filled glyphs with an outline of 2.5% of the font size.
void drawOutlinedText(QPainter& painter, const QString& text, double pixelSize, QPointF topLeft, const QColor& fill,
                      const QColor& outline)
{
    // textPath puts the top left of the line box at the origin, not the baseline, so a plain
    // translation places the text.
    const QPainterPath glyphs = MarkPainting::textPath(text, pixelSize).translated(topLeft);
    painter.fillPath(glyphs, fill);
    // The pen is centred on the glyph edge and drawn after the fill, so half of it covers the
    // glyph. At 40 pixels the outline is 1 pixel wide, half inside and half outside.
    painter.strokePath(glyphs, MarkPainting::pen(outline, 0.025 * pixelSize, Qt::FlatCap, Qt::MiterJoin));
}

void drawArrow(QPainter& painter, const Annotation& mark)
{
    const auto arrow = MarkShapes::arrow(mark);
    if (!arrow)
        return;
    const QColor color = MarkPainting::color(mark.color);
    const QPolygonF head{arrow->tip, arrow->baseLeft, arrow->baseRight};
    // The end may lie left of or above the start, so the rectangle is normalized before the head
    // is joined to it.
    const QRectF bounds = QRectF(mark.start, mark.end).normalized() | head.boundingRect();
    // withShadow may call this once for the shadow layer and then for the real painter, so the
    // lambda must draw through p and never through the outer painter.
    MarkPainting::withShadow(painter, bounds, MarkShapes::shadowRadius(mark.lineWidth), [&](QPainter& p) {
        p.setPen(MarkPainting::pen(color, mark.lineWidth, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(arrow->shaftStart, arrow->shaftEnd);
        p.setPen(MarkPainting::pen(color, arrow->outlineWidth, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPolygon(head);
    });
}

void drawShape(QPainter& painter, const Annotation& mark)
{
    const QColor color = MarkPainting::color(mark.color);
    // The width is bounded here because it also serves as the shadow margin and the corner radius,
    // not just as the pen width. With a width of 4, a 100 x 50 rectangle gets shadow bounds of 108
    // x 58.
    const double lw = MarkPainting::boundedLength(mark.lineWidth);
    const QRectF rect = mark.rect();
    MarkPainting::withShadow(painter, rect.adjusted(-lw, -lw, lw, lw), MarkShapes::shadowRadius(lw), [&](QPainter& p) {
        p.setPen(MarkPainting::pen(color, lw, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        if (mark.kind == Annotation::Kind::ellipse)
            p.drawEllipse(rect);
        else
            p.drawRoundedRect(rect, lw, lw);
    });
}

void drawText(QPainter& painter, const Annotation& mark)
{
    if (!mark.text || mark.text->isEmpty())
        return;
    // The outline contrasts with the fill: black around a light colour, white around any other.
    drawOutlinedText(painter, *mark.text, MarkShapes::fontSize(mark), mark.start, MarkPainting::color(mark.color),
                     mark.color.isLight() ? Qt::black : Qt::white);
}

void drawHighlightBox(QPainter& painter, const Annotation& mark)
{
    painter.setPen(Qt::NoPen);
    // The fixed highlighter alpha replaces the alpha stored in the mark's colour.
    painter.setBrush(MarkPainting::color(mark.color, MarkShapes::highlighterAlpha));
    painter.drawRoundedRect(mark.rect(), MarkShapes::highlightCornerRadius, MarkShapes::highlightCornerRadius);
}

void drawStroke(QPainter& painter, const Annotation& mark)
{
    const QPainterPath path = strokePath(mark.pointList());
    if (path.isEmpty())
        return;
    const bool highlighter = mark.kind == Annotation::Kind::highlight;
    // nullopt keeps the mark's own alpha for a pen stroke; a highlighter stroke takes the fixed
    // one.
    const QColor color = MarkPainting::color(mark.color, highlighter ? std::optional(MarkShapes::highlighterAlpha) : std::nullopt);
    const QPen pen = MarkPainting::pen(color, mark.paintedWidth(), Qt::RoundCap, Qt::RoundJoin);
    const auto stroke = [&](QPainter& p) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The whole path is stroked in one call, so a translucent stroke that crosses itself does
        // not get darker at the crossing.
        p.drawPath(path);
    };
    if (highlighter) {
        stroke(painter);
        return;
    }
    // The path's bounds follow its centre line, so they grow by half the pen: 3 on each side for a
    // width of 6.
    const double half = pen.widthF() / 2;
    MarkPainting::withShadow(painter, path.boundingRect().adjusted(-half, -half, half, half),
                             MarkShapes::shadowRadius(mark.lineWidth), stroke);
}

void drawCounter(QPainter& painter, const Annotation& mark)
{
    const auto counter = MarkShapes::counter(mark);
    const double r = MarkPainting::boundedLength(counter.radius);
    const QRectF disc(counter.centre.x() - r, counter.centre.y() - r, 2 * r, 2 * r);
    MarkPainting::withShadow(painter, disc, MarkShapes::shadowRadius(mark.lineWidth), [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(MarkPainting::color(mark.color));
        p.drawEllipse(disc);
    });
    // The ring is drawn outside withShadow and after the disc, so it lies on top and adds nothing
    // to the shadow.
    painter.setPen(MarkPainting::pen(QColor::fromRgbF(1, 1, 1, 0.9f), counter.ringWidth, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
    const QColor digits = counter.darkDigits ? Qt::black : Qt::white;
    const QSizeF size = MarkPainting::textSize(counter.digits, counter.fontSize);
    // textSize and textPath measure with the same font, which keeps the digits centred. Digits
    // measuring 20 x 30 around (100, 100) start at (90, 85).
    const QPointF topLeft = counter.centre - QPointF(size.width() / 2, size.height() / 2);
    painter.fillPath(MarkPainting::textPath(counter.digits, counter.fontSize).translated(topLeft), digits);
}

} // namespace

AnnotationRenderer::AnnotationRenderer(const QImage& base)
    : base_(premultiplied(base))
{
}

std::optional<QImage> AnnotationRenderer::render(const QList<Annotation>& marks)
{
    // A plain copy of the pixels, into memory that a whole capture does not fault in page by page.
    QImage image = largeImage(base_.size(), base_.format());
    // A null image means the memory could not be had; the caller gets nullopt and nothing is
    // drawn.
    if (image.isNull())
        return std::nullopt;
    // The two images may pad their rows differently, so each row is copied separately and limited
    // to the shorter stride.
    for (int y = 0; y < base_.height(); ++y)
        std::memcpy(image.scanLine(y), base_.constScanLine(y), size_t(std::min(image.bytesPerLine(), base_.bytesPerLine())));
    // memcpy moves only pixels, so the colour space has to be set separately.
    image.setColorSpace(base_.colorSpace());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, marks);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

void AnnotationRenderer::draw(QPainter& painter, const QList<Annotation>& marks)
{
    for (const Annotation& mark : marks)
        draw(painter, mark);
}

void AnnotationRenderer::draw(QPainter& painter, const Annotation& mark)
{
    // Helpers change pens, brushes and render hints freely; save and restore keep those changes
    // from reaching the next mark or the caller.
    painter.save();
    // This test comes before the switch because a highlight can be either a stroke or a box; only
    // one that is not a stroke reaches drawHighlightBox. A pen mark that is not a stroke draws
    // nothing.
    if (mark.isStroke()) {
        drawStroke(painter, mark);
    } else {
        switch (mark.kind) {
        case Annotation::Kind::arrow:
            drawArrow(painter, mark);
            break;
        case Annotation::Kind::rectangle:
        case Annotation::Kind::ellipse:
            drawShape(painter, mark);
            break;
        case Annotation::Kind::text:
            drawText(painter, mark);
            break;
        case Annotation::Kind::highlight:
            drawHighlightBox(painter, mark);
            break;
        case Annotation::Kind::pixelate:
            drawPixelate(painter, mark);
            break;
        case Annotation::Kind::counter:
            drawCounter(painter, mark);
            break;
        case Annotation::Kind::pen:
            break;
        }
    }
    painter.restore();
}

void AnnotationRenderer::drawPixelate(QPainter& painter, const Annotation& mark)
{
    const auto area = Pixelation::integralArea(mark.rect(), base_.size());
    if (!area)
        return;
    // The key depends on the area alone, which is enough because base_ keeps its pixels after
    // construction. The tile is averaged from base_, so marks drawn earlier do not show up in it.
    const QString key = Pixelation::tileKey(*area);
    QImage tile = pixelCache_.find(key).value_or(QImage());
    // A null tile counts as a miss. A tile that fails to build is not stored, so the next draw
    // tries again.
    if (tile.isNull()) {
        tile = Pixelation::averagedTile(base_, *area);
        if (tile.isNull())
            return;
        pixelCache_.store(key, tile);
    }
    // Without smoothing, a tile that is scaled keeps hard block edges instead of blending them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(*area), tile);
}

QSizeF AnnotationRenderer::textSize(const Annotation& mark)
{
    // A mark without text measures as an empty string: no width, but still one line high.
    return MarkPainting::textSize(mark.text.value_or(QString()), MarkShapes::fontSize(mark));
}

} // namespace kivano
