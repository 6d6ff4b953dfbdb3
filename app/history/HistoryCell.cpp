/*
 * Shows one capture at a time in a widget that the grid reuses for others. configure() stores the
 * item, asks for its picture and hands the texts and badge to the painter, which does the drawing;
 * the picture comes at once from the cache or later through a callback. shownItem_ decides whether
 * such a late picture still belongs here. Hover changes end in updateHover(), which builds and
 * places the toolbar while the pointer is over the box.
 */
#include "app/history/HistoryCell.h"

#include "app/history/HistoryThumbnails.h"
#include "app/services/LocalizationTable.h"
#include "core/history/HistoryCellText.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

namespace kivano {

namespace {

HistoryCellText::Words cellWords()
{
    return {HistoryCell::tr("텍스트"), HistoryCell::tr("링크"), HistoryCell::tr("스택")};
}

RelativeDate::Language shownLanguage()
{
    return LocalizationTable::shown() == QLatin1String("en") ? RelativeDate::Language::english
                                                               : RelativeDate::Language::korean;
}

bool sameRevision(const CaptureItem& a, const CaptureItem& b)
{
    return a.id == b.id && a.revision == b.revision;
}

} // namespace

// The line spacing is rounded up so that no text is cut: 14.4 gives 15 + 142 = 157. kMargin is
// left out, since the grid adds it on each side when it places the widget.
int HistoryCell::cellHeight()
{
    return int(std::ceil(QFontMetricsF(HistoryCellPainter::captionFont()).lineSpacing())) + kTextTop;
}

HistoryCell::HistoryCell(HistoryThumbnails& thumbnails, const HistoryCellActions& actions, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails), toolbar_(new HistoryCellToolbar(actions, this))
{
    setMouseTracking(true);
    toolbar_->hide();
}

QRect HistoryCell::boxRect() const
{
    return QRect(kMargin, kMargin, width() - 2 * kMargin, kBoxHeight);
}

void HistoryCell::configure(const CaptureItem& item)
{
    showThumbnail(item);
    toolbar_->setItem(item);
    // Universal time: the local one would have the C library look at the time zone file again.
    const Date now = Date::fromDateTime(QDateTime::currentDateTimeUtc());
    caption_ = HistoryCellText::caption(item, now, shownLanguage());
    info_ = HistoryCellText::info(item, QLocale(), cellWords());
    setAccessibleName(HistoryCellText::accessibilityLabel(caption_, info_, item.isOnStack, cellWords()));
    painter_.setBadge(item.isMedia() ? HistoryCellText::durationBadge(item) : QString(), devicePixelRatioF());
    painter_.layOutTexts(caption_, info_, width());
    // The toolbar's buttons are stale after setItem(), so a cell configured under the pointer
    // rebuilds them here and not at the next hover change.
    updateHover();
    update();
}

void HistoryCell::showThumbnail(const CaptureItem& item)
{
    // Copied before it is overwritten, for the comparison after the request.
    const std::optional<CaptureItem> previous = shownItem_;
    shownItem_ = item;
    if (auto picture = thumbnails_.cached(item)) {
        setPicture(*picture);
        return;
    }
    // The cell may be deleted before the picture arrives; the pointer is null then.
    QPointer<HistoryCell> self(this);
    thumbnails_.load(item, ThumbnailRequests::high, [self, item](const QImage& image) {
        // A late picture for another capture, or for an older revision, stays out of the cell.
        if (!self || !self->shownItem_ || !sameRevision(*self->shownItem_, item))
            return;
        self->setPicture(image);
    });
    // The same capture refreshed (after an edit, say) keeps its old picture until the new one comes.
    if (!previous || previous->id != item.id)
        setPicture(QImage());
}

void HistoryCell::setPicture(const QImage& image)
{
    painter_.setPicture(image);
    update();
}

void HistoryCell::prepareForReuse()
{
    // Needs the item, so it comes before the reset. An answer that still arrives finds shownItem_
    // empty and is dropped.
    if (shownItem_)
        thumbnails_.deprioritize(*shownItem_);
    shownItem_.reset();
    setPicture(QImage());
    if (hovering_) {
        hovering_ = false;
        updateHover();
    }
    setShowsSelection(false);
}

void HistoryCell::setHovering(bool hovering)
{
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    updateHover();
}

void HistoryCell::setShowsSelection(bool shows)
{
    if (shows == showsSelection_)
        return;
    showsSelection_ = shows;
    update();
}

// The buttons are made before the toolbar shows and fitted after, because the fit measures them.
void HistoryCell::updateHover()
{
    if (hovering_)
        toolbar_->rebuildIfNeeded();
    toolbar_->setVisible(hovering_);
    if (hovering_)
        toolbar_->fitInto(boxRect());
    update();
}

void HistoryCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    painter_.layOutTexts(caption_, info_, width());
    // A hidden toolbar can wait: it is fitted when it next shows.
    if (hovering_)
        toolbar_->fitInto(boxRect());
}

void HistoryCell::mouseMoveEvent(QMouseEvent* event)
{
    setHovering(boxRect().contains(event->position().toPoint()));
    event->ignore(); // the grid follows the press for dragging
}

void HistoryCell::enterEvent(QEnterEvent* event)
{
    // The widget is larger than the box by its margin and text line, so entering it is not yet
    // hovering.
    setHovering(boxRect().contains(event->position().toPoint()));
}

void HistoryCell::leaveEvent(QEvent*)
{
    setHovering(false);
}

void HistoryCell::paintEvent(QPaintEvent*)
{
    painter_.paint(*this);
}

} // namespace kivano
