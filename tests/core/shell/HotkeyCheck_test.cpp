/*
 * Checks how a key combination is judged before the user may take it as a hotkey. The call under
 * test gets the combination, the system's enabled hotkeys and the system's screenshot hotkeys, in
 * that order, and answers with a kind plus an optional standard shortcut. The tests fill or empty
 * those lists to show which rule wins: an unallowed key loses first, a screenshot entry overrides
 * a system entry, and a system entry overrides the standard table. The last test ties that table
 * to the names of its shortcuts.
 */
#include "core/shell/HotkeyCheck.h"

#include <gtest/gtest.h>
#include <set>

using namespace kivano;

namespace {

constexpr HotkeyModifiers kCommand = HotkeyModifiers::command;
constexpr HotkeyModifiers kShift = HotkeyModifiers::shift;
constexpr HotkeyModifiers kOption = HotkeyModifiers::option;
constexpr HotkeyModifiers kControl = HotkeyModifiers::control;
constexpr HotkeyModifiers kNone{};

using Kind = HotkeyVerdict::Kind;

// An empty shortcut still means a standardShortcut verdict: the combination fits the general
// pattern, but no particular command is known for it.
HotkeyVerdict standard(std::optional<StandardShortcut> shortcut)
{
    return {Kind::standardShortcut, shortcut};
}

const HotkeyVerdict kAccepted{Kind::accepted, std::nullopt};
const HotkeyVerdict kNotAllowed{Kind::notAllowed, std::nullopt};

} // namespace

TEST(HotkeyCheck, VerdictsWithEmptySystemLists)
{
    // The labels use the Linux key names, while the data uses command for Ctrl, control for Super
    // and option for Alt. With both lists empty, only the allowed rule, the table and the pattern
    // decide. Ctrl+K (code 40) has no table entry but fits the pattern, so it is standard without
    // a name; adding Alt takes it out of the pattern and it is accepted.
    const struct {
        const char* what;
        Hotkey hotkey;
        HotkeyVerdict verdict;
    } cases[] = {
        {"code 128 with Ctrl", {128, kCommand}, kNotAllowed},
        {"Shift+4", {21, kShift}, kNotAllowed},
        {"4 alone", {21, kNone}, kNotAllowed},
        {"F13 (Print) alone", {105, kNone}, kAccepted},
        {"Ctrl+K: only the pattern", {40, kCommand}, standard(std::nullopt)},
        {"Ctrl+1: only the pattern", {18, kCommand}, standard(std::nullopt)},
        {"Ctrl+Shift+1: digits need Ctrl alone", {18, kCommand | kShift}, kAccepted},
        {"Ctrl+Shift+K", {40, kCommand | kShift}, standard(std::nullopt)},
        {"Ctrl+,", {43, kCommand}, standard(StandardShortcut::settings)},
        {"Ctrl+§ is not ASCII", {10, kCommand}, kAccepted},
        {"Ctrl+Space has a long name", {49, kCommand}, kAccepted},
        {"Super+Ctrl+Space", {49, kControl | kCommand}, standard(StandardShortcut::emoji)},
        {"Ctrl+Alt+Esc", {53, kOption | kCommand}, standard(StandardShortcut::forceQuit)},
        {"Ctrl+Alt+K not in the table", {40, kOption | kCommand}, kAccepted},
        {"Super+Alt+K", {40, kControl | kOption}, kAccepted},
        {"Ctrl+Shift+Alt+V", {9, kCommand | kShift | kOption}, standard(StandardShortcut::pasteAndMatchStyle)},
        {"Ctrl+Shift+R", {15, kCommand | kShift}, standard(StandardShortcut::reload)},
        {"Ctrl+Q", {12, kCommand}, standard(StandardShortcut::quit)},
        {"Ctrl+Shift+L", {37, kCommand | kShift}, standard(StandardShortcut::downloadsFolder)},
        // The desktop's own keys for the same commands.
        {"Super+L", {37, kControl}, standard(StandardShortcut::lockScreen)},
        {"Ctrl+Alt+L", {37, kCommand | kOption}, standard(StandardShortcut::lockScreen)},
        {"F11", {103, kNone}, standard(StandardShortcut::fullScreen)},
        {"F5", {96, kNone}, standard(StandardShortcut::reload)},
        {"F3", {99, kNone}, standard(StandardShortcut::findNext)},
        {"Alt+F4", {118, kOption}, standard(StandardShortcut::closeWindow)},
        {"Alt+Home", {115, kOption}, standard(StandardShortcut::homeFolder)},
        {"Ctrl+Y", {16, kCommand}, standard(StandardShortcut::redo)},
        {"Ctrl+L", {37, kCommand}, standard(StandardShortcut::goToFolder)},
        {"Alt+Shift+4 (the preset's area key)", {21, kOption | kShift}, kAccepted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotkeyCheck::verdict(c.hotkey, {}, {}), c.verdict) << c.what;
}

TEST(HotkeyCheck, ScreenshotListComesBeforeTheSystemList)
{
    // The same value stands in both lists in the first check, as a screenshot hotkey that is
    // switched on would. It is accepted there and refused once the screenshot list is empty.
    const Hotkey area(21, kCommand | kShift);
    EXPECT_EQ(HotkeyCheck::verdict(area, {area}, {area}), kAccepted);
    EXPECT_EQ(HotkeyCheck::verdict(area, {area}, {}), (HotkeyVerdict{Kind::usedByMacOS, std::nullopt}));
    // The system list beats the standard table, and an unallowed key stays unallowed.
    const Hotkey copy(8, kCommand);
    EXPECT_EQ(HotkeyCheck::verdict(copy, {copy}, {}), (HotkeyVerdict{Kind::usedByMacOS, std::nullopt}));
    const Hotkey shift4(21, kShift);
    EXPECT_EQ(HotkeyCheck::verdict(shift4, {shift4}, {shift4}), kNotAllowed);
}

TEST(HotkeyCheck, StandardShortcutNamesRoundTrip)
{
    // A new enumerator has to raise this count and the one at the end of the test.
    EXPECT_EQ(StandardShortcuts::allCases().size(), 40);
    for (StandardShortcut shortcut : StandardShortcuts::allCases())
        EXPECT_EQ(StandardShortcuts::fromName(StandardShortcuts::name(shortcut)), shortcut);
    // The enumerator ends in an underscore because new is a C++ keyword; its name leaves the
    // underscore out.
    EXPECT_EQ(StandardShortcuts::name(StandardShortcut::new_), "new");
    EXPECT_EQ(StandardShortcuts::name(StandardShortcut::pasteAndMatchStyle), "pasteAndMatchStyle");
    // Lookup by name is case-sensitive.
    EXPECT_EQ(StandardShortcuts::fromName("Undo"), std::nullopt);
    // Every case is reachable by at least one combination.
    std::set<StandardShortcut> reached;
    // Iterating yields the shortcuts, not the key combinations. One shortcut can appear several
    // times, as reload does for F5 and Ctrl+Shift+R, so the set removes repeats before the count.
    for (StandardShortcut shortcut : StandardShortcuts::keys())
        reached.insert(shortcut);
    EXPECT_EQ(reached.size(), 40);
}
