/*
 * Turns pointer and key events over one screen's still into a selection, and paints the still with
 * that selection on top. Mouse handlers convert positions to y-up points, change selection_ and
 * then call updateMouse, which refreshes the badges and the loupe and repaints just the touched
 * areas; paintEvent draws from that stored state. The view never closes itself: it reports an
 * outcome to the overlay, which closes it. The overlay must size the view before start, because
 * badge places and conversions depend on its current height and width. Shift and Alt changes take
 * a detour through the overlay, as the view that receives keys may not be the one being dragged.
 */
#include "app/capture/SelectionView.h"

#include "app/services/Theme.h"
#include "core/foundation/ScreenCoordinates.h"
#include "platform/screens/Monitors.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTimer>

namespace kivano {

namespace SG = SelectionGeometry;

namespace {

// The value is in milliseconds: the hint stays for 2.5 s and then fades over another 250 ms.
constexpr int kHintSeconds = 2500;

QFont badgeFont()
{
    return Theme::systemFont(12, QFont::DemiBold);
}

SG::Modifiers modifiersOf(Qt::KeyboardModifiers modifiers)
{
    return {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier)};
}

} // namespace

// scale_ is still pixels per point: a still 2880 pixels wide on a screen 1440 points wide gives 2.
// The lower limit of 1 keeps a screen without width from dividing by zero.
SelectionView::SelectionView(const SelectionOverlay::Target& target, bool allowsWindowMode, bool clickSelectsScreen,
                             const QString& hint, SelectionOverlay* overlay)
    : target_(target)
    , allowsWindowMode_(allowsWindowMode)
    , clickSelectsScreen_(clickSelectsScreen)
    , hint_(hint)
    , overlay_(overlay)
    , scale_(target.snapshot.width() / std::max(1.0, target.screen.size().width()))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, moves arrive only while a button is down, and the loupe would not follow
    // the pointer before a drag.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    hintFade_.setDuration(250);
    hintFade_.setStartValue(1.0);
    hintFade_.setEndValue(0.0);
    connect(&hintFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hintOpacity_ = value.toReal();
        QWidget::update(toWidget(hintBadge_.frame).toAlignedRect());
    });
}

// In a view 900 high, widget y 100 becomes model y 800.
QPointF SelectionView::toModel(QPointF widgetPoint) const
{
    return QPointF(widgetPoint.x(), height() - widgetPoint.y());
}

// The rectangle's upper edge in model terms becomes its widget top: y 100 with height 50 in a view
// 900 high gives 900 - 100 - 50 = 750.
QRectF SelectionView::toWidget(const QRectF& rect) const
{
    return QRectF(rect.x(), height() - rect.y() - rect.height(), rect.width(), rect.height());
}

void SelectionView::start(bool showingHint)
{
    if (showingHint) {
        // The text comes first because it sets the frame's size, which the origin is worked out
        // from. moveTopLeft sets the smaller y, which is the lower edge in y-up points.
        setBadgeText(hintBadge_, hint_);
        hintBadge_.frame.moveTopLeft(SG::hintBadgeOrigin(hintBadge_.frame.size(), bounds()));
        hintBadge_.visible = true;
        hintShown_ = true;
        QWidget::update(toWidget(hintBadge_.frame).toAlignedRect());
        QTimer::singleShot(kHintSeconds, this, [this] { hintFade_.start(); });
    }
    // No move event comes until the pointer moves, so its position is asked for to show the loupe
    // at once.
    const QPoint pointer = Monitors::pointer().value_or(QPoint(-1, -1));
    if (target_.screen.nativeGeometry.contains(pointer))
        updateMouse(target_.screen.pointFromNative(pointer));
}

// Changes the size but not the place, so callers must move the frame afterwards.
void SelectionView::setBadgeText(Badge& badge, const QString& text) const
{
    const QFontMetricsF metrics(badgeFont());
    badge.text = text;
    badge.frame.setSize(SG::badgeSize(QSizeF(metrics.horizontalAdvance(text), metrics.height())));
}

