/*
 * Registers the resolved key of each action with the center, using the action's raw value as the
 * id. The outcome is kept in two lists: combos_ holds what the center accepted, failed_ what it
 * refused or lost later. registerHotkeys() starts over from the assignments, while
 * retryFailedHotkeys() goes through failed_ alone and takes the combinations from registered_, the
 * snapshot of the last full registration. Recording a key drops the registrations, and its end
 * runs the full registration again.
 */
#include "app/shell/ActionHotkeys.h"

#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

#include <QPointer>

namespace kivano {

ActionHotkeys::ActionHotkeys(HotKeyCenter& center, Environment environment, QObject* parent)
    : QObject(parent), center_(center), env_(std::move(environment))
{
    connect(&center_, &HotKeyCenter::registrationLost, this, &ActionHotkeys::lost);
}

void ActionHotkeys::unregisterActions()
{
    for (HotkeyAction action : HotkeyActions::all())
        center_.unregister(quint32(action));
}

void ActionHotkeys::registerHotkeys()
{
    const HotkeyAssignments assignments = env_.assignments();
    // Keeps the whole resolved list, including keys the center then refuses: a later retry looks
    // up its combination here.
    registered_ = assignments.registrations();
    unregisterActions();
    failed_.clear();
    conflicted_.clear();
    for (const QString& name : assignments.conflicted()) {
        if (const auto action = HotkeyActions::fromName(name))
            conflicted_.append(*action);
    }
    combos_.clear();
    for (const HotkeyRegistration& registration : *registered_) {
        if (const auto action = HotkeyActions::fromName(registration.action))
            registerAppHotkey(*action, KeyCombo::from(registration.hotkey));
    }
    // Comes after the loop, when combos_ holds just the combinations that were accepted.
    env_.claimSystemShortcuts(combos_);
    qCInfo(Log::app).noquote() << QStringLiteral("hotkeys registered: %1 custom=%2 failed=%3 conflicted=%4")
                                      .arg(env_.presetIsOptionShift() ? QStringLiteral("Alt+Shift") : QStringLiteral("Ctrl+Shift"))
                                      .arg(assignments.custom().dictionary.size())
                                      .arg(failed_.size())
                                      .arg(conflicted_.size());
    NotificationCenter::defaultCenter().post(Notifications::hotkeyRegistrationDidChange);
}

void ActionHotkeys::registerAppHotkey(HotkeyAction action, const KeyCombo& combo)
{
    // The handler stays with the center, so it holds a guarded pointer: a press after this object
    // is gone does nothing.
    QPointer<ActionHotkeys> self(this);
    const bool registered = center_.registerHotKey(quint32(action), combo.keyCode, HotkeyModifiers{combo.carbonModifiers},
                                                   true, [self, action, combo] {
                                                       if (!self || self->env_.performCardAction(combo))
                                                           return;
                                                       // Reached only when no card took the combination.
                                                       self->env_.perform(action);
                                                   });
    if (registered)
        combos_.append(combo);
    else
        failed_.append(action);
}

std::optional<Hotkey> ActionHotkeys::registeredHotkey(HotkeyAction action) const
{
    if (!registered_)
        return std::nullopt;
    const QString name = HotkeyActions::name(action);
    const auto it = std::find_if(registered_->cbegin(), registered_->cend(),
                                 [&](const HotkeyRegistration& r) { return r.action == name; });
    return it != registered_->cend() ? std::optional(it->hotkey) : std::nullopt;
}

void ActionHotkeys::lost(quint32 id)
{
    const auto action = HotkeyActions::fromRawValue(id);
    // Ids that belong to no action are ignored, and an action already in failed_ is not added
    // twice.
    if (!action || failed_.contains(*action))
        return;
    if (const auto hotkey = registeredHotkey(*action))
        combos_.removeOne(KeyCombo::from(*hotkey));
    failed_.append(*action);
    qCWarning(Log::app).noquote()
        << QStringLiteral("hotkeys: lost %1 after a keyboard change").arg(HotkeyActions::name(*action));
    NotificationCenter::defaultCenter().post(Notifications::hotkeyRegistrationDidChange);
}

void ActionHotkeys::retryFailedHotkeys()
{
    // Emptied before the loop because registerAppHotkey() appends the actions that fail again.
    // With two taken and one refused, the log reads retried=2 failed=1.
    const QList<HotkeyAction> taken = std::exchange(failed_, {});
    for (HotkeyAction action : taken) {
        if (const auto hotkey = registeredHotkey(action))
            registerAppHotkey(action, KeyCombo::from(*hotkey));
    }
    qCInfo(Log::app).noquote()
        << QStringLiteral("hotkeys registered: retried=%1 failed=%2").arg(taken.size()).arg(failed_.size());
    NotificationCenter::defaultCenter().post(Notifications::hotkeyRegistrationDidChange);
}

void ActionHotkeys::beginHotkeyRecording()
{
    if (recording_)
        return;
    recording_ = true;
    // The recorder must receive every key the user presses.
    unregisterActions();
    env_.claimAllSystemShortcuts();
}

void ActionHotkeys::endHotkeyRecording()
{
    // Cleared before registering, so that whoever hears the notification from registerHotkeys()
    // finds the recording over.
    recording_ = false;
    registerHotkeys();
}

} // namespace kivano
