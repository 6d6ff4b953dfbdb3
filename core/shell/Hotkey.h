#pragma once

#include "core/shell/HotkeyModifiers.h"

#include <QHashFunctions>
#include <QString>

namespace kivano {

// One key combination: a key code of the stored key-code space and its modifiers.
struct Hotkey {
    quint32 keyCode = 0;
    HotkeyModifiers modifiers;

    Hotkey() = default;
    // Keeps only the four modifier bits.
    constexpr Hotkey(quint32 code, HotkeyModifiers mods) : keyCode(code), modifiers(mods & HotkeyModifiers::all) {}

    // Modifier symbols then the key name, e.g. ⇧⌘4.
    QString display() const;
    // Below 128, and with command, option or control unless it is a function key.
    bool isAllowed() const;

    friend constexpr bool operator==(const Hotkey&, const Hotkey&) = default;
};

inline size_t qHash(const Hotkey& hotkey, size_t seed = 0)
{
    return qHashMulti(seed, hotkey.keyCode, hotkey.modifiers.rawValue);
}

} // namespace kivano
