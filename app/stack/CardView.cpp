/*
 * Shows one capture of the stack as a card with its thumbnail, a badge, and an overlay of buttons
 * that fades in under a moving pointer. The card keeps only the item's id and asks the store for
 * the item when it needs it, so each use has to cope with an item that is gone. Mouse events run
 * through three pieces of state: mouseDown_ holds a pending left press, isDragging_ marks a
 * running drag and isHovering_ says the overlay is wanted. A press ends either as a click reported
 * through the hooks or, past a small distance, as a drag that may close the item. Changes of
 * content and size both end in layoutChildren(), which places every child by hand.
 */
#include "app/stack/CardView.h"

#include "app/stack/ImageDropTarget.h"
#include "app/stack/ItemActions.h"
#include "app/widgets/AspectImageView.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/OverlayButton.h"
#include "app/services/Theme.h"
#include "core/stack/DragPile.h"
#include "platform/pasteboard/DragSource.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <cmath>

namespace kivano {

namespace {

constexpr int kCornerRadius = 12;
constexpr int kFadeMs = 140;
constexpr double kDragThreshold = 4;

// The card's outline, drawn above everything else on the card and never taking a click.
class CardBorder : public QWidget {
public:
    explicit CardBorder(CardView* card)
        : QWidget(card), card_(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = card_->borderWidth();
        painter.setPen(QPen(card_->borderColor(), width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle moves in by half the width and the whole
        // stroke stays inside the widget. The radius shrinks by the same amount to keep the outer
        // corner at 12: a width of 4 gives an inset of 2 and a radius of 10.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2),
                                kCornerRadius - width / 2, kCornerRadius - width / 2);
    }

private:
    CardView* card_;
};

// The dark layer under the buttons, standing in for the heads-up material.
class HoverView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(24, 24, 26, 165)); }
};

// The size in points rather than pixels: 2880 by 1800 at scale 2 reads 1440×900. A scale below 2,
// zero included, divides by 1, so the division is always defined.
QString sizeText(const CaptureItem& item)
{
    const qint64 divisor = item.scale >= 2 ? item.scale : 1;
    return QStringLiteral("%1×%2").arg(item.pixelWidth / divisor).arg(item.pixelHeight / divisor);
}

// No value means no badge, which is the case for plain images. A video without a known duration
// still gets its play sign, and a GIF without one shows just "GIF".
std::optional<QString> badgeText(const CaptureItem& item)
{
    switch (item.kind()) {
    case CaptureItem::Kind::image:
        return std::nullopt;
    case CaptureItem::Kind::video:
        return QStringLiteral("▶ ") + item.durationText().value_or(QString());
    case CaptureItem::Kind::gif:
        return item.duration ? QStringLiteral("GIF ") + *item.durationText() : QStringLiteral("GIF");
    case CaptureItem::Kind::text:
        return CardView::tr("텍스트");
    case CaptureItem::Kind::link:
        return CardView::tr("링크");
    }
    return std::nullopt;
}

} // namespace

