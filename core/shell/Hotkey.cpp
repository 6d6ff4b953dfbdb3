/*
 * Builds the label of a key combination and decides whether it may serve as a hot key.
 */
#include "core/shell/Hotkey.h"

#include "core/shell/KeyNames.h"

namespace kivano {

QString Hotkey::display() const
{
    return modifiers.symbols() + KeyNames::name(keyCode);
}

bool Hotkey::isAllowed() const
{
    if (keyCode >= 128)
        return false;
    // Shift is left out because shift alone is not enough: only a function key passes with it.
    const HotkeyModifiers chord = HotkeyModifiers::command | HotkeyModifiers::option | HotkeyModifiers::control;
    return modifiers.intersects(chord) || KeyNames::isFunctionKey(keyCode);
}

} // namespace kivano
