/*
 * Decides which action owns which hot key. The constructor's action list and defaults stay fixed,
 * while assign(), turnOff(), reset() and resetAll() change nothing but the overrides in custom_.
 * The registration queries go through resolve(), which runs afresh on each call, so they reflect
 * the latest edit.
 */
#include "core/shell/HotkeyAssignments.h"

#include <QSet>

namespace kivano {

HotkeyAssignments::HotkeyAssignments(QStringList actions, QHash<QString, Hotkey> defaults, CustomHotkeys custom)
    : actions_(std::move(actions)), defaults_(std::move(defaults)), custom_(std::move(custom))
{
}

std::optional<Hotkey> HotkeyAssignments::hotkey(const QString& action) const
{
    // An override counts even when it carries no combination: the action is then off and its
    // default stays hidden.
    if (const auto entry = custom_.override(action))
        return entry->hotkey;
    const auto it = defaults_.constFind(action);
    return it != defaults_.cend() ? std::optional<Hotkey>(*it) : std::nullopt;
}

HotkeyAssignments::Resolution HotkeyAssignments::resolve() const
{
    // Shared by both passes below, so a combination won by an override is already gone when the
    // defaults are tried.
    QSet<Hotkey> taken;
    QHash<QString, Hotkey> chosen;
    QSet<QString> conflicted;
    const auto take = [&](const QString& action, const Hotkey& hotkey) {
        if (taken.contains(hotkey)) {
            conflicted.insert(action);
            return;
        }
        taken.insert(hotkey);
        chosen.insert(action, hotkey);
    };
    for (const QString& action : actions_) {
        const auto entry = custom_.override(action);
        if (entry && entry->hotkey)
            take(action, *entry->hotkey);
    }
    // Defaults come second: if action B overrides to the default of action A, B registers it and A
    // is conflicted, even when A is listed first. An action switched off by an override is skipped
    // in both passes and is not conflicted.
    for (const QString& action : actions_) {
        const auto it = defaults_.constFind(action);
        if (!custom_.override(action) && it != defaults_.cend())
            take(action, *it);
    }
    Resolution result;
    // The hash and the set have no stable order, so the results are collected by walking actions_
    // again.
    for (const QString& action : actions_) {
        if (const auto it = chosen.constFind(action); it != chosen.cend())
            result.registrations.append({action, *it});
        if (conflicted.contains(action))
            result.conflicted.append(action);
    }
    return result;
}

QList<HotkeyRegistration> HotkeyAssignments::registrations() const
{
    return resolve().registrations;
}

QStringList HotkeyAssignments::conflicted() const
{
    return resolve().conflicted;
}

std::optional<Hotkey> HotkeyAssignments::registeredHotkey(const QString& action) const
{
    for (const HotkeyRegistration& registration : registrations()) {
        if (registration.action == action)
            return registration.hotkey;
    }
    return std::nullopt;
}

std::optional<QString> HotkeyAssignments::assign(const Hotkey& hotkey, const QString& action)
{
    // Read before any store() call, because the swap needs the old combination. When there was
    // none, store() switches the other action off.
    const std::optional<Hotkey> previous = this->hotkey(action);
    for (const QString& other : actions_) {
        if (other == action)
            continue;
        const auto entry = custom_.override(other);
        const auto fallback = defaults_.constFind(other);
        // Compares what the other action wants, not what it registered, so one that lost a
        // conflict also matches.
        const bool wants = entry ? entry->hotkey == hotkey : fallback != defaults_.cend() && *fallback == hotkey;
        if (wants) {
            store(previous, other);
            store(hotkey, action);
            return other;
        }
    }
    store(hotkey, action);
    return std::nullopt;
}

void HotkeyAssignments::store(const std::optional<Hotkey>& hotkey, const QString& action)
{
    // A combination equal to the default removes the override, so custom_ keeps only real
    // differences.
    if (!hotkey)
        custom_.set(CustomHotkeys::Override::disabled(), action);
    else if (defaults_.contains(action) && defaults_.value(action) == *hotkey)
        custom_.remove(action);
    else
        custom_.set(CustomHotkeys::Override::with(*hotkey), action);
}

void HotkeyAssignments::turnOff(const QString& action)
{
    custom_.set(CustomHotkeys::Override::disabled(), action);
}

void HotkeyAssignments::reset(const QString& action)
{
    custom_.remove(action);
}

void HotkeyAssignments::resetAll()
{
    custom_.removeAll();
}

} // namespace kivano
