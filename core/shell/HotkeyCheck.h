#pragma once

#include "core/shell/Hotkey.h"
#include "core/shell/StandardShortcut.h"

#include <QList>
#include <optional>

namespace kivano {

// The judgement of a newly recorded hot key.
struct HotkeyVerdict {
    enum class Kind {
        // Common applications use it; `shortcut` names which when it is a known one.
        standardShortcut,
        accepted,
        usedByMacOS,
        notAllowed,
    };
    Kind kind = Kind::accepted;
    std::optional<StandardShortcut> shortcut;

    friend bool operator==(const HotkeyVerdict&, const HotkeyVerdict&) = default;
};

namespace HotkeyCheck {

// `systemHotkeys` are the desktop's own shortcuts that are switched on; `screenshotHotkeys` the
// current keys of the screenshot shortcuts the program takes over while it runs, which it may
// therefore use.
HotkeyVerdict verdict(const Hotkey& hotkey, const QList<Hotkey>& systemHotkeys, const QList<Hotkey>& screenshotHotkeys);

} // namespace HotkeyCheck

} // namespace kivano