// The margins must cover all that is painted outside each frame. The selection's dark border
// reaches 2 pixels out, and the loupe's shadow 6 pixels at the sides and 9 at the bottom. Whoever
// widens these must widen the margins too, or traces stay behind. The hint is left out since it
// requests its own repaints.
QRect SelectionView::dirtyArea() const
{
    QRectF area;
    if (selection_)
        area |= toWidget(*selection_).adjusted(-3, -3, 3, 3);
    if (loupeVisible_)
        area |= toWidget(loupeFrame_).adjusted(-10, -10, 10, 12);
    for (const Badge* badge : {&infoBadge_, &sizeBadge_})
        if (badge->visible)
            area |= toWidget(badge->frame).adjusted(-1, -1, 1, 1);
    return area.toAlignedRect();
}

// Repaints what changed since the last call: the old and new places of the selection, the
// loupe and the badges, or everything when the dimming comes or goes.
void SelectionView::scheduleRepaint()
{
    // The dimming covers the whole view outside the selection, so its coming or going touches
    // every pixel. While it stays, only the area between the old and new selection changes, which
    // the two rectangles cover.
    const bool dimmed = selection_ && !selection_->isEmpty();
    const QRect area = dirtyArea();
    if (dimmed != dimmed_)
        QWidget::update();
    else
        QWidget::update(QRegion(painted_) + area);
    dimmed_ = dimmed;
    painted_ = area;
}

// Callers change selection_ before this call, since the badges and the repaint area are derived
// from it.
void SelectionView::updateMouse(QPointF mouse)
{
    lastMouse_ = mouse;
    const bool dimmed = selection_ && !selection_->isEmpty();
    if (dimmed) {
        setBadgeText(sizeBadge_, SG::sizeText(*selection_));
        sizeBadge_.frame.moveTopLeft(SG::sizeBadgeOrigin(*selection_, sizeBadge_.frame.size(), bounds()));
    }
    sizeBadge_.visible = dimmed;
    updateLoupe(mouse);
    scheduleRepaint();
}

void SelectionView::updateLoupe(QPointF point)
{
    const QPoint source = SG::loupeSource(point, height(), scale_, target_.snapshot.size());
    // The crop is cut to the still; if nothing is left the image is null and the loupe's face
    // stays black.
    const QRect crop = QRect(source, QSize(SG::kLoupePixels, SG::kLoupePixels)) & target_.snapshot.rect();
    loupePixels_ = crop.isEmpty() ? QImage() : target_.snapshot.copy(crop);
    loupeFrame_ = SG::loupeFrame(point, bounds());
    loupeVisible_ = true;

    // A selection with width but no height yet already shows its size; otherwise the badge gives
    // the pointer's coordinates.
    const bool sized = selection_ && selection_->width() > 0;
    setBadgeText(infoBadge_, sized ? SG::sizeText(*selection_) : SG::coordinateText(point, height()));
    infoBadge_.frame.moveTopLeft(SG::infoBadgeOrigin(loupeFrame_, infoBadge_.frame.size()));
    infoBadge_.visible = true;
}

