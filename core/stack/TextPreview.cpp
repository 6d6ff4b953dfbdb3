/*
 * Renders the start of a clipboard item's text as a picture. image() sizes the bitmap for the
 * device pixel ratio, shownText() cuts the text to the limit, and draw() fills the panel, breaks
 * the text into lines and paints them clipped. draw() works in logical coordinates, so its insets
 * and font size do not depend on the ratio.
 */
#include "core/stack/TextPreview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace kivano::TextPreview {

namespace {

constexpr qreal kFontPixels = 36;
constexpr qreal kInsetX = 24;
constexpr qreal kInsetY = 28;

QColor grey(qreal white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

QFont previewFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK KR"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(kFontPixels));
    font.setWeight(QFont::Normal);
    return font;
}

// QTextLayout breaks lines only at U+2028; paragraph ends of every convention become one.
QString withLineSeparators(QString text)
{
    // The two-character ending goes first; the loop below would turn it into two breaks and add a
    // blank line.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (const QChar end : {QChar(u'\n'), QChar(u'\r'), QChar(0x85), QChar(QChar::ParagraphSeparator)})
        text.replace(end, QChar::LineSeparator);
    return text;
}

} // namespace

QString shownText(const ClipboardContent& content)
{
    const QString& text = content.value();
    qsizetype end = 0;
    for (int scalars = 0; scalars < maximumScalars && end < text.size(); ++scalars) {
        // A surrogate pair counts as one step and is never cut in half; an unpaired surrogate also
        // counts as one.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

void draw(QPainter& painter, const QRectF& bounds, const QString& text)
{
    painter.fillRect(bounds, grey(0.11));
    const QRectF area = bounds.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    const QFont font = previewFont();

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    QTextLayout layout(withLineSeparators(text), font, painter.device());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // Lines below the area are clipped anyway, so layout stops there.
    layout.beginLayout();
    // Top of the next line. At the standard size the area is 360 - 2 * 28 = 304 high, and a line
    // starting above that is kept even if its lower part is clipped.
    qreal y = 0;
    while (y < area.height()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        // Setting the width fills the line with text, so it must come before the height is read.
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();

    painter.save();
    painter.setClipRect(area);
    painter.setPen(grey(0.94));
    layout.draw(&painter, area.topLeft());
    painter.restore();
}

QImage image(const ClipboardContent& content, qreal devicePixelRatio)
{
    // Ratio 2 gives 1280 x 720 pixels; a fractional ratio is rounded to whole pixels.
    const QSize pixels(int(std::lround(size.width() * devicePixelRatio)),
                       int(std::lround(size.height() * devicePixelRatio)));
    QImage picture(pixels, QImage::Format_RGB32);
    picture.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter, QRectF(QPointF(0, 0), size), shownText(content));
    painter.end();
    return picture;
}

} // namespace kivano::TextPreview
