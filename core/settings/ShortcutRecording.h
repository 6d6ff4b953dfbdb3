#pragma once

#include "core/shell/HotkeyAction.h"
#include "core/shell/HotkeyAssignments.h"
#include "core/shell/HotkeyCheck.h"

#include <QList>
#include <QMap>
#include <QString>

namespace kivano {

// One line under a shortcut row: a warning, or a neutral note such as a swap.
struct HotkeyNote {
    QString text;
    bool isWarning = false;
    friend bool operator==(const HotkeyNote&, const HotkeyNote&) = default;
};

// The notes per action; an action without notes has no entry.
using HotkeyNotes = QMap<HotkeyAction, QList<HotkeyNote>>;

// What recording, switching off and resetting a hot key do to the assignments and the notes.
namespace ShortcutRecording {

// The warning for a key without Ctrl, Meta or Alt.
QString invalidKeyWarning();

// Acts on the verdict for a recorded key: refused keys only leave their warning; stored keys
// are assigned (an action that had the key gets this action's previous one, and both rows note
// the swap). True when the assignments changed and must be stored.
bool record(const Hotkey& hotkey, HotkeyAction action, const HotkeyVerdict& verdict, const QString& productName,
            HotkeyAssignments& assignments, HotkeyNotes& notes);

// The action has no hot key any more.
void turnOff(HotkeyAction action, HotkeyAssignments& assignments, HotkeyNotes& notes);
// The action's default key applies again.
void reset(HotkeyAction action, HotkeyAssignments& assignments, HotkeyNotes& notes);

} // namespace ShortcutRecording

} // namespace kivano
