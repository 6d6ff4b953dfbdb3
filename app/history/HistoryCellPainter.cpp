/*
 * Paints a cell in layers: the plate and box fill, the picture, the scrim while hovering, the
 * border with its stack badge, the duration badge, then the texts. The setters prepare the inputs
 * without asking for a repaint, which is left to the cell. paint() compares the cell's present
 * look with the stored one and fetches new layers only when they differ. Layers are shared between
 * cells through QPixmapCache and texts through a cache of their own, while the scaled picture and
 * the duration badge belong to one painter.
 */
#include "app/history/HistoryCellPainter.h"

#include "app/history/HistoryCell.h"
#include "app/services/LocalizationTable.h"
#include "app/services/Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <cmath>

namespace kivano {

namespace {

constexpr qreal kCornerRadius = 10;

const QFont& badgeFont()
{
    static const QFont font = Theme::systemFont(11, QFont::Bold);
    return font;
}

// The size is in logical units: 40 by 20 at a ratio of 2 makes 80 by 40 pixels that still draw as
// 40 by 20. A new pixmap's contents are undefined, hence the fill.
QPixmap transparentPixmap(QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A pill with white bold text, drawn at the device's resolution.
QPixmap badgePixmap(const QString& text, const QColor& fill, qreal ratio)
{
    const QFontMetrics metrics(badgeFont());
    // Leaves 5 on each side and 2 above and below. A text 30 wide and 14 high makes a pill of 40
    // by 18, whose radius of 9 rounds its ends fully.
    const QSize size(metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
    QPixmap pixmap = transparentPixmap(size, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(), size), size.height() / 2.0, size.height() / 2.0);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(QRect(QPoint(), size), Qt::AlignCenter, text);
    return pixmap;
}

// QRect's right() and bottom() name the last pixel inside, so 1 is added to reach the edge. For a
// box at (5, 5) of 160 by 136 and a badge of 40 by 18, the top right origin is (118, 12) and the
// bottom left one (12, 116).
QRect badgeRect(const QRect& box, QSize size, bool topRight)
{
    const QPoint origin = topRight ? QPoint(box.right() + 1 - 7 - size.width(), box.top() + 7)
                                   : QPoint(box.left() + 7, box.bottom() + 1 - 7 - size.height());
    return QRect(origin, size);
}

// The texts laid out hold the application's fonts, and go with it.
QCache<QString, QStaticText>& laidOutTexts()
{
    // Each text costs 1, so beyond 1024 the least recently used ones are deleted.
    static QCache<QString, QStaticText> made(1024);
    return made;
}

void forgetLaidOutTexts()
{
    laidOutTexts().clear();
}

// A caption-font text laid out once: neighbouring cells mostly share their captions ("3분 전 ·
// Terminal") and size lines, so a cell scrolling in seldom shapes any text.
QStaticText laidOut(const QString& text)
{
    QCache<QString, QStaticText>& made = laidOutTexts();
    if (const QStaticText* found = made.object(text))
        return *found;
    auto* layout = new QStaticText(text);
    // Without this, a caption that looks like markup would be laid out as rich text.
    layout->setTextFormat(Qt::PlainText);
    layout->prepare(QTransform(), HistoryCellPainter::captionFont());
    // insert() gives the layout to the cache, which may delete it later, so callers get a copy;
    // implicit sharing keeps that cheap.
    const QStaticText result = *layout;
    // The cache is empty only before its first text or after the routine has cleared it, so the
    // routine is not registered for every text.
    if (made.isEmpty())
        qAddPostRoutine(forgetLaidOutTexts);
    made.insert(text, layout);
    return result;
}

} // namespace

const QFont& HistoryCellPainter::captionFont()
{
    static const QFont font = Theme::systemFont(12, QFont::Normal);
    return font;
}

// The scaled pixmap is dropped here because drawnPicture() compares only size and ratio, and could
// not tell another picture of the same size.
void HistoryCellPainter::setPicture(const QImage& image)
{
    image_ = image;
    drawn_ = QPixmap();
}

void HistoryCellPainter::setBadge(const QString& badge, qreal ratio)
{
    badgePixmap_ = badge.isEmpty() ? QPixmap() : badgePixmap(badge, QColor(0, 0, 0, 153), ratio);
}

void HistoryCellPainter::layOutTexts(const QString& caption, const QString& info, int width)
{
    // The info line is laid out first, as its width decides the caption's room: a cell 170 wide
    // with an info line of 50 leaves 170 - 10 - 50 - 8 = 102. In a very narrow cell the room stops
    // at 0.
    infoText_ = laidOut(info);
    infoWidth_ = int(std::ceil(infoText_.size().width()));
    const int captionWidth = std::max(width - 2 * HistoryCell::kMargin - infoWidth_ - 8, 0);
    captionText_ = laidOut(caption);
    if (captionText_.size().width() > captionWidth)
        captionText_ = laidOut(QFontMetrics(captionFont()).elidedText(caption, Qt::ElideRight, captionWidth));
}

// The plate's colour stays 0 while unselected, so unselected cells look the same in active and
// inactive windows and share their layers.
HistoryCellPainter::Chrome HistoryCellPainter::chromeOf(const HistoryCell& cell)
{
    Chrome chrome;
    chrome.size = cell.size();
    chrome.ratio = cell.devicePixelRatioF();
    chrome.selected = cell.showsSelection();
    chrome.onStack = cell.shownItem() && cell.shownItem()->isOnStack;
    if (chrome.selected) {
        const bool key = cell.window() && cell.window()->isActiveWindow();
        chrome.plate = cell.palette().color(key ? QPalette::Active : QPalette::Inactive, QPalette::Highlight).rgba();
    }
    QColor border = cell.palette().color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    chrome.border = border.rgba();
    return chrome;
}

// One of the two layers around the picture, shared by every cell of the same look.
QPixmap HistoryCellPainter::chromeLayer(const Chrome& chrome, const QRect& box, bool over)
{
    // The two flags fold into one digit: 0 for neither, 1 for on the stack, 2 for selected, 3 for
    // both. The language belongs to the key because the badge's text is translated; the box does
    // not, as it follows from the cell's width.
    const QString key = QStringLiteral("kivano-history-cell-%1-%2x%3@%4-%5-%6-%7-%8")
                            .arg(over ? QLatin1String("over") : QLatin1String("under"))
                            .arg(chrome.size.width())
                            .arg(chrome.size.height())
                            .arg(chrome.ratio)
                            .arg(int(chrome.selected) * 2 + int(chrome.onStack))
                            .arg(chrome.plate, 8, 16, QLatin1Char('0'))
                            .arg(chrome.border, 8, 16, QLatin1Char('0'))
                            .arg(LocalizationTable::shown());
    QPixmap layer;
    if (QPixmapCache::find(key, &layer))
        return layer;
    layer = transparentPixmap(chrome.size, chrome.ratio);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!over) {
        if (chrome.selected) {
            const QColor base = QColor::fromRgba(chrome.plate);
            QColor fill = base;
            fill.setAlphaF(0.28f);
            painter.setPen(QPen(base, 2));
            painter.setBrush(fill);
            // Pulled in by 1, half the pen's width, so the outline is not cut at the layer's edge.
            painter.drawRoundedRect(QRectF(QPoint(), chrome.size).adjusted(1, 1, -1, -1), 13, 13);
        }
        QPainterPath clip;
        clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
        painter.fillPath(clip, QColor(31, 31, 31));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(chrome.onStack ? QPen(Theme::accent(), 2) : QPen(QColor::fromRgba(chrome.border), 1));
        // A pen is centred on its path, so the half-unit inset puts a border of width 1 just
        // inside the box.
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        if (chrome.onStack) {
            const QPixmap badge = badgePixmap(HistoryCell::tr("스택"), Theme::accent(), chrome.ratio);
            painter.drawPixmap(badgeRect(box, badge.deviceIndependentSize().toSize(), true).topLeft(), badge);
        }
    }
    // The painter has to let go of the layer before the cache shares it. If the cache refuses the
    // layer, the caller still gets it.
    painter.end();
    QPixmapCache::insert(key, layer);
    return layer;
}

// The picture fitted inside the box, scaled once for its size and the screen's resolution.
const QPixmap& HistoryCellPainter::drawnPicture(const QRect& box, qreal ratio, QRect& target)
{
    // With 4 cut off each side, a corner of the picture lies at most 6√2, about 8.5, from the
    // centre of the box's rounded corner, within its radius of 10.
    const QRect inside = box.adjusted(4, 4, -4, -4);
    // A box of 160 by 136 leaves 152 by 128, so a picture of 1600 by 800 is drawn at 152 by 76.
    // Smaller pictures are enlarged the same way.
    const QSize fitted = image_.size().scaled(inside.size(), Qt::KeepAspectRatio);
    if (drawn_.isNull() || drawn_.deviceIndependentSize().toSize() != fitted || drawn_.devicePixelRatio() != ratio) {
        // The fitted size already keeps the proportions; fitting a second time could round to
        // another size.
        drawn_ = QPixmap::fromImage(image_.scaled(fitted * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        drawn_.setDevicePixelRatio(ratio);
    }
    target = QRect(QPoint(), fitted);
    target.moveCenter(inside.center());
    return drawn_;
}

void HistoryCellPainter::paintScrim(QPainter& painter, const QRect& box, int toolbarHeight)
{
    // A toolbar 24 high gets a scrim of 48. As the toolbar ends 8 above the foot, 16 of fade
    // remain above it.
    const int scrimHeight = toolbarHeight + 24;
    const QRect scrim(box.left(), box.bottom() + 1 - scrimHeight, box.width(), scrimHeight);
    QLinearGradient gradient(scrim.topLeft(), scrim.bottomLeft());
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, 153));
    QPainterPath clip;
    clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
    // Without the restore, the clip would also cut the texts drawn later below the box.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(clip);
    painter.fillRect(scrim, gradient);
    painter.restore();
}

void HistoryCellPainter::paint(HistoryCell& cell)
{
    const QRect box = cell.boxRect();
    const Chrome chrome = chromeOf(cell);
    // The painter keeps its own copies of the layers, so their eviction from QPixmapCache does not
    // make this cell draw them again.
    if (chrome != chrome_ || under_.isNull()) {
        chrome_ = chrome;
        under_ = chromeLayer(chrome, box, false);
        over_ = chromeLayer(chrome, box, true);
    }
    QPainter painter(&cell);
    painter.drawPixmap(0, 0, under_);
    // Inset from the box by more than its corners reach, the picture needs no clipping.
    if (!image_.isNull()) {
        QRect target;
        const QPixmap& picture = drawnPicture(box, cell.devicePixelRatioF(), target);
        painter.drawPixmap(target.topLeft(), picture);
    }
    // Drawn before the upper layer, so the border and the stack badge are not darkened.
    if (cell.hovering())
        paintScrim(painter, box, cell.toolbar()->sizeHint().height());
    painter.drawPixmap(0, 0, over_);
    // The duration badge sits at the foot of the box, where the toolbar appears, and gives way to
    // it.
    if (!badgePixmap_.isNull() && !cell.hovering())
        painter.drawPixmap(badgeRect(box, badgePixmap_.deviceIndependentSize().toSize(), false).topLeft(), badgePixmap_);

    QColor secondary = cell.palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    painter.setPen(secondary);
    painter.setFont(captionFont());
    // kTextTop counts from the box's top, which lies kMargin down the widget: 142 + 5 = 147, 6
    // below the box's foot at 141.
    const int top = HistoryCell::kTextTop + HistoryCell::kMargin;
    painter.drawStaticText(cell.width() - HistoryCell::kMargin - infoWidth_, top, infoText_);
    painter.drawStaticText(HistoryCell::kMargin, top, captionText_);
}

} // namespace kivano
