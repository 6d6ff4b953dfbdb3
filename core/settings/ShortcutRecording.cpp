/*
 * Applies the outcome of a recorded key to two structures owned by the caller, the assignments and
 * the notes under the rows. record() first turns the verdict into notes, then either stops at a
 * refusal or assigns the key and adds swap notes. Switching off and resetting change the
 * assignment and drop that row's notes.
 */
#include "core/settings/ShortcutRecording.h"

#include "core/shell/HotkeyKeySequence.h"
#include "core/shell/StandardShortcut.h"

#include <QCoreApplication>

namespace kivano::ShortcutRecording {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("Settings", text);
}

HotkeyNote warning(const QString& text)
{
    return {text, true};
}

HotkeyNote swapNote(HotkeyAction other)
{
    return {translated("‘%1’ 단축키와 맞바꿨습니다").arg(HotkeyActions::title(other)), false};
}

void setNotes(HotkeyNotes& notes, HotkeyAction action, const QList<HotkeyNote>& list)
{
    // Removing the entry instead of storing an empty list keeps the rule that an action without
    // notes is absent from the map.
    if (list.isEmpty())
        notes.remove(action);
    else
        notes.insert(action, list);
}

// A standard shortcut gives a warning here although record() still stores the key; an accepted key
// gives no notes.
QList<HotkeyNote> verdictNotes(const Hotkey& hotkey, const HotkeyVerdict& verdict, const QString& productName)
{
    const QString display = keyLabel(hotkey);
    switch (verdict.kind) {
    case HotkeyVerdict::Kind::notAllowed:
        return {warning(invalidKeyWarning())};
    case HotkeyVerdict::Kind::usedByMacOS:
        return {warning(translated("시스템이 쓰는 단축키라 쓸 수 없습니다(%1)").arg(display))};
    case HotkeyVerdict::Kind::standardShortcut:
        // The verdict may come without the shortcut, and the text then leaves out its name.
        if (verdict.shortcut) {
            return {warning(translated("%1 실행 중에는 다른 앱에서 %2(%3) 단축키를 쓸 수 없습니다")
                                .arg(productName, display, StandardShortcuts::title(*verdict.shortcut)))};
        }
        return {warning(translated("%1 실행 중에는 다른 앱에서 %2 단축키를 쓸 수 없습니다").arg(productName, display))};
    case HotkeyVerdict::Kind::accepted:
        return {};
    }
    return {};
}

} // namespace

QString invalidKeyWarning()
{
    return translated("Ctrl, Meta, Alt 가운데 하나를 함께 누르세요");
}

bool record(const Hotkey& hotkey, HotkeyAction action, const HotkeyVerdict& verdict, const QString& productName,
            HotkeyAssignments& assignments, HotkeyNotes& notes)
{
    QList<HotkeyNote> list = verdictNotes(hotkey, verdict, productName);
    if (verdict.kind == HotkeyVerdict::Kind::notAllowed || verdict.kind == HotkeyVerdict::Kind::usedByMacOS) {
        // Replaces the row's earlier notes, so an old swap note does not stay beside the refusal.
        // The assignments are untouched.
        setNotes(notes, action, list);
        return false;
    }
    const auto displaced = assignments.assign(hotkey, HotkeyActions::name(action));
    // A swap is noted only when a key was displaced and its owner's name is a known action.
    if (const auto other = displaced ? HotkeyActions::fromName(*displaced) : std::nullopt) {
        list.append(swapNote(*other));
        // Replaces whatever the other row showed, such as a warning about the key it has just
        // lost. If A takes B's key, A's row names B and B's row names A.
        notes.insert(*other, {swapNote(action)});
    }
    // Written last so the list holds both the verdict's warning and the swap note; an empty list
    // clears old notes.
    setNotes(notes, action, list);
    return true;
}

void turnOff(HotkeyAction action, HotkeyAssignments& assignments, HotkeyNotes& notes)
{
    assignments.turnOff(HotkeyActions::name(action));
    // Only this row is cleared; a swap note on the other row stays.
    notes.remove(action);
}

void reset(HotkeyAction action, HotkeyAssignments& assignments, HotkeyNotes& notes)
{
    assignments.reset(HotkeyActions::name(action));
    notes.remove(action);
}

} // namespace kivano::ShortcutRecording
