#pragma once

#include <QString>
#include <QtGlobal>

namespace kivano {

// A set of hot-key modifiers in the stored bit values (command 0x100, shift 0x200,
// option 0x800, control 0x1000). Other bits may ride along in a raw value; Hotkey drops them.
struct HotkeyModifiers {
    quint32 rawValue = 0;

    static const HotkeyModifiers command;
    static const HotkeyModifiers shift;
    static const HotkeyModifiers option;
    static const HotkeyModifiers control;
    static const HotkeyModifiers all;

    constexpr bool contains(HotkeyModifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool intersects(HotkeyModifiers other) const { return (rawValue & other.rawValue) != 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }

    // ⌃⌥⇧⌘ order, only the members present.
    QString symbols() const;

    friend constexpr HotkeyModifiers operator|(HotkeyModifiers a, HotkeyModifiers b) { return {a.rawValue | b.rawValue}; }
    friend constexpr HotkeyModifiers operator&(HotkeyModifiers a, HotkeyModifiers b) { return {a.rawValue & b.rawValue}; }
    friend constexpr bool operator==(HotkeyModifiers, HotkeyModifiers) = default;
};

inline constexpr HotkeyModifiers HotkeyModifiers::command{0x100};
inline constexpr HotkeyModifiers HotkeyModifiers::shift{0x200};
inline constexpr HotkeyModifiers HotkeyModifiers::option{0x800};
inline constexpr HotkeyModifiers HotkeyModifiers::control{0x1000};
inline constexpr HotkeyModifiers HotkeyModifiers::all{0x1B00};

} // namespace kivano