CardView::CardView(const CaptureItem& item, CaptureStore& store, ItemActions& actions, CardHooks hooks, QWidget* parent)
    : QWidget(parent)
    , itemID_(item.id)
    , store_(store)
    , actions_(actions)
    , hooks_(std::move(hooks))
{
    setMouseTracking(true);
    imageView_ = new AspectImageView(this);
    // A capture taller than the card (a scrolling capture, say) shows its top across the card.
    imageView_->setGravity(AspectImageView::Gravity::resizeAspectTop);
    hoverView_ = new HoverView(this);
    hoverOpacity_ = new QGraphicsOpacityEffect(hoverView_);
    hoverView_->setGraphicsEffect(hoverOpacity_);
    // The fade animates the overlayAlpha property, so the visibility and click rules in
    // setOverlayAlpha() are applied along the way and not only at the end.
    hoverFade_ = new QPropertyAnimation(this, "overlayAlpha", this);
    hoverFade_->setDuration(kFadeMs);

    using Style = OverlayButton::Style;
    copyButton_ = addButton("copyButton", new OverlayButton(tr("복사"), {}, Style::pill, tr("복사 (Ctrl+C)")));
    saveButton_ = addButton("saveButton", new OverlayButton(tr("저장"), {}, Style::pill, tr("저장 (Ctrl+S)")));
    closeButton_ = addButton("closeButton", new OverlayButton({}, "xmark", Style::circle, tr("닫기 (Ctrl+W)")));
    pinButton_ = addButton("pinButton", new OverlayButton({}, "pin.fill", Style::circle, tr("화면에 고정")));
    editButton_ = addButton("editButton", new OverlayButton({}, "pencil", Style::circle, tr("편집 (Ctrl+E)")));
    textButton_ = addButton("textButton", new OverlayButton({}, "text.viewfinder", Style::circle, tr("텍스트 추출 (OCR)")));
    cutoutButton_ = addButton("cutoutButton",
                              new OverlayButton({}, "person.and.background.dotted", Style::circle, tr("배경 제거")));
    // The handlers pass the id, not the item captured at construction, so they act on what the
    // store holds at the time of the click.
    copyButton_->onClick = [this] { actions_.copy(itemID_, true); };
    saveButton_->onClick = [this] { actions_.save(itemID_, true); };
    editButton_->onClick = [this] { actions_.edit(itemID_); };
    closeButton_->onClick = [this] { store_.close(itemID_); };
    pinButton_->onClick = [this] { actions_.pin(itemID_); };
    textButton_->onClick = [this] { actions_.recognizeText(itemID_); };
    cutoutButton_->onClick = [this] { actions_.removeBackground(itemID_); };
    new ImageDropTarget(this, actions_, store_, [this](bool over) {
        isDropTarget_ = over;
        updateBorder();
    });

    infoLabel_ = new QLabel(hoverView_);
    infoLabel_->setObjectName("infoLabel");
    QFont infoFont = Theme::systemFont(10, QFont::Medium);
    infoFont.setStyleHint(QFont::Monospace); // digits of one width, so sizes do not jitter
    infoLabel_->setFont(infoFont);
    infoLabel_->setAlignment(Qt::AlignCenter);
    infoLabel_->setStyleSheet("color: rgba(255, 255, 255, 204);");

    mediaBadge_ = new QLabel(this);
    mediaBadge_->setObjectName("mediaBadge");
    mediaBadge_->setFont(Theme::systemFont(10.5, QFont::Bold));
    mediaBadge_->setAlignment(Qt::AlignCenter);
    mediaBadge_->setStyleSheet("color: white; background: rgba(0, 0, 0, 153); border-radius: 8px;");
    mediaBadge_->hide();
    // The badge lies below the overlay, so the edit button that shares its corner is drawn over it
    // on hover.
    mediaBadge_->stackUnder(hoverView_);

    border_ = new CardBorder(this);
    // Qt drops a plain move over a child that does not track the pointer; tracking ones pass
    // it up here, so every move over the card or its overlay keeps the hover keys alive.
    for (QWidget* child : findChildren<QWidget*>())
        child->setMouseTracking(true);
    // These calls come last because they touch the children made above: reloadImage() ends in
    // layoutChildren(), which places every button, label and the border, and updateBorder()
    // repaints border_.
    setOverlayAlpha(0);
    reloadImage();
    updateBorder();
}

OverlayButton* CardView::addButton(const char* name, OverlayButton* button)
{
    button->setParent(hoverView_);
    button->setObjectName(name);
    return button;
}

// Call this after the item's content changes. If the item has left the store, the card keeps what
// it shows; if only the thumbnail is missing, the image area is emptied.
void CardView::reloadImage()
{
    const auto item = store_.item(itemID_);
    if (!item)
        return;
    imageView_->setImage(store_.thumbnail(*item).value_or(QImage()));
    infoLabel_->setText(sizeText(*item));
    const bool image = item->isImage();
    pinButton_->setVisible(image);
    textButton_->setVisible(image);
    cutoutButton_->setVisible(image);
    // For an item that is not an image, the same button and the same action stand for trimming, so
    // only the tooltip and the symbol change.
    editButton_->setToolTip(image ? tr("편집 (Ctrl+E)") : tr("다듬기 (Ctrl+E)"));
    editButton_->setTitle({}, image ? "pencil" : "scissors");
    editButton_->setVisible(!item->isTextual());
    const auto badge = badgeText(*item);
    mediaBadge_->setVisible(badge.has_value());
    if (badge) {
        mediaBadge_->setText(*badge);
        // A pixel size says nothing about a text or a link, so the label names the kind instead.
        if (item->isTextual())
            infoLabel_->setText(*badge);
    }
    // The layout must follow the changes above: it reads which buttons and badge are hidden and
    // measures the new texts.
    layoutChildren();
}

void CardView::setNewest(bool newest)
{
    isNewest_ = newest;
}

