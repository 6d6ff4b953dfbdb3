/*
 * Converts a hot key into the form menus use, keeping its key code and raw modifier bits and
 * adding a one-character key equivalent.
 */
#include "core/shell/KeyCombo.h"

#include "core/shell/KeyNames.h"

#include <QHash>

namespace kivano {

namespace {

QHash<quint32, char16_t> buildSpecialKeys()
{
    QHash<quint32, char16_t> keys{
        {123, 0xF702}, {124, 0xF703}, {125, 0xF701}, {126, 0xF700}, {115, 0xF729},
        {119, 0xF72B}, {116, 0xF72C}, {121, 0xF72D}, {117, 0xF728}, {36, 0x000D},
        {48, 0x0009},  {49, 0x0020},  {51, 0x0008},  {53, 0x001B},
    };
    const auto& functionKeys = KeyNames::functionKeys();
    // The function-key characters are consecutive: F1 gets 0xF704 and F20, at index 19, gets
    // 0xF717.
    for (size_t i = 0; i < functionKeys.size(); ++i)
        keys.insert(functionKeys[i], char16_t(0xF704 + i));
    return keys;
}

} // namespace

KeyCombo KeyCombo::from(const Hotkey& hotkey)
{
    return {hotkey.keyCode, hotkey.modifiers.rawValue, menuKey(hotkey.keyCode)};
}

QString KeyCombo::menuKey(quint32 keyCode)
{
    const QString name = KeyNames::name(keyCode);
    // Arrow names are one character but not ASCII, and "Space" is longer, so both go on to the
    // table. Keypad digits are in neither place and give an empty string.
    if (name.size() == 1 && name.at(0).unicode() < 0x80)
        return name.toLower();
    static const QHash<quint32, char16_t> special = buildSpecialKeys();
    const auto it = special.constFind(keyCode);
    return it != special.cend() ? QString(QChar(*it)) : QString();
}

} // namespace kivano
