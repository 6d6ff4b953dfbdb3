#pragma once

#include <QString>
#include <array>

namespace kivano::KeyNames {

// Key codes of F1 to F20, in that order.
const std::array<quint32, 20>& functionKeys();
// Key codes of the keypad digits 0 to 9, in that order.
const std::array<quint32, 10>& keypadDigits();

bool isFunctionKey(quint32 keyCode);

// The display name of a key code, by position on the US layout whatever layout is active;
// "#" and the decimal code for a code without a name.
QString name(quint32 keyCode);

} // namespace kivano::KeyNames
