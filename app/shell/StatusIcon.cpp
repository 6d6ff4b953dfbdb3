/*
 * Draws the tray icon for each state and words its tooltip. icon() calls image() once per size;
 * image() either paints the record mark or takes the stack symbol in black, adds the update dot if
 * one is due, and tints the result as a whole. Black is only a placeholder on the way: the last
 * step keeps the transparency and replaces the colour.
 */
#include "app/shell/StatusIcon.h"

#include "app/services/Symbols.h"
#include "platform/bundle/AppIdentity.h"

#include <QCoreApplication>
#include <QPainter>
#include <cmath>

namespace kivano::StatusIcon {

namespace {

QImage symbol(const QString& name, int pixelSize, const QColor& tint)
{
    // A symbol's box is its point size times 1.2, rounded up: aim just under the pixel size.
    const QPixmap pixmap = Symbols::pixmap(name, (pixelSize - 0.5) / 1.2, tint, 1.0);
    // For 16 pixels the symbol is asked for at 15.5 / 1.2 = 12.92 points; its box of 15.5 rounds
    // up to 16. The premultiplied format is the one the painting steps work on.
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage recordingMark(int pixelSize)
{
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before the disc is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box(0.5, 0.5, pixelSize - 1.0, pixelSize - 1.0);
    painter.setBrush(QColor(255, 59, 48));
    painter.drawEllipse(box);
    painter.setBrush(Qt::white);
    // At 16 pixels the red disc is 15 wide and the inset 4.8 on each side, which leaves a white
    // centre of 5.4.
    const double inset = pixelSize * 0.3;
    painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    return image;
}

} // namespace

QImage withUpdateDot(const QImage& image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At 16 pixels 5.6 rounds to 6, so the dot covers x 10 to 16 and y 0 to 6.
    const double d = std::round(result.width() * 0.35);
    const QRectF dot(result.width() - d, 0, d, d);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Clear erases whatever the shape covers, whatever the brush colour. The ring must be cut
    // before the dot is drawn, or it would erase the dot as well.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.drawEllipse(dot.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawEllipse(dot);
    return result;
}

QImage image(State state, int pixelSize, const QColor& tint)
{
    // Returns before any tinting, so the record mark keeps its red and white.
    if (state == State::recording)
        return recordingMark(pixelSize);
    QImage stack = symbol(QStringLiteral("square.stack.3d.up.fill"), pixelSize, Qt::black);
    if (state == State::updateWaiting)
        stack = withUpdateDot(stack);
    // Like a template image: the whole mark, dot included, takes the tint.
    QPainter painter(&stack);
    // SourceIn paints the tint only where the mark is opaque, so the ring around the dot stays
    // transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(stack.rect(), tint);
    return stack;
}

QIcon icon(State state, const QColor& tint)
{
    QIcon result;
    // Each size is drawn afresh rather than scaled, and QIcon picks the one that fits the tray.
    for (int size : {16, 22, 24, 32, 48, 64})
        result.addPixmap(QPixmap::fromImage(image(state, size, tint)));
    return result;
}

QString toolTip(State state)
{
    const QString product = AppIdentity::productName();
    switch (state) {
    case State::recording:
        return QCoreApplication::translate("StatusIcon", "%1 녹화 중").arg(product);
    case State::updateWaiting:
        return QCoreApplication::translate("StatusIcon", "%1 (업데이트 있음)").arg(product);
    case State::idle:
        break;
    }
    return product;
}

} // namespace kivano::StatusIcon
