/*
 * Checks the Linux text of a hotkey: modifiers come in the order Meta, Ctrl, Alt, Shift, then the
 * key, with command written as Ctrl and control as Meta.
 */
#include "core/shell/HotkeyKeySequence.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(HotkeyKeySequence, LinuxLabels)
{
    constexpr HotkeyModifiers cmdShift = HotkeyModifiers::command | HotkeyModifiers::shift;
    // Code 130 has no key, so the whole label is empty rather than a dangling "Ctrl+".
    const struct {
        Hotkey hotkey;
        const char* label;
    } cases[] = {
        {Hotkey(21, cmdShift), "Ctrl+Shift+4"},
        {Hotkey(4, HotkeyModifiers::option | HotkeyModifiers::shift), "Alt+Shift+H"},
        {Hotkey(0, HotkeyModifiers::control), "Meta+A"},
        {Hotkey(43, HotkeyModifiers::command), "Ctrl+,"},
        {Hotkey(96, {}), "F5"},
        {Hotkey(105, {}), "Print"},
        {Hotkey(90, HotkeyModifiers::all), "Meta+Ctrl+Alt+Shift+F20"},
        {Hotkey(49, HotkeyModifiers::option), "Alt+Space"},
        {Hotkey(126, HotkeyModifiers::command), "Ctrl+Up"},
        {Hotkey(92, HotkeyModifiers::command), "Ctrl+Num+9"},
        {Hotkey(130, HotkeyModifiers::command), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyLabel(c.hotkey), QString(c.label)) << c.hotkey.keyCode;
}
