/*
 * Switches off the desktop's screenshot shortcuts that clash with the program's registered hot
 * keys and switches them on again once the clash is gone. claim() compares the backend's current
 * entries with the registered combinations, and a stored record remembers which ids were switched
 * off, so a later claim can restore them. The remaining queries read the same backend and record
 * without changing either.
 */
#include "core/shell/SystemShortcuts.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace kivano {

namespace {

// The backend's modifier bits differ from those in HotkeyModifiers; flags() converts to them and
// hotkey() converts back.
constexpr quint64 kShiftFlag = 0x20000;
constexpr quint64 kControlFlag = 0x40000;
constexpr quint64 kOptionFlag = 0x80000;
constexpr quint64 kCommandFlag = 0x100000;
// Masks out other bits that a backend value may carry, which would make equal combinations look
// different.
constexpr quint64 kModifierFlags = kShiftFlag | kControlFlag | kOptionFlag | kCommandFlag;

// For example, command and shift, 0x300, become 0x120000.
quint64 flags(HotkeyModifiers modifiers)
{
    quint64 result = 0;
    if (modifiers.contains(HotkeyModifiers::command))
        result |= kCommandFlag;
    if (modifiers.contains(HotkeyModifiers::shift))
        result |= kShiftFlag;
    if (modifiers.contains(HotkeyModifiers::option))
        result |= kOptionFlag;
    if (modifiers.contains(HotkeyModifiers::control))
        result |= kControlFlag;
    return result;
}

// A QSet has no stable order; sorting makes the written record the same for the same ids.
QList<qint32> sorted(const QSet<qint32>& set)
{
    QList<qint32> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

QString listText(const QList<qint32>& ids)
{
    QStringList parts;
    for (qint32 id : ids)
        parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

const QList<qint32>& SystemShortcuts::screenshotIDs()
{
    static const QList<qint32> ids = {28, 29, 30, 31, 184};
    return ids;
}

QString SystemShortcuts::Outcome::summary() const
{
    // Gives text such as "off=[28, 31] on=[] failed=[]".
    return QStringLiteral("off=%1 on=%2 failed=%3").arg(listText(off), listText(on), listText(failed));
}

SystemShortcuts::SystemShortcuts(SystemShortcutsBackend* backend, Record record)
    : backend_(backend), record_(std::move(record))
{
}

Hotkey SystemShortcuts::hotkey(const SystemShortcutsBackend::Value& value)
{
    HotkeyModifiers modifiers;
    if (value.flags & kCommandFlag)
        modifiers = modifiers | HotkeyModifiers::command;
    if (value.flags & kShiftFlag)
        modifiers = modifiers | HotkeyModifiers::shift;
    if (value.flags & kOptionFlag)
        modifiers = modifiers | HotkeyModifiers::option;
    if (value.flags & kControlFlag)
        modifiers = modifiers | HotkeyModifiers::control;
    return Hotkey(value.keyCode, modifiers);
}

bool SystemShortcuts::clashes(const KeyCombo& combo, const SystemShortcutsBackend::Value& value)
{
    // Only the low 16 bits of the registered key code take part, and both modifier sets are
    // compared in the backend's bits.
    return (combo.keyCode & 0xFFFF) == value.keyCode
        && flags(HotkeyModifiers{combo.carbonModifiers}) == (value.flags & kModifierFlags);
}

QList<SystemShortcuts::Entry> SystemShortcuts::entries()
{
    // Uses backend_ without a check, so callers test it first. Ids the backend has no value for
    // are left out.
    QList<Entry> list;
    for (qint32 id : screenshotIDs()) {
        if (const auto value = backend_->read(id))
            list.append(Entry{id, *value, backend_->isEnabled(id)});
    }
    return list;
}

SystemShortcuts::Outcome SystemShortcuts::claim(const QList<KeyCombo>& registered)
{
    Outcome outcome;
    if (!backend_)
        return outcome;
    const QList<qint32> storedList = record_.read();
    QSet<qint32> stored(storedList.cbegin(), storedList.cend());
    // `stored` follows what is on disk, `working` what the record should hold at the end. With 28
    // recorded, 28 free again and 30 now clashing, the record becomes 28 and 30, then 30 goes off
    // and 28 on, and finally only 30 is written.
    QSet<qint32> working = stored;
    for (const Entry& entry : entries()) {
        const bool clash = std::any_of(registered.cbegin(), registered.cend(),
                                       [&](const KeyCombo& combo) { return clashes(combo, entry.value); });
        if (clash) {
            // A clashing shortcut that is already off needs no action, and its record entry, if
            // there is one, stays.
            if (entry.isEnabled) {
                outcome.off.append(entry.id);
                working.insert(entry.id);
            }
            continue;
        }
        // Without a clash the claim ends. The shortcut goes on only if it is off, was recorded
        // here and the user wants it, so one the user switched off stays off.
        const bool wasClaimed = working.remove(entry.id);
        if (!entry.isEnabled && wasClaimed && backend_->userWantsEnabled(entry.id))
            outcome.on.append(entry.id);
    }
    if (!outcome.off.isEmpty()) {
        // The record reaches the disk before any shortcut goes off, so a crash cannot strand one.
        stored.unite(QSet<qint32>(outcome.off.cbegin(), outcome.off.cend()));
        // If the record cannot be written, nothing is switched either way and the outcome carries
        // only the failure mark.
        if (!record_.write(sorted(stored)))
            return Outcome{{}, {}, {}, true};
        for (qint32 id : outcome.off)
            backend_->setEnabled(id, false);
    }
    for (qint32 id : outcome.on) {
        // Reads the state back, since a successful call alone does not count as switched on.
        if (!backend_->setEnabled(id, true) || !backend_->isEnabled(id))
            outcome.failed.append(id);
    }
    // Failed ids stay in the record, so the next claim can try them again.
    working.unite(QSet<qint32>(outcome.failed.cbegin(), outcome.failed.cend()));
    if (working != stored)
        record_.write(sorted(working));
    return outcome;
}

SystemShortcuts::Outcome SystemShortcuts::claimAllForRecording()
{
    if (!backend_)
        return {};
    // Passing the shortcuts' own combinations makes them clash with themselves, so claim()
    // switches off those that are on.
    QList<KeyCombo> combos;
    for (const Entry& entry : entries())
        combos.append(KeyCombo::from(hotkey(entry.value)));
    return claim(combos);
}

QList<Hotkey> SystemShortcuts::claimedHotkeys()
{
    QList<Hotkey> list;
    if (!backend_)
        return list;
    const QList<qint32> claimed = record_.read();
    // Walks the fixed id list, so the order does not depend on the record and recorded ids outside
    // the list are ignored.
    for (qint32 id : screenshotIDs()) {
        if (!claimed.contains(id))
            continue;
        if (const auto value = backend_->read(id))
            list.append(hotkey(*value));
    }
    return list;
}

QList<Hotkey> SystemShortcuts::screenshotHotkeys()
{
    QList<Hotkey> list;
    if (!backend_)
        return list;
    // Includes shortcuts that are currently off, unlike enabledSystemHotkeys().
    for (const Entry& entry : entries())
        list.append(hotkey(entry.value));
    return list;
}

QList<Hotkey> SystemShortcuts::enabledSystemHotkeys()
{
    return backend_ ? backend_->listEnabled() : QList<Hotkey>();
}

} // namespace kivano
