#pragma once

#include <QByteArray>
#include <optional>

namespace kivano::XkbKeyNames {

// Where a stored key code sits on the keyboard: its XKB key name (positional: the key at that
// place on a US layout, whatever layout is active) and its evdev code, the fallback when a
// keymap does not name the key (X keycode = evdev code + 8).
struct KeyPosition {
    QByteArray name;
    quint32 evdevCode = 0;
    friend bool operator==(const KeyPosition&, const KeyPosition&) = default;
};

std::optional<KeyPosition> position(quint32 macKeyCode);
// The reverse map, for keys read from the keyboard; none for a key without a stored code.
std::optional<quint32> macKeyCode(const QByteArray& xkbName);

} // namespace kivano::XkbKeyNames
