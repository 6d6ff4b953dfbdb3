/*
 * Registers a small table of hot keys for the card under the pointer and releases them when that
 * card is no longer in use. mouseMoved makes a card active, and mouseLeft, a move onto another
 * card or the poll timer's check ends that through deactivate. The active id is the shared state:
 * hot key callbacks and performCardAction both run the table's actions on it. Hot key ids follow
 * from table positions, so registering and releasing must see the same table.
 */
#include "app/stack/HoverShortcuts.h"

#include "app/stack/ItemActions.h"
#include "app/stack/QuickLookController.h"
#include "app/store/CaptureStore.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"

#include <QCursor>

namespace kivano {

namespace {

constexpr quint32 kCommand = 0x100;

} // namespace

HoverShortcuts::HoverShortcuts(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
    // Wraps a copy of the action so that one left out of the environment does nothing; calling an
    // empty std::function would throw.
    auto call = [](const std::function<void(const QUuid&)>& action) {
        return [action](const QUuid& id) {
            if (action)
                action(id);
        };
    };
    // The position sets the hot key id: the first row gets 100 and the last, at position 4, gets
    // 104.
    bindings_ = {
        {8, kCommand, call(env_.copy)},           // C
        {1, kCommand, call(env_.save)},           // S
        {13, kCommand, call(env_.close)},         // W
        {editKeyCode, kCommand, call(env_.edit)}, // E
        {49, 0, call(env_.togglePreview)},        // Space
    };
    pollTimer_.setInterval(checkMs);
    connect(&pollTimer_, &QTimer::timeout, this, &HoverShortcuts::check);
}

HoverShortcuts& HoverShortcuts::shared()
{
    return PerApplication::object<HoverShortcuts>([] {
        return new HoverShortcuts({
            &HotKeyCenter::shared(),
            &CaptureStore::shared(),
            [](const QUuid& id) { ItemActions::shared().copy(id, true); },
            [](const QUuid& id) { ItemActions::shared().save(id, true); },
            [](const QUuid& id) { CaptureStore::shared().close(id); },
            [](const QUuid& id) { ItemActions::shared().edit(id); },
            [](const QUuid& id) { QuickLookController::shared().toggle(id); },
            [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
            },
            [] { return QCursor::pos(); },
        });
    });
}

void HoverShortcuts::mouseMoved(const QUuid& id, QWidget* window)
{
    // Noted before the early return, so that moves on the card already active also restart the
    // idle time.
    lastMove_ = env_.now();
    if (activeID_ == id)
        return;
    deactivate();
    activeID_ = id;
    activeWindow_ = window;
    for (int position = 0; position < bindings_.size(); ++position) {
        const Binding& binding = bindings_[position];
        if (!applies(binding, id))
            continue;
        // A key another program holds is simply unavailable for this card.
        env_.center->registerHotKey(firstID + position, binding.keyCode, HotkeyModifiers{binding.modifiers}, false,
                                    [this, position] {
                                        if (activeID_)
                                            bindings_[position].action(*activeID_);
                                    });
    }
    pollTimer_.start();
    qCInfo(Log::app) << "hover shortcuts on";
}

void HoverShortcuts::mouseLeft(const QUuid& id)
{
    // A leave may arrive after the pointer has already moved onto another card; comparing ids
    // keeps that late leave from releasing the new card's keys.
    if (activeID_ == id)
        deactivate();
}

void HoverShortcuts::deactivate()
{
    if (!activeID_)
        return;
    // Covers the whole table, including a position mouseMoved skipped because its key did not
    // apply to the card.
    for (int position = 0; position < bindings_.size(); ++position)
        env_.center->unregister(firstID + position);
    activeID_.reset();
    activeWindow_.clear();
    pollTimer_.stop();
    qCInfo(Log::app) << "hover shortcuts off";
}

void HoverShortcuts::check()
{
    if (!activeID_)
        return;
    // The window pointer turns null when the card's window is destroyed, which counts as being off
    // the card.
    const bool onCard = activeWindow_ && activeWindow_->isVisible()
                        && activeWindow_->frameGeometry().contains(env_.pointer());
    // With a tick each 300 ms, a last move 5,900 ms ago keeps the keys and one 6,000 ms ago
    // releases them, so the release can come up to about one tick late.
    if (onCard && env_.now() - lastMove_ < idleLimit)
        return;
    deactivate();
}

bool HoverShortcuts::performCardAction(const KeyCombo& combo)
{
    if (!activeID_)
        return false;
    for (const Binding& binding : std::as_const(bindings_)) {
        if (binding.keyCode != combo.keyCode || binding.modifiers != combo.carbonModifiers)
            continue;
        if (!applies(binding, *activeID_))
            return false;
        binding.action(*activeID_);
        return true;
    }
    return false;
}

// Only the edit key depends on the item: it is withheld from textual captures, while an id the
// store does not know still gets it.
bool HoverShortcuts::applies(const Binding& binding, const QUuid& id) const
{
    if (binding.keyCode != editKeyCode)
        return true;
    const auto item = env_.store->item(id);
    return !item || !item->isTextual();
}

} // namespace kivano
