#pragma once

#include "core/shell/Hotkey.h"

#include <QString>

namespace kivano {

// A registered combination as menus and the hover keys see it.
struct KeyCombo {
    quint32 keyCode = 0;
    quint32 carbonModifiers = 0;
    QString keyEquivalent;

    static KeyCombo from(const Hotkey& hotkey);
    Hotkey hotkey() const { return Hotkey(keyCode, HotkeyModifiers{carbonModifiers}); }

    // The one-character menu key equivalent of a key code: the key's ASCII name in lower case,
    // else the private-use character of a special key, else empty.
    static QString menuKey(quint32 keyCode);

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

} // namespace kivano