void CardView::updateBorder()
{
    // The drop highlight outranks the newest mark: a newest card under a dragged image gets width
    // 4, and falls back to 2 when the drag leaves.
    borderWidth_ = isDropTarget_ ? 4 : isNewest_ ? 2 : 1;
    borderColor_ = isDropTarget_ || isNewest_ ? Theme::accent() : QColor(255, 255, 255, 41);
    border_->update();
}

qreal CardView::overlayAlpha() const
{
    return hoverOpacity_->opacity();
}

void CardView::setOverlayAlpha(qreal alpha)
{
    hoverOpacity_->setOpacity(alpha);
    // At zero the overlay is hidden outright, which takes its buttons with it, rather than being
    // left in place fully transparent.
    hoverView_->setVisible(alpha > 0);
    // Buttons take clicks only once the overlay is mostly shown; before that the card does.
    hoverView_->setAttribute(Qt::WA_TransparentForMouseEvents, alpha <= 0.5);
}

// Starts from the alpha reached so far, so a pointer that leaves halfway through the fade-in turns
// it back from there without a jump.
void CardView::fadeOverlay(qreal alpha)
{
    hoverFade_->stop();
    hoverFade_->setStartValue(overlayAlpha());
    hoverFade_->setEndValue(alpha);
    hoverFade_->start();
}

void CardView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor::fromRgbF(0.11f, 0.11f, 0.11f));
}

void CardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CardView::layoutChildren()
{
    const QRect bounds = rect();
    const int w = bounds.width();
    const int h = bounds.height();
    imageView_->setGeometry(bounds);
    hoverView_->setGeometry(bounds);
    border_->setGeometry(bounds);
    border_->raise();

    // One size, taken from the close button, serves all five round buttons, so they must share its
    // style for the corners to line up.
    const QSize s = closeButton_->preferredSize();
    closeButton_->setGeometry(QRect(QPoint(8, 8), s));
    pinButton_->setGeometry(QRect(QPoint(w - 8 - s.width(), 8), s));
    editButton_->setGeometry(QRect(QPoint(8, h - 8 - s.height()), s));
    textButton_->setGeometry(QRect(QPoint(w - 8 - s.width(), h - 8 - s.height()), s));
    cutoutButton_->setGeometry(QRect(QPoint(textButton_->x() - 6 - s.width(), h - 8 - s.height()), s));

    const QSize copySize = copyButton_->preferredSize();
    const QSize saveSize = saveButton_->preferredSize();
    // Copy and save are centred as a pair with a gap of 8: on a card 200 wide with buttons of 50
    // and 54, the pair takes 112, so copy starts at 44 and save at 102.
    const int left = (w - (copySize.width() + 8 + saveSize.width())) / 2;
    const int top = (h - copySize.height()) / 2;
    copyButton_->setGeometry(QRect(QPoint(left, top), copySize));
    saveButton_->setGeometry(QRect(QPoint(left + copySize.width() + 8, top), saveSize));

    const int editRight = editButton_->geometry().right() + 1;
    // isHidden() reports the button's own setting. isVisible() would also be false whenever the
    // overlay is hidden, and the label would then be laid out as if the cutout button were not
    // there.
    const int rightLimit = cutoutButton_->isHidden() ? textButton_->x() : cutoutButton_->x();
    // The label keeps 4 free on either side: with the edit button ending at 34 and the limit at
    // 130, room is 88 and the label spans 38 to 126. A narrow card gives 0, not a negative width.
    const int room = std::max(0, rightLimit - editRight - 8);
    infoLabel_->setGeometry(editRight + 4, h - 13 - 14, room, 14);
    const int textWidth = int(std::ceil(QFontMetricsF(infoLabel_->font()).horizontalAdvance(infoLabel_->text())));
    // A text that does not fit is hidden whole rather than cut, since a clipped size would read as
    // a different number.
    infoLabel_->setVisible(textWidth <= room);

    if (!mediaBadge_->isHidden()) {
        const int badgeWidth = int(std::ceil(QFontMetricsF(mediaBadge_->font()).horizontalAdvance(mediaBadge_->text())));
        mediaBadge_->setGeometry(8, h - 8 - 16, badgeWidth + 14, 16);
    }
}