// A key event brings no pointer position here, so the last recorded one serves as the moving
// corner, with the press point as the fixed one.
void SelectionView::reshape(SG::Modifiers modifiers)
{
    if (!dragStart_ || !lastMouse_)
        return;
    selection_ = SG::clipped(SG::rect(*dragStart_, *lastMouse_, modifiers), bounds());
    updateMouse(*lastMouse_);
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = toModel(event->position());
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        updateMouse(point);
        return;
    }
    // The button is down but no press was recorded here, so there is no corner to span a rectangle
    // from.
    if (!dragStart_)
        return;
    const QPointF clamped = SG::clamped(point, bounds());
    selection_ = SG::clipped(SG::rect(*dragStart_, clamped, modifiersOf(event->modifiers())), bounds());
    updateMouse(clamped);
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    // A right click cancels even in the middle of a left-button drag.
    if (event->button() == Qt::RightButton) {
        if (overlay_)
            overlay_->finish(SelectionOutcome::cancelled());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF clamped = SG::clamped(toModel(event->position()), bounds());
    dragStart_ = clamped;
    // The previous rectangle goes before updateMouse, so the badges and dimming start afresh.
    selection_.reset();
    updateMouse(clamped);
    if (overlay_)
        overlay_->dragStarted(this);
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragStart_)
        return;
    // The drag is ended before any outcome is reported: the overlay needs its completion and key
    // window to lift the pointer confinement, and finish clears both.
    dragStart_.reset();
    if (overlay_)
        overlay_->dragEnded();
    // A drag that isSelection rejects counts as a click. It takes the whole screen if
    // clickSelectsScreen_ is set; otherwise the selection stays open for another try.
    if (selection_ && SG::isSelection(*selection_)) {
        finishWith(*selection_);
        return;
    }
    if (clickSelectsScreen_) {
        finishWith(QRectF(QPointF(0, 0), bounds()));
        return;
    }
    selection_.reset();
    updateMouse(SG::clamped(toModel(event->position()), bounds()));
}

void SelectionView::leaveEvent(QEvent*)
{
    // During a drag the loupe and its badge stay, even if the pointer leaves the view.
    if (dragStart_)
        return;
    loupeVisible_ = false;
    infoBadge_.visible = false;
    scheduleRepaint();
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // Without window mode Space is ignored like other unused keys, and the selection stays
        // open.
        if (!allowsWindowMode_)
            break;
        if (overlay_)
            overlay_->finish({SelectionOutcome::Kind::windowMode, {}});
        return;
    case Qt::Key_Escape:
        if (overlay_)
            overlay_->finish(SelectionOutcome::cancelled());
        return;
    case Qt::Key_Shift:
    case Qt::Key_Alt:
        modifierChanged(event, true);
        return;
    default:
        break;
    }
    event->ignore();
}

void SelectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Shift && event->key() != Qt::Key_Alt) {
        event->ignore();
        return;
    }
    modifierChanged(event, false);
}

// The state reported with a modifier's own key event may not include that key's change yet, so its
// flag is set from the direction of the event. Pressing Shift while Alt is held thus gives both
// flags.
void SelectionView::modifierChanged(QKeyEvent* event, bool down)
{
    SG::Modifiers modifiers = modifiersOf(event->modifiers());
    (event->key() == Qt::Key_Shift ? modifiers.shift : modifiers.option) = down;
    // Keys reach the window holding the keyboard grab; the drag may run on another screen.
    if (overlay_)
        overlay_->modifiersChanged(modifiers);
    else
        reshape(modifiers);
}

// The points are converted to still pixels and cut to the still, so rounding at an edge cannot
// reach outside it. The outcome carries its own copy of the pixels, as the view is on its way out
// after finish.
void SelectionView::finishWith(const QRectF& rect)
{
    if (!overlay_)
        return;
    const QRect pixels = ScreenCoordinates::pixelRect(rect, height(), scale_) & target_.snapshot.rect();
    if (pixels.isEmpty()) {
        overlay_->finish(SelectionOutcome::cancelled());
        return;
    }
    SelectionOutcome outcome{SelectionOutcome::Kind::area,
                             {target_.screen.displayNumber, rect, target_.snapshot.copy(pixels), scale_}};
    overlay_->finish(outcome);
}

// The order is the stacking: the loupe covers the size badge, and the hint lies above everything.
void SelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintStill(painter, event->region());
    paintSelection(painter);
    if (sizeBadge_.visible)
        paintBadge(painter, sizeBadge_, 1);
    if (loupeVisible_)
        paintLoupe(painter);
    if (infoBadge_.visible)
        paintBadge(painter, infoBadge_, 1);
    if (hintBadge_.visible && hintOpacity_ > 0)
        paintBadge(painter, hintBadge_, hintOpacity_);
}

