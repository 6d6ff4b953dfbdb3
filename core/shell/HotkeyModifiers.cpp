/*
 * Spells a modifier set as symbols by testing one member after another, so 0x300 gives "⇧⌘" and an
 * empty set an empty string.
 */
#include "core/shell/HotkeyModifiers.h"

namespace kivano {

QString HotkeyModifiers::symbols() const
{
    QString text;
    if (contains(control))
        text += QChar(0x2303);
    if (contains(option))
        text += QChar(0x2325);
    if (contains(shift))
        text += QChar(0x21E7);
    if (contains(command))
        text += QChar(0x2318);
    return text;
}

} // namespace kivano
