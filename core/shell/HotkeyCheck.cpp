#include "core/shell/HotkeyCheck.h"

#include "core/shell/KeyNames.h"

namespace kivano::HotkeyCheck {

namespace {

// Ctrl with a letter or digit, or Ctrl+Shift with a letter: the pattern applications follow
// even where the table has no name for the key.
bool followsStandardPattern(const Hotkey& hotkey)
{
    const QString name = KeyNames::name(hotkey.keyCode);
    if (name.size() != 1 || name.at(0).unicode() > 0x7f)
        return false;
    const char c = char(name.at(0).unicode());
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (hotkey.modifiers == HotkeyModifiers::command)
        return letter || digit;
    if (hotkey.modifiers == (HotkeyModifiers::command | HotkeyModifiers::shift))
        return letter;
    return false;
}

} // namespace

HotkeyVerdict verdict(const Hotkey& hotkey, const QList<Hotkey>& systemHotkeys, const QList<Hotkey>& screenshotHotkeys)
{
    using Kind = HotkeyVerdict::Kind;
    if (!hotkey.isAllowed())
        return {Kind::notAllowed, std::nullopt};
    // Before the system list: the program switches a screenshot shortcut off while it runs.
    if (screenshotHotkeys.contains(hotkey))
        return {Kind::accepted, std::nullopt};
    if (systemHotkeys.contains(hotkey))
        return {Kind::usedByMacOS, std::nullopt};
    const auto& keys = StandardShortcuts::keys();
    if (const auto it = keys.constFind(hotkey); it != keys.constEnd())
        return {Kind::standardShortcut, it.value()};
    if (followsStandardPattern(hotkey))
        return {Kind::standardShortcut, std::nullopt};
    return {Kind::accepted, std::nullopt};
}

} // namespace kivano::HotkeyCheck
