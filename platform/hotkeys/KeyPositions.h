#pragma once

#include <QtGlobal>
#include <optional>

namespace kivano::KeyPositions {

// The stored key code of the key at a native scan code (an X keycode), by its position on the
// keyboard, so a Cyrillic or Greek layout still finds the key where V sits.
std::optional<quint32> macKeyCode(quint32 nativeScanCode);
// Caps Lock is no Qt modifier; it is read from the event's native state.
bool capsLockOn(quint32 nativeModifiers);

} // namespace kivano::KeyPositions
