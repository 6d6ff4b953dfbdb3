/*
 * Translates a stored hot key into the key sequence and label shown to the user. keyOf() finds the
 * Qt key for the key code, keySequence() adds the modifiers, and keyLabel() turns the result into
 * text. A code that keyOf() cannot place gives an empty sequence and so an empty label.
 */
#include "core/shell/HotkeyKeySequence.h"

#include "core/shell/KeyNames.h"

#include <QHash>

namespace kivano {

namespace {

QKeyCombination keyOf(quint32 keyCode)
{
    // This table has to be searched before the function keys: 105, 107 and 113 are also F13 to F15
    // in KeyNames::functionKeys() and would otherwise never come out as Print, Scroll Lock and
    // Pause.
    static const QHash<quint32, QKeyCombination> special{
        {36, Qt::Key_Return},  {48, Qt::Key_Tab},      {49, Qt::Key_Space},    {51, Qt::Key_Backspace},
        {53, Qt::Key_Escape},  {117, Qt::Key_Delete},  {114, Qt::Key_Insert},  {115, Qt::Key_Home},
        {119, Qt::Key_End},    {116, Qt::Key_PageUp},  {121, Qt::Key_PageDown}, {123, Qt::Key_Left},
        {124, Qt::Key_Right},  {125, Qt::Key_Down},    {126, Qt::Key_Up},      {10, Qt::Key_section},
        {105, Qt::Key_Print},  {107, Qt::Key_ScrollLock}, {113, Qt::Key_Pause},
        {65, Qt::KeypadModifier | Qt::Key_Period},   {67, Qt::KeypadModifier | Qt::Key_Asterisk},
        {69, Qt::KeypadModifier | Qt::Key_Plus},     {71, Qt::KeypadModifier | Qt::Key_Clear},
        {75, Qt::KeypadModifier | Qt::Key_Slash},    {76, Qt::KeypadModifier | Qt::Key_Enter},
        {78, Qt::KeypadModifier | Qt::Key_Minus},    {81, Qt::KeypadModifier | Qt::Key_Equal},
    };
    if (const auto it = special.constFind(keyCode); it != special.cend())
        return *it;
    const auto& functionKeys = KeyNames::functionKeys();
    // Uses the position in the array and Qt's consecutive F-key values: code 96 is at index 4 and
    // gives Qt::Key_F5.
    for (size_t i = 0; i < functionKeys.size(); ++i) {
        if (functionKeys[i] == keyCode)
            return Qt::Key(Qt::Key_F1 + int(i));
    }
    const auto& keypad = KeyNames::keypadDigits();
    // The index is the digit itself; the keypad modifier keeps it apart from the same digit on the
    // main row.
    for (size_t i = 0; i < keypad.size(); ++i) {
        if (keypad[i] == keyCode)
            return Qt::KeypadModifier | Qt::Key(Qt::Key_0 + int(i));
    }
    // Letters, digits and punctuation: Qt's key is the upper-case character itself.
    const QString name = KeyNames::name(keyCode);
    // Code 21 is named "4" and gives Qt::Key_4. A code without a name reads "#" plus its number,
    // at least two characters, so it falls through to unknown.
    if (name.size() == 1 && name.at(0).unicode() < 0x80)
        return Qt::Key(name.at(0).toUpper().unicode());
    return Qt::Key_unknown;
}

} // namespace

QKeySequence keySequence(const Hotkey& hotkey)
{
    const QKeyCombination key = keyOf(hotkey.keyCode);
    if (key.key() == Qt::Key_unknown)
        return {};
    // Starts from the key's own modifiers, otherwise the keypad mark set by keyOf() would be lost
    // when the combination is rebuilt.
    Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (hotkey.modifiers.contains(HotkeyModifiers::command))
        modifiers |= Qt::ControlModifier;
    if (hotkey.modifiers.contains(HotkeyModifiers::control))
        modifiers |= Qt::MetaModifier;
    if (hotkey.modifiers.contains(HotkeyModifiers::option))
        modifiers |= Qt::AltModifier;
    if (hotkey.modifiers.contains(HotkeyModifiers::shift))
        modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, key.key()));
}

QString keyLabel(const Hotkey& hotkey)
{
    return keySequence(hotkey).toString(QKeySequence::NativeText);
}

} // namespace kivano
