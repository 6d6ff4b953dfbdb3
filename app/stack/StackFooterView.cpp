/*
 * Draws the footer strip and turns mouse input on it into one of two actions. A press that stays
 * within the threshold opens the history on release; one that moves further drags the stack's
 * captures out as files under a picture of the pile. mouseDown_ marks a press in progress and
 * draggedIDs_ a running drag, and the two together keep a drag from also counting as a click. The
 * controller reads isDragging() and waits for dragFinished() before it deletes a footer in use.
 */
#include "app/stack/StackFooterView.h"

#include "app/stack/ImageDropTarget.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/OverlayButton.h"
#include "app/services/Theme.h"
#include "core/stack/DragPile.h"
#include "core/stack/StackLayout.h"
#include "platform/pasteboard/DragSource.h"

#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <cmath>

namespace kivano {

namespace {

// The distance must exceed this: a move of (3, 3) is about 4.24 and starts a drag, (4, 0) is
// exactly 4 and doesn't.
constexpr double kDragThreshold = 4;

} // namespace

StackFooterView::StackFooterView(CaptureStore& store, ItemActions& actions, std::function<void()> showHistory,
                                 QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , actions_(actions)
    , showHistory_(std::move(showHistory))
{
    setToolTip(tr("끌어서 스택의 캡처를 한 번에 놓기"));
    label_ = new QLabel(this);
    label_->setObjectName("label");
    label_->setFont(Theme::systemFont(11, QFont::DemiBold));
    label_->setStyleSheet("color: white;");
    label_->setTextFormat(Qt::PlainText);
    historyButton_ = new OverlayButton(tr("기록"), {}, OverlayButton::Style::footer, tr("기록 열기"), this);
    historyButton_->setObjectName("historyButton");
    historyButton_->onClick = [this] { showHistory_(); };
    closeAllButton_ = new OverlayButton(tr("모두 닫기"), {}, OverlayButton::Style::footer,
                                        tr("스택의 캡처를 모두 닫기 (기록에는 남음)"), this);
    closeAllButton_->setObjectName("closeAllButton");
    closeAllButton_->onClick = [this] { store_.closeAll(); };
    new ImageDropTarget(this, actions_, store_, [this](bool over) {
        isDropTarget_ = over;
        QWidget::update();
    });
}

// Keeps the full text and lets layoutChildren() shorten it, so a wider footer can show more of it
// again without another call.
void StackFooterView::update(int total, int hidden)
{
    labelText_ = StackLayout::footerLabel(total, hidden);
    layoutChildren();
}

void StackFooterView::paintEvent(QPaintEvent*)
{
    // The heads-up material: translucent where a compositor blends it, opaque otherwise.
    const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(translucent ? QColor(24, 24, 26, 215) : QColor(32, 32, 34));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    if (isDropTarget_) {
        constexpr qreal width = 4;
        painter.setPen(QPen(Theme::accent(), width));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so an inset of half its width, 2, keeps the ring inside
        // the widget. The radius shrinks by the same 2, from 14 to 12, and the ring's outer edge
        // follows the background's corner.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
    }
}

void StackFooterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Works from the right edge leftwards, as each position depends on the one before. At width 224
// with buttons 60 and 40 wide, closing sits at 160, history at 116, and the label runs from 10 for
// 102, ending 4 before the button. With no room left the label's width is 0, never negative.
void StackFooterView::layoutChildren()
{
    const int middle = height() / 2;
    const QSize closeSize = closeAllButton_->preferredSize();
    closeAllButton_->setGeometry(QRect(QPoint(width() - 4 - closeSize.width(), middle - closeSize.height() / 2), closeSize));
    const QSize historySize = historyButton_->preferredSize();
    historyButton_->setGeometry(
        QRect(QPoint(closeAllButton_->x() - 4 - historySize.width(), middle - historySize.height() / 2), historySize));
    const int labelWidth = std::max(0, historyButton_->x() - 14);
    label_->setGeometry(10, middle - 8, labelWidth, 16);
    label_->setText(label_->fontMetrics().elidedText(labelText_, Qt::ElideRight, labelWidth));
}

void StackFooterView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown_ = event->globalPosition().toPoint();
}

void StackFooterView::mouseMoveEvent(QMouseEvent* event)
{
    // The drag runs a nested event loop, and moves delivered there must not start a second one.
    if (!mouseDown_ || !draggedIDs_.isEmpty())
        return;
    const QPointF moved = event->globalPosition() - QPointF(*mouseDown_);
    // Keep this call last: the footer may be gone when dragAll() returns.
    if (std::hypot(moved.x(), moved.y()) > kDragThreshold)
        dragAll(event->position().toPoint());
}

void StackFooterView::mouseReleaseEvent(QMouseEvent*)
{
    // Read before the reset. On an empty stack dragAll() collects no ids, so even a longer move
    // ends as a click.
    const bool click = mouseDown_ && draggedIDs_.isEmpty();
    mouseDown_.reset();
    if (click)
        showHistory_();
}

// Expects frames and images in the same order, newest first. `bounds` receives the area they
// cover, rounded outwards to whole pixels, which the caller needs to place the pointer on the
// picture.
QPixmap StackFooterView::pileImage(const QList<QRectF>& frames, const QList<QImage>& images, QRect* bounds) const
{
    QRectF united;
    for (const QRectF& frame : frames)
        united = united.united(frame);
    *bounds = united.toAlignedRect();
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels for sharpness: bounds of 100 by 80 at ratio 2 give 200 by 160, still
    // painted in the frames' units.
    QPixmap pile(bounds->size() * ratio);
    pile.setDevicePixelRatio(ratio);
    pile.fill(Qt::transparent);
    QPainter painter(&pile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The newest lies on top of the pile: paint from the oldest.
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        const QRectF target = frames[i].translated(-bounds->topLeft());
        // A capture without a thumbnail still takes its place in the pile, as a grey card.
        if (images[i].isNull())
            painter.fillRect(target, QColor(60, 60, 62));
        else
            painter.drawImage(target, images[i]);
    }
    return pile;
}

void StackFooterView::dragAll(const QPoint& pointer)
{
    const QList<CaptureItem> items = store_.stackItems();
    if (items.isEmpty())
        return;
    QList<QUrl> urls;
    QList<QSize> sizes;
    QList<QImage> images;
    // Walks from the newest back, the order the pile needs; prepending the ids restores the
    // store's order for close().
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        draggedIDs_.prepend(it->id);
        urls.append(QUrl::fromLocalFile(store_.files().fileURL(*it)));
        sizes.append(QSize(int(it->pixelWidth), int(it->pixelHeight)));
        images.append(store_.thumbnail(*it).value_or(QImage()));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    QRect bounds;
    const QPixmap pile = pileImage(DragPile::footerFrames(sizes, pointer), images, &bounds);

    const QPointer<StackFooterView> self(this);
    // The hot spot is the pointer relative to the pile's corner: with the pointer at (30, 10) and
    // bounds starting at (-20, -60) it is (50, 70).
    const Qt::DropAction action = DragSource::exec(this, data, pile, pointer - bounds.topLeft());
    if (!self)
        return;
    // Emptied before close(), so whatever reacts to it already sees isDragging() false. Only the
    // captures gathered at the start are closed; one that arrived during the drag stays. A
    // cancelled drag closes nothing.
    const QList<QUuid> dragged = std::exchange(draggedIDs_, {});
    mouseDown_.reset();
    if (action != Qt::IgnoreAction && actions_.closesAfterUse(true))
        store_.close(dragged);
    emit dragFinished();
}

} // namespace kivano
