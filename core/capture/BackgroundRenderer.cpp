/*
 * Paints a capture background and sets a finished image on it. compose works in whole output
 * pixels: it sizes the padded canvas, has drawBackground fill it, then either draws the image as
 * it is or adds a shadow and rounded corners first. pad, cornerRadius and shadowBlur supply its
 * numbers, which grow with the scale so that the result looks alike on dense and ordinary
 * displays.
 */
#include "core/capture/BackgroundRenderer.h"

#include "core/foundation/ScreenCoordinates.h"
#include "core/capture/SoftShadow.h"

#include <QColorSpace>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kivano {

namespace {

// The "오션" gradient stands in for a wallpaper that is not there.
constexpr int oceanPreset = 1;

QColor colorOf(quint32 rgb)
{
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

void drawGradient(QPainter& painter, const QRectF& rect, const CaptureBackground::Gradient& preset)
{
    // 45° in a top-left, y-down system: constant along lines perpendicular to (1, 1), with the
    // first colour at the top-left corner and the last at the bottom-right one.
    const double span = (rect.width() + rect.height()) / 2;
    // For a 300×100 rectangle the span is 200; the bottom-right corner (300, 100) projects onto
    // (200, 200) along the diagonal, exactly where the last colour sits.
    QLinearGradient gradient(rect.topLeft(), rect.topLeft() + QPointF(span, span));
    gradient.setColorAt(0, colorOf(preset.from));
    gradient.setColorAt(1, colorOf(preset.to));
    painter.fillRect(rect, gradient);
}

void drawWallpaper(QPainter& painter, const QRectF& rect, const QImage& wallpaper)
{
    // The larger ratio covers the rectangle without gaps. A 1600×1000 wallpaper in 1000×500 gives
    // 0.625 and 0.5; at 0.625 it is drawn 1000×625, and the clip cuts 62.5 from the top and from
    // the bottom.
    const double factor = std::max(rect.width() / wallpaper.width(), rect.height() / wallpaper.height());
    const QSizeF drawn(wallpaper.width() * factor, wallpaper.height() * factor);
    QRectF target(QPointF(), drawn);
    target.moveCenter(rect.center());
    painter.save();
    // Intersecting keeps a clip the caller has already set on the painter.
    painter.setClipRect(rect, Qt::IntersectClip);
    // Source mode replaces what lies below, so a wallpaper with alpha is not blended with earlier
    // content.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, factor != 1);
    painter.drawImage(target, wallpaper, QRectF(wallpaper.rect()));
    painter.restore();
}

QImage atOnePixelPerPixel(QImage image)
{
    // With a ratio of 2, QPainter would draw the image at half its pixel size. The parameter is a
    // copy, so the caller's image keeps its ratio.
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace

void BackgroundRenderer::drawBackground(QPainter& painter, const QRectF& rect, const CaptureBackground& style,
                                        const QImage& wallpaper)
{
    switch (style.kind) {
    case CaptureBackground::Kind::none:
        return;
    case CaptureBackground::Kind::wallpaper:
        if (wallpaper.isNull() || wallpaper.width() <= 0 || wallpaper.height() <= 0)
            drawGradient(painter, rect, CaptureBackground::gradients()[oceanPreset]);
        else
            drawWallpaper(painter, rect, wallpaper);
        return;
    case CaptureBackground::Kind::gradient:
        drawGradient(painter, rect, CaptureBackground::gradients()[style.clampedPreset()]);
        return;
    case CaptureBackground::Kind::solid:
        painter.fillRect(rect, colorOf(CaptureBackground::solids()[style.clampedPreset()].color));
        return;
    }
}

bool BackgroundRenderer::hasTransparentCorners(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        // One opaque corner settles it: alpha 8 still counts as transparent, 9 does not.
        if (qAlpha(image.pixel(corner)) > transparentAlpha)
            return false;
    }
    return true;
}

int BackgroundRenderer::pad(QSize imageSize, int padding, double scale)
{
    // The index is clamped because a stored padding may lie outside the table. At scale 2 with
    // normal padding, a 1000×600 image gets max(90, 40) = 90 pixels, and a 300×200 one max(27, 40)
    // = 40.
    const double factor = paddingFactors[std::clamp(padding, 0, 2)];
    return ScreenCoordinates::roundHalfAway(
        std::max(factor * std::max(imageSize.width(), imageSize.height()), 20 * scale));
}

double BackgroundRenderer::cornerRadius(QSize imageSize, double scale)
{
    // The sixth keeps small images from becoming pills: at scale 2 a 90×60 image gets a radius of
    // 10, a 1000×600 one the full 24.
    return std::min(std::min(imageSize.width(), imageSize.height()) / 6.0, 12 * scale);
}

double BackgroundRenderer::shadowBlur(double scale)
{
    return 22 * scale;
}

std::optional<QImage> BackgroundRenderer::compose(const QImage& input, const CaptureBackground& style, double scale,
                                                  const QImage& wallpaper)
{
    // The input goes back untouched, device pixel ratio included.
    if (style.kind == CaptureBackground::Kind::none)
        return input;
    const QImage image = atOnePixelPerPixel(input);
    const int padding = pad(image.size(), style.padding, scale);
    QImage output(image.width() + 2 * padding, image.height() + 2 * padding, QImage::Format_ARGB32_Premultiplied);
    if (output.isNull())
        return std::nullopt;
    output.setColorSpace(QColorSpace::SRgb);
    output.fill(Qt::transparent);
    QPainter painter(&output);
    painter.setRenderHint(QPainter::Antialiasing);
    drawBackground(painter, output.rect(), style, wallpaper);
    const QRect imageRect(padding, padding, image.width(), image.height());
    // Such an image brings its own shape, so a second rounding and shadow would show around it.
    if (hasTransparentCorners(image)) {
        painter.drawImage(imageRect.topLeft(), image);
    } else {
        QPainterPath rounded;
        const double radius = cornerRadius(image.size(), scale);
        rounded.addRoundedRect(QRectF(imageRect), radius, radius);
        // Only coverage matters for the shadow, so the shape is an alpha mask in the image's own
        // coordinates; the path is moved back by the padding for that.
        QImage shape(image.size(), QImage::Format_Alpha8);
        shape.fill(0);
        {
            // The inner scope ends this painter before the mask is read.
            QPainter shapePainter(&shape);
            shapePainter.setRenderHint(QPainter::Antialiasing);
            shapePainter.fillPath(rounded.translated(-imageRect.topLeft()), Qt::black);
        }
        const double blur = shadowBlur(scale);
        const QImage shadow = SoftShadow::of(shape, blur, QColor(0, 0, 0, qRound(255 * shadowOpacity)));
        const int reach = SoftShadow::reach(blur);
        // The shadow spreads beyond the shape by the reach, so it starts that far left of and
        // above the image.
        painter.drawImage(imageRect.topLeft() - QPoint(reach, reach), shadow);
        // An opaque base keeps the background and shadow from showing through partly transparent
        // pixels of the image.
        painter.fillPath(rounded, Qt::black);
        painter.setClipPath(rounded);
        painter.drawImage(imageRect.topLeft(), image);
    }
    // Painting must be finished before the image under the painter is altered and returned.
    painter.end();
    // Restores the input's ratio, so the result is shown at the same logical scale.
    output.setDevicePixelRatio(input.devicePixelRatio());
    return output;
}

} // namespace kivano
