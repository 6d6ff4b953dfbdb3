/*
 * Holds the key-code tables that the other hot-key code shares. The function-key and keypad arrays
 * carry meaning by position, and buildNames() combines them with a fixed list into one lookup
 * table. name() builds that table on its first call and then only reads it.
 */
#include "core/shell/KeyNames.h"

#include <QHash>
#include <algorithm>

namespace kivano::KeyNames {

namespace {

QHash<quint32, QString> buildNames()
{
    // Callers treat a one-character ASCII name as the key's own character, so keypad keys need
    // their longer names: "Keypad ." must not be taken for ".".
    static const struct {
        quint32 code;
        const char16_t* name;
    } fixed[] = {
        {0, u"A"}, {1, u"S"}, {2, u"D"}, {3, u"F"}, {4, u"H"}, {5, u"G"}, {6, u"Z"}, {7, u"X"},
        {8, u"C"}, {9, u"V"}, {11, u"B"}, {12, u"Q"}, {13, u"W"}, {14, u"E"}, {15, u"R"},
        {16, u"Y"}, {17, u"T"}, {31, u"O"}, {32, u"U"}, {34, u"I"}, {35, u"P"}, {37, u"L"},
        {38, u"J"}, {40, u"K"}, {45, u"N"}, {46, u"M"},
        {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {23, u"5"}, {22, u"6"}, {26, u"7"},
        {28, u"8"}, {25, u"9"}, {29, u"0"},
        {27, u"-"}, {24, u"="}, {33, u"["}, {30, u"]"}, {42, u"\\"}, {41, u";"}, {39, u"'"},
        {43, u","}, {47, u"."}, {44, u"/"}, {50, u"`"}, {10, u"§"},
        {36, u"↩"}, {48, u"⇥"}, {49, u"Space"}, {51, u"⌫"}, {53, u"Esc"}, {117, u"⌦"},
        {115, u"↖"}, {119, u"↘"}, {116, u"⇞"}, {121, u"⇟"}, {123, u"←"}, {124, u"→"},
        {125, u"↓"}, {126, u"↑"},
        {65, u"Keypad ."}, {67, u"Keypad *"}, {69, u"Keypad +"}, {71, u"Clear"}, {75, u"Keypad /"},
        {76, u"Keypad Enter"}, {78, u"Keypad -"}, {81, u"Keypad ="},
    };
    QHash<quint32, QString> names;
    for (const auto& entry : fixed)
        names.insert(entry.code, QString::fromUtf16(entry.name));
    // The index is zero-based, hence the added one: code 122 at index 0 becomes "F1".
    for (size_t i = 0; i < functionKeys().size(); ++i)
        names.insert(functionKeys()[i], QStringLiteral("F%1").arg(i + 1));
    for (size_t i = 0; i < keypadDigits().size(); ++i)
        names.insert(keypadDigits()[i], QStringLiteral("Keypad %1").arg(i));
    return names;
}

} // namespace

const std::array<quint32, 20>& functionKeys()
{
    // The codes follow no numeric order, so the position is the sole link to the key number.
    // Reordering would change names, key sequences and menu characters together.
    static constexpr std::array<quint32, 20> codes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                                   103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    return codes;
}

const std::array<quint32, 10>& keypadDigits()
{
    // Not one unbroken range: 90 is F20, so the digits 8 and 9 are 91 and 92 and a digit cannot be
    // computed by subtracting 82.
    static constexpr std::array<quint32, 10> codes{82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    return codes;
}

bool isFunctionKey(quint32 keyCode)
{
    const auto& keys = functionKeys();
    return std::find(keys.begin(), keys.end(), keyCode) != keys.end();
}

QString name(quint32 keyCode)
{
    // A function-local static is built once, safely from any thread.
    static const QHash<quint32, QString> names = buildNames();
    // An unlisted code such as 200 gives "#200", so the result is never empty.
    const auto it = names.constFind(keyCode);
    return it != names.cend() ? *it : QStringLiteral("#%1").arg(keyCode);
}

} // namespace kivano::KeyNames
