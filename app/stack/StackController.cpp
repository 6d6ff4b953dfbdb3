/*
 * Keeps a column of floating panels in step with the captures in the store. Store, settings and
 * screen signals end in reload(), which asks StackLayout for frames, dismisses the cards that
 * dropped out, then places the footer and the remaining cards. place() picks between framing a
 * panel silently, sliding it in, moving it and leaving it alone, while dismiss() slides it out and
 * retire() deletes it. The three hide flags are read together through isHidden(), and panels_
 * holds just the cards that belong to the stack: a panel still sliding out has already been taken
 * from it.
 */
#include "app/stack/StackController.h"

#include "app/history/HistoryWindowController.h"
#include "app/stack/CardView.h"
#include "app/stack/FloatingPanel.h"
#include "app/stack/HoverShortcuts.h"
#include "app/stack/QuickLookController.h"
#include "app/stack/ItemActions.h"
#include "app/stack/StackFooterView.h"
#include "app/services/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "app/services/Settings.h"
#include "core/foundation/ScreenCoordinates.h"
#include "core/stack/StackLayout.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/PerApplication.h"

#include <QGuiApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSet>
#include <QTimer>

namespace kivano {

namespace {

constexpr int kCardCornerRadius = 12;
// Equal to the 14 with which StackFooterView rounds its own background; change both together.
constexpr int kFooterCornerRadius = 14;

// Medium leaves the switch and shares the last return, which also covers a value outside the
// enumeration.
double cardWidth(ThumbnailSize size)
{
    switch (size) {
    case ThumbnailSize::small:
        return 184;
    case ThumbnailSize::large:
        return 272;
    case ThumbnailSize::medium:
        break;
    }
    return 224;
}

// Qt's rectangles have their origin at the top left; the stack's layout, like every stored
// rectangle, counts y upwards from the screen's bottom edge.
using ScreenCoordinates::flipped;

} // namespace

// The hooks look up the history window, the preview and the hover shortcuts when they are called,
// not while the controller is built. The last one reports a removed card the same way as a pointer
// leaving it, since a card can go while the pointer is still over it.
StackController& StackController::shared()
{
    return PerApplication::object<StackController>([] {
        return new StackController(
            {&CaptureStore::shared(), &ItemActions::shared(), &Settings::shared(), &ActiveScreen::shared(),
             &NotificationCenter::defaultCenter(), [] { HistoryWindowController::shared().show(); },
             CardHooks{[](const QUuid& id) { QuickLookController::shared().toggle(id); },
                       [](const QUuid& id, QWidget* window) { HoverShortcuts::shared().mouseMoved(id, window); },
                       [](const QUuid& id) { HoverShortcuts::shared().mouseLeft(id); }},
             [](const QUuid& id) { HoverShortcuts::shared().mouseLeft(id); }});
    });
}

// lastLayout_ reads env_, so env_ must stay declared before it. Nothing is laid out here: the
// stack first shows on a later reload() or applyVisibility().
StackController::StackController(Environment environment)
    : env_(std::move(environment))
    , lastLayout_(env_.settings->edge(), env_.settings->thumbnailSize())
{
    NotificationCenter& center = *env_.notifications;
    center.observe(Notifications::storeDidChange, this, [this](const Notification&) { reload(true); });
    center.observe(Notifications::settingsDidChange, this, [this](const Notification&) { settingsChanged(); });
    center.observe(Notifications::storeItemDidUpdate, this,
                   [this](const Notification& n) { itemUpdated(n.userInfo.value(QStringLiteral("id")).toUuid()); });
    watchScreens();
}

// The panels are created with no parent passed in, so the controller deletes the ones it holds.
StackController::~StackController()
{
    for (FloatingPanel* panel : std::as_const(panels_))
        delete panel;
    delete footerPanel_;
}

void StackController::watchScreens()
{
    // Screen changes come in bursts (a resolution change touches several values): lay out once.
    const auto changed = [this] {
        if (screensChanged_)
            return;
        // Three signals in one turn of the event loop set the flag once and give one reload. It is
        // cleared before that reload, so a change arriving during the layout schedules another.
        screensChanged_ = true;
        QTimer::singleShot(0, this, [this] {
            screensChanged_ = false;
            reload(false);
        });
    };
    const auto watch = [this, changed](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::availableGeometryChanged, this, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

bool StackController::atLeftEdge() const
{
    return env_.settings->edge() == StackEdge::left;
}

void StackController::reload(bool animated)
{
    QScreen* screen = env_.activeScreen->screen();
    if (!screen) {
        // With no screen there is nowhere to show the stack: keep it hidden until one comes.
        for (FloatingPanel* panel : std::as_const(panels_))
            panel->orderOut();
        if (footerPanel_)
            footerPanel_->orderOut();
        return;
    }
    const QList<CaptureItem> items = env_.store->stackItems();
    QList<QSize> sizes;
    // Sizes go in item order, because the layout's card.index is used below to look up the item.
    for (const CaptureItem& item : items)
        sizes.append(QSize(int(item.pixelWidth), int(item.pixelHeight)));
    const QRect screenFrame = screen->geometry();
    // The available area is flipped into the layout's upward y within the full screen frame; each
    // resulting frame is flipped back with the same screenFrame before it reaches a panel.
    const StackLayout layout = StackLayout::make(flipped(screen->availableGeometry(), screenFrame), atLeftEdge(),
                                                 cardWidth(env_.settings->thumbnailSize()), sizes);
    // A hidden stack has nothing to slide out, so its leaving panels are dropped at once.
    const bool animateOut = animated && !isHidden();

    QSet<QUuid> shown;
    for (const StackLayout::Card& card : layout.cards)
        shown.insert(items[card.index].id);
    dismissAllBut(shown, animateOut);

    // Set before dismiss(), whose finishing step asks isWanted() and would otherwise keep a footer
    // that is no longer due.
    footerWanted_ = layout.hasFooter;
    if (layout.hasFooter) {
        FloatingPanel* footer = makeFooterPanelIfHidden(int(items.size()));
        const bool isNew = !footer->isVisible();
        qobject_cast<StackFooterView*>(footer->contentView())->update(int(items.size()), layout.hiddenCount);
        place(footer, flipped(layout.footerFrame, screenFrame).toRect(), isNew, animated);
    } else if (footerPanel_) {
        dismiss(footerPanel_, animateOut);
    }

    for (const StackLayout::Card& card : layout.cards) {
        const QUuid id = items[card.index].id;
        placeCard(id, flipped(card.frame, screenFrame).toRect(), animated);
        auto* view = qobject_cast<CardView*>(panels_.value(id)->contentView());
        // The last stack item counts as the newest. Set on every reload, so the mark moves on when
        // a capture arrives or the newest one closes.
        view->setNewest(id == items.last().id);
        view->updateBorder();
    }
}

void StackController::dismissAllBut(const QSet<QUuid>& shown, bool animated)
{
    for (auto it = panels_.begin(); it != panels_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        // The entry is erased before cardLeft runs and before the slide starts: panel() and
        // cardFrame() then report no card for this id, and isWanted() lets the panel go. If the
        // same capture returns meanwhile, it gets a new panel.
        FloatingPanel* leaving = it.value();
        const QUuid id = it.key();
        it = panels_.erase(it);
        if (env_.cardLeft)
            env_.cardLeft(id);
        dismiss(leaving, animated);
    }
}

// Reuses the card's panel if it has one. A new panel made while the stack is hidden only gets its
// frame; the reload after the last hide flag clears finds it invisible, and place() shows it.
void StackController::placeCard(const QUuid& id, const QRect& target, bool animated)
{
    if (FloatingPanel* panel = panels_.value(id)) {
        place(panel, target, false, animated);
        return;
    }
    FloatingPanel* panel = makeCardPanel(id);
    if (isHidden())
        panel->setGeometry(target); // framed in place, shown when the stack comes back
    else
        showFrom(panel, target, animated);
}

FloatingPanel* StackController::makeCardPanel(const QUuid& id)
{
    // The item is dereferenced unchecked, so the id must be one the store still knows; reload()
    // passes ids it has just read from there.
    const auto item = env_.store->item(id);
    auto* panel = new FloatingPanel(new CardView(*item, *env_.store, *env_.actions, env_.cardHooks), kCardCornerRadius);
    panels_.insert(id, panel);
    return panel;
}

// Starts from the outward position at opacity 0 and moves to the target at opacity 1. Both start
// values are set before orderFront(), so the panel doesn't flash at its final place first.
void StackController::showFrom(FloatingPanel* panel, const QRect& target, bool animated)
{
    stopAnimation(panel);
    panel->setGeometry(animated ? StackLayout::outward(target, atLeftEdge()).toRect() : target);
    panel->setWindowOpacity(animated ? 0 : 1);
    panel->orderFront();
    if (animated)
        animate(panel, target, 1, slideInMs, QEasingCurve::OutCubic);
}

void StackController::place(FloatingPanel* panel, const QRect& target, bool isNew, bool animated)
{
    if (isHidden()) {
        stopAnimation(panel);
        panel->setGeometry(target);
        return;
    }
    if (isNew || !panel->isVisible()) {
        showFrom(panel, target, animated);
        // A running animation rules out the shortcut even if the frame matches at this moment,
        // because the panel may be passing through on its way elsewhere.
        return;
    }
    // Nothing moved: touch nothing, so a reload costs the X server nothing.
    if (panel->geometry() == target && panel->windowOpacity() == 1 && !animations_.value(panel))
        return;
    if (animated) {
        animate(panel, target, 1, moveMs, QEasingCurve::InOutCubic);
        return;
    }
    stopAnimation(panel);
    panel->setGeometry(target);
    panel->setWindowOpacity(1);
}

// Works for cards and the footer. The finishing step runs at once or after the slide, and checks
// again that the panel still exists and is still unwanted. A card is then retired, while the
// footer stays, ordered out, until makeFooterPanelIfHidden() replaces it.
void StackController::dismiss(FloatingPanel* panel, bool animated)
{
    const auto finish = [this, panel = QPointer<FloatingPanel>(panel)] {
        if (!panel || isWanted(panel))
            return;
        panel->orderOut();
        // Restored only after the panel is off the screen; the other way round it would flash back
        // at full strength.
        panel->setWindowOpacity(1);
        if (panel != footerPanel_)
            retire(panel);
    };
    if (!animated || !panel->isVisible()) {
        stopAnimation(panel);
        finish();
        return;
    }
    const QRect target = StackLayout::outward(panel->geometry(), atLeftEdge()).toRect();
    animate(panel, target, 0, slideOutMs, QEasingCurve::InOutQuad, finish);
}

// While the stack is hidden no panel is wanted, so a slide that ends then still takes its panel
// away.
bool StackController::isWanted(FloatingPanel* panel) const
{
    if (isHidden())
        return false;
    if (panel == footerPanel_)
        return footerWanted_;
    for (FloatingPanel* shown : panels_) {
        if (shown == panel)
            return true;
    }
    return false;
}

void StackController::retire(FloatingPanel* panel)
{
    // The hash is keyed by the raw pointer. Were the entry left, a later panel allocated at the
    // same address would find it.
    animations_.remove(panel);
    // A panel whose card or footer is being dragged out lives until the drag is over: the drag
    // runs a nested event loop, and deleting its source there would pull the drag from under it.
    if (auto* card = qobject_cast<CardView*>(panel->contentView()); card && card->isDragging()) {
        connect(card, &CardView::dragFinished, panel, &QObject::deleteLater);
        return;
    }
    if (auto* footer = qobject_cast<StackFooterView*>(panel->contentView()); footer && footer->isDragging()) {
        connect(footer, &StackFooterView::dragFinished, panel, &QObject::deleteLater);
        return;
    }
    panel->deleteLater();
}

// Reuses only a visible footer. One that was ordered out is retired and built anew; footerPanel_
// is cleared first, and retire() keeps the old panel alive if a drag from it is still running.
FloatingPanel* StackController::makeFooterPanelIfHidden(int total)
{
    if (footerPanel_ && footerPanel_->isVisible())
        return footerPanel_;
    if (FloatingPanel* old = footerPanel_) {
        old->orderOut();
        footerPanel_ = nullptr;
        retire(old);
    }
    auto* footer = new StackFooterView(*env_.store, *env_.actions, env_.showHistory);
    footerPanel_ = new FloatingPanel(footer, kFooterCornerRadius);
    qCInfo(Log::app).nospace() << "stack footer panel created total=" << total;
    return footerPanel_;
}

// No start values are set, so Qt begins from the panel's current frame and opacity: a panel caught
// halfway through a slide turns from there without a jump. `done` runs only if the animation
// reaches its end.
void StackController::animate(FloatingPanel* panel, const QRect& target, qreal opacity, int ms,
                              const QEasingCurve& curve, std::function<void()> done)
{
    stopAnimation(panel);
    auto* group = new QParallelAnimationGroup(panel);
    auto* move = new QPropertyAnimation(panel, "geometry", group);
    move->setEndValue(target);
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", group);
    fade->setEndValue(opacity);
    for (QPropertyAnimation* animation : {move, fade}) {
        animation->setDuration(ms);
        animation->setEasingCurve(curve);
    }
    if (done)
        connect(group, &QAbstractAnimation::finished, this, std::move(done));
    animations_.insert(panel, group);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// stop() doesn't emit finished(), so a pending `done` is dropped. This is what saves a footer that
// is wanted again during its slide out. The pointer is null when the animation has already ended
// and deleted itself.
void StackController::stopAnimation(FloatingPanel* panel)
{
    if (QPointer<QAbstractAnimation> running = animations_.take(panel))
        running->stop();
}

FloatingPanel* StackController::footerPanel() const
{
    return footerPanel_;
}

bool StackController::isAnimating() const
{
    // Entries outlive their animations in the hash, hence the null check as well as the state
    // check.
    for (const QPointer<QAbstractAnimation>& animation : animations_) {
        if (animation && animation->state() == QAbstractAnimation::Running)
            return true;
    }
    return false;
}

// Makes the card panels anew instead of resizing them. panels_ must be empty before reload(), or
// placeCard() would reuse panels that are being deleted. The footer is kept and only moved.
void StackController::rebuild()
{
    for (FloatingPanel* panel : std::as_const(panels_)) {
        stopAnimation(panel);
        panel->orderOut();
        retire(panel);
    }
    panels_.clear();
    reload(false);
}

// Hiding is immediate and leaves the cards in panels_. Clearing one flag doesn't show the stack by
// itself: if an editor opened during a capture, the end of the capture still finds isHidden()
// true.
void StackController::applyVisibility()
{
    if (!isHidden()) {
        reload(false);
        return;
    }
    for (FloatingPanel* panel : std::as_const(panels_)) {
        stopAnimation(panel);
        panel->orderOut();
    }
    if (footerPanel_) {
        stopAnimation(footerPanel_);
        footerPanel_->orderOut();
    }
}

void StackController::setCaptureInProgress(bool value)
{
    captureInProgress_ = value;
    applyVisibility();
}

void StackController::setUserHidden(bool value)
{
    isUserHidden_ = value;
    applyVisibility();
}

void StackController::setEditorOpen(bool value)
{
    if (isEditorOpen_ == value)
        return;
    isEditorOpen_ = value;
    applyVisibility();
}

// During a slide this is the frame of that moment, not the target.
std::optional<QRect> StackController::cardFrame(const QUuid& id) const
{
    const FloatingPanel* panel = panels_.value(id);
    if (!panel || !panel->isVisible())
        return std::nullopt;
    return panel->geometry();
}

// The notification covers other settings too; only a new edge or card size is worth a rebuild.
void StackController::settingsChanged()
{
    const std::pair current(env_.settings->edge(), env_.settings->thumbnailSize());
    if (current == lastLayout_)
        return;
    lastLayout_ = current;
    rebuild();
}

void StackController::itemUpdated(const QUuid& id)
{
    if (FloatingPanel* panel = panels_.value(id)) {
        if (auto* card = qobject_cast<CardView*>(panel->contentView()))
            card->reloadImage();
    }
}

} // namespace kivano