void CardView::mouseMoveEvent(QMouseEvent* event)
{
    // Reported on every move outside a drag, also when the overlay is already up, so the listener
    // can follow the pointer between cards.
    if (!isDragging_ && hooks_.pointerMoved)
        hooks_.pointerMoved(itemID_, window());
    if (mouseDown_ && !isDragging_) {
        const QPointF moved = event->globalPosition() - QPointF(*mouseDown_);
        // The distance is measured from the press in a straight line: a move of 3 by 2 is about
        // 3.6 and still a click, while 3 by 3 is about 4.2 and starts the drag.
        if (std::hypot(moved.x(), moved.y()) > kDragThreshold) {
            beginDrag();
            return;
        }
    }
    // Only a real move shows the overlay: a card appearing under a still pointer stays plain.
    if (isDragging_ || isHovering_)
        return;
    isHovering_ = true;
    fadeOverlay(1);
}

void CardView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    pointerLeft();
}

// The common end of a hover, used when the pointer leaves, when a drag begins and after a context
// menu. It does not check isHovering_, so the hook can be called for a card whose overlay was
// never shown.
void CardView::pointerLeft()
{
    isHovering_ = false;
    fadeOverlay(0);
    if (hooks_.pointerLeft)
        hooks_.pointerLeft(itemID_);
}

// Compares the real cursor position with the card instead of waiting for a leave event. A hidden
// card counts as left, and one that is not hovered is skipped, so its hook is not called.
void CardView::leaveUnlessPointerIsOn()
{
    if (isHovering_ && !(isVisible() && rect().contains(mapFromGlobal(QCursor::pos()))))
        pointerLeft();
}

void CardView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown_ = event->globalPosition().toPoint();
}

void CardView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that never became a drag is a click.
    const bool click = mouseDown_ && !isDragging_ && event->button() == Qt::LeftButton;
    // Forgotten on the release of any button, after the click has been decided from it.
    mouseDown_.reset();
    if (click && hooks_.clicked)
        hooks_.clicked(itemID_);
}

void CardView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = actions_.contextMenu(itemID_, true);
    // popup() returns at once and the menu lives on after this method, so it is told to delete
    // itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu holds the pointer while it is open, and a card the pointer leaves meanwhile is not
    // always told: once the menu goes, the card keeps its hover only with the pointer on it.
    connect(menu, &QMenu::aboutToHide, this, &CardView::leaveUnlessPointerIsOn);
    menu->popup(event->globalPos());
}

// The default handler would pass this on to mousePressEvent() and set mouseDown_ again, and the
// second release would then count as another click.
void CardView::mouseDoubleClickEvent(QMouseEvent*)
{
    // The second press of a double click is not a new press.
}

// Scaled in device pixels and then tagged with the ratio, so the image is sharp and still has its
// logical size: 160 by 100 at ratio 2 is drawn from 320 by 200 pixels. Without a thumbnail the
// result is a null pixmap, and the drag goes on without a picture.
QPixmap CardView::dragImage(const CaptureItem& item) const
{
    const auto thumbnail = store_.thumbnail(item);
    if (!thumbnail)
        return {};
    const QSizeF size = DragPile::cardImageSize(QSizeF(item.pointWidth(), item.pointHeight()));
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        thumbnail->scaled((size * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void CardView::beginDrag()
{
    const auto item = store_.item(itemID_);
    std::unique_ptr<QMimeData> data = item ? actions_.draggingWriter(*item) : nullptr;
    if (!data) {
        // With nothing to drag the press is dropped, so further moves do not try again and the
        // release is not taken for a click. dragFinished is not emitted in this case.
        mouseDown_.reset();
        return;
    }
    isDragging_ = true;
    // Called after isDragging_ is set, so moves that arrive during the drag cannot bring the
    // overlay back.
    pointerLeft();
    const QPixmap image = dragImage(*item);
    const QSize shown = (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
    // The pointer holds the picture at its centre, in logical units: 320 by 200 pixels at ratio 2
    // are shown as 160 by 100, which gives (80, 50).
    const QPoint hotSpot(shown.width() / 2, shown.height() / 2);
    QWidget* panel = window();
    panel->setWindowOpacity(0.4);

    const QPointer<CardView> self(this);
    const Qt::DropAction action = DragSource::exec(this, data.release(), image, hotSpot);
    // The card can be destroyed while the drag runs, so no member may be touched after exec()
    // until this check has passed.
    if (!self)
        return;
    isDragging_ = false;
    mouseDown_.reset();
    panel->setWindowOpacity(1);
    // An ignored drop means nobody took the item, so it stays in the stack. The close comes before
    // the signal, so listeners of dragFinished find it already done.
    if (action != Qt::IgnoreAction && actions_.closesAfterUse(true))
        store_.close(itemID_);
    emit dragFinished();
}

} // namespace kivano