// Only what is repainted, each part straight from the still: a pointer move redraws a few small
// rectangles, never the whole screen.
void SelectionView::paintStill(QPainter& painter, const QRegion& region) const
{
    const QImage& still = target_.snapshot;
    // These factors map widget pixels to still pixels: at a factor of 2, a strip at x 10 and 20
    // wide is read from x 20, 40 wide.
    const double sx = still.width() / std::max(1.0, double(width()));
    const double sy = still.height() / std::max(1.0, double(height()));
    for (const QRect& rect : region)
        painter.drawImage(QRectF(rect), still, QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy));
}

void SelectionView::paintSelection(QPainter& painter) const
{
    if (!selection_ || selection_->isEmpty())
        return;
    const QRectF inside = toWidget(*selection_);
    // The four strips must not overlap, or the translucent black would add up to darker bands. The
    // upper and lower ones span the full width, the side ones only the selection's height.
    const QColor dim(0, 0, 0, 102);
    painter.fillRect(QRectF(0, 0, width(), inside.top()), dim);
    painter.fillRect(QRectF(0, inside.bottom(), width(), height() - inside.bottom()), dim);
    painter.fillRect(QRectF(0, inside.top(), inside.left(), inside.height()), dim);
    painter.fillRect(QRectF(inside.right(), inside.top(), width() - inside.right(), inside.height()), dim);
    // Half a pixel outwards puts the white line just outside the selection. The dark line beneath
    // is 3 wide, which leaves one dark pixel on both sides so the border shows on light and dark
    // content.
    const QRectF border = inside.adjusted(-0.5, -0.5, 0.5, 0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 3));
    painter.drawRect(border);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(border);
}

void SelectionView::paintLoupe(QPainter& painter) const
{
    const QRectF face = toWidget(loupeFrame_);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Three translucent rings reach 2, 4 and 6 pixels beyond the face; where they overlap they add
    // up, giving a shadow that fades outwards.
    for (int ring = 1; ring <= 3; ++ring) {
        painter.setBrush(QColor(0, 0, 0, 30));
        painter.drawRoundedRect(face.translated(0, 3).adjusted(-ring * 2, -ring * 2, ring * 2, ring * 2),
                                14 + ring * 2, 14 + ring * 2);
    }
    QPainterPath rounded;
    rounded.addRoundedRect(face, 14, 14);
    painter.setClipPath(rounded);
    painter.fillRect(face, Qt::black);
    // Smoothing would blur neighbouring pixels together; without it each one shows as a sharp
    // cell.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!loupePixels_.isNull())
        painter.drawImage(face, loupePixels_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 0, 0, 41), 0.5));
    for (int k = 1; k < SG::kLoupePixels; ++k) {
        const double at = k * SG::kLoupeCell;
        painter.drawLine(QPointF(face.left() + at, face.top()), QPointF(face.left() + at, face.bottom()));
        painter.drawLine(QPointF(face.left(), face.top() + at), QPointF(face.right(), face.top() + at));
    }
    // Integer division finds the middle cell of an odd count: 11 cells, for instance, would give
    // index 5, with five on either side.
    const double centre = (SG::kLoupePixels / 2) * SG::kLoupeCell;
    painter.setPen(QPen(Theme::accent(), 1.5));
    painter.drawRect(QRectF(face.left() + centre, face.top() + centre, SG::kLoupeCell, SG::kLoupeCell));
    // The clip is lifted so the white ring is drawn with smooth edges over the face's rim. Inset
    // by 1 with a pen 2 wide, it covers exactly the outer 2 pixels.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), 13, 13);
    painter.restore();
}

void SelectionView::paintBadge(QPainter& painter, const Badge& badge, qreal opacity) const
{
    const QRectF frame = toWidget(badge.frame);
    // Saving and restoring keeps the opacity of a fading hint from reaching whatever is painted
    // next.
    painter.save();
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 199));
    painter.drawRoundedRect(frame, 6, 6);
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    painter.drawText(frame.adjusted(8, 3, -8, -3), Qt::AlignCenter, badge.text);
    painter.restore();
}

} // namespace kivano
