/*
 * Follows hotkeys from their stored JSON form to the list that gets registered. Key codes and
 * modifier bits form a hotkey, which can be shown, checked and turned into a menu key. Custom
 * entries are read against those checks, then laid over the default hotkeys of an ordered list of
 * actions, and conflicts are settled so that one combination goes to one action. Reassigning swaps
 * combinations and writes back only what differs from the defaults. The last tests fix the real
 * actions, their defaults by preset and channel, and their numbers and names.
 */
#include "core/shell/CustomHotkeys.h"
#include "core/shell/HotkeyAction.h"
#include "core/shell/HotkeyAssignments.h"
#include "core/shell/KeyCombo.h"
#include "core/shell/KeyNames.h"

#include <gtest/gtest.h>

using namespace kivano;
using json = nlohmann::json;

namespace {
// As raw bits this is 0x100 + 0x200 = 0x300, or 768 in the JSON entries below; option and shift
// give 0x800 + 0x200 = 0xA00, or 2560.
constexpr HotkeyModifiers kCmdShift = HotkeyModifiers::command | HotkeyModifiers::shift;
constexpr HotkeyModifiers kOptShift = HotkeyModifiers::option | HotkeyModifiers::shift;
} // namespace

TEST(HotkeyModifiers, SymbolsFollowFixedOrder)
{
    // Symbols come out as control, option, shift, command, whatever the bits' numeric order. The
    // last row has the extra bit 0x10000, which adds no symbol.
    const struct {
        quint32 raw;
        const char16_t* symbols;
    } cases[] = {
        {0, u""}, {0x100, u"⌘"}, {0x300, u"⇧⌘"}, {0xA00, u"⌥⇧"}, {0x1B00, u"⌃⌥⇧⌘"}, {0x1100, u"⌃⌘"},
        {0x10100, u"⌘"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotkeyModifiers{c.raw}.symbols(), QString::fromUtf16(c.symbols)) << c.raw;
}

TEST(Hotkey, DropsBitsOutsideTheFourModifiers)
{
    // The constructor masks the bits: 0x10100 becomes 0x100. Without that, two hotkeys for the
    // same keys could compare unequal.
    const Hotkey hotkey(21, HotkeyModifiers{0x10100});
    EXPECT_EQ(hotkey.modifiers, HotkeyModifiers::command);
    EXPECT_EQ(hotkey, Hotkey(21, HotkeyModifiers::command));
}

TEST(Hotkey, Display)
{
    EXPECT_EQ(Hotkey(21, kCmdShift).display(), QString::fromUtf16(u"⇧⌘4"));
    EXPECT_EQ(Hotkey(49, HotkeyModifiers::control | HotkeyModifiers::option).display(),
              QString::fromUtf16(u"⌃⌥Space"));
    // A code without a name is shown as # and its number, so the display text is not empty.
    EXPECT_EQ(Hotkey(130, HotkeyModifiers::all).display(), QString::fromUtf16(u"⌃⌥⇧⌘#130"));
}

TEST(Hotkey, IsAllowed)
{
    // A function key is allowed bare or with shift; other keys need command, option or control.
    // Codes above 127 are refused even with command, while 127 passes although it has no name.
    const struct {
        quint32 keyCode;
        HotkeyModifiers modifiers;
        bool allowed;
    } cases[] = {
        {21, kCmdShift, true},
        {21, HotkeyModifiers::shift, false},             // shift alone is not enough
        {21, HotkeyModifiers{}, false},
        {96, HotkeyModifiers{}, true},                   // F5 bare
        {90, HotkeyModifiers::shift, true},              // F20
        {4, HotkeyModifiers::control, true},
        {4, HotkeyModifiers::option, true},
        {128, HotkeyModifiers::command, false},
        {127, HotkeyModifiers::command, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hotkey(c.keyCode, c.modifiers).isAllowed(), c.allowed) << c.keyCode << " " << c.modifiers.rawValue;
}

TEST(KeyNames, NamesByPosition)
{
    const struct {
        quint32 code;
        const char16_t* name;
    } cases[] = {
        {0, u"A"},       {4, u"H"},         {21, u"4"},           {29, u"0"},        {10, u"§"},
        {42, u"\\"},     {49, u"Space"},    {53, u"Esc"},         {36, u"↩"},        {117, u"⌦"},
        {122, u"F1"},    {105, u"F13"},     {90, u"F20"},         {82, u"Keypad 0"}, {92, u"Keypad 9"},
        {71, u"Clear"},  {76, u"Keypad Enter"}, {130, u"#130"},   {114, u"#114"},    {127, u"#127"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyNames::name(c.code), QString::fromUtf16(c.name)) << c.code;
}

TEST(KeyNames, TableHasOneHundredNamedKeys)
{
    // A leading # marks the fallback for an unnamed code, so counting the other results counts the
    // table's entries.
    int named = 0;
    for (quint32 code = 0; code < 256; ++code)
        named += KeyNames::name(code).startsWith('#') ? 0 : 1;
    EXPECT_EQ(named, 100);
    // Function key codes are scattered, with F1 at 122, F5 at 96 and F20 at 90, so a range test
    // would not do. 64 and 65 are neighbours with different answers.
    EXPECT_TRUE(KeyNames::isFunctionKey(64));
    EXPECT_FALSE(KeyNames::isFunctionKey(65));
}

TEST(KeyCombo, MenuKey)
{
    // Letters are lower case, and function keys use consecutive private characters: F1 is 0xF704,
    // so F20 is 0xF704 + 19 = 0xF717. An empty string means no menu key, which also happens to
    // keys that do have a name, such as § (10) and Clear (71).
    const struct {
        quint32 code;
        QString key;
    } cases[] = {
        {0, "a"}, {21, "4"}, {43, ","}, {122, QString(QChar(0xF704))}, {90, QString(QChar(0xF717))},
        {49, " "}, {53, QString(QChar(0x1B))}, {126, QString(QChar(0xF700))}, {65, ""}, {10, ""}, {71, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCombo::menuKey(c.code), c.key) << c.code;
    EXPECT_EQ(KeyCombo::from(Hotkey(4, kOptShift)), (KeyCombo{4, 0xA00, "h"}));
}

TEST(CustomHotkeys, ReadsOnlyValidAllowedEntries)
{
    using Override = CustomHotkeys::Override;
    // There are three outcomes: a hotkey, switched off (the empty object), and nullopt for an
    // entry to be ignored. Half an entry is ignored, not taken as off. 4294967552 is 2^32 + 256
    // and would turn into plain command if cut to 32 bits, so the range has to be checked before
    // narrowing. 65792 is 0x10100, which fits and is masked down to command.
    const struct {
        const char* entry;
        std::optional<Override> expected;
    } cases[] = {
        {R"({"keyCode": 21, "modifiers": 768})", Override::with(Hotkey(21, kCmdShift))},
        {R"({})", Override::disabled()},
        {R"({"keyCode": 21, "modifiers": 512})", std::nullopt},          // shift alone
        {R"({"keyCode": 96, "modifiers": 0})", Override::with(Hotkey(96, {}))},
        {R"({"keyCode": 128, "modifiers": 256})", std::nullopt},
        {R"({"keyCode": -1, "modifiers": 256})", std::nullopt},
        {R"({"keyCode": 21, "modifiers": -256})", std::nullopt},
        {R"({"keyCode": 21, "modifiers": 4294967552})", std::nullopt},   // above 32 bits
        {R"({"keyCode": 21, "modifiers": 65792})", Override::with(Hotkey(21, HotkeyModifiers::command))},
        {R"({"keyCode": 21.5, "modifiers": 256})", std::nullopt},
        {R"({"keyCode": "21", "modifiers": 256})", std::nullopt},
        {R"({"keyCode": 21})", std::nullopt},
        {R"({"modifiers": 256})", std::nullopt},
        {R"([])", std::nullopt},
        {R"(true)", std::nullopt},
    };
    for (const auto& c : cases) {
        // A braced list of pairs that start with a string becomes a JSON object, so this builds
        // the settings with one action in them.
        const CustomHotkeys custom(json{{"captureArea", json::parse(c.entry)}});
        EXPECT_EQ(custom.override("captureArea"), c.expected) << c.entry;
    }
    // Absent settings and settings of the wrong JSON type both read as no overrides.
    EXPECT_EQ(CustomHotkeys(std::nullopt).override("captureArea"), std::nullopt);
    EXPECT_TRUE(CustomHotkeys(json::array()).isEmpty());
}

TEST(CustomHotkeys, WritesStoredForm)
{
    // Switching off is stored as an empty object, whereas remove deletes the key and so brings the
    // default back. The two must stay distinct in the stored form.
    CustomHotkeys custom;
    custom.set(CustomHotkeys::Override::with(Hotkey(21, kOptShift)), "captureArea");
    custom.set(CustomHotkeys::Override::disabled(), "history");
    EXPECT_EQ(custom.dictionary, json::parse(R"({"captureArea": {"keyCode": 21, "modifiers": 2560}, "history": {}})"));
    custom.remove("history");
    EXPECT_EQ(custom.dictionary.size(), 1u);
    custom.removeAll();
    EXPECT_TRUE(custom.isEmpty());
}

namespace {

// The three differ in key code alone, so a conflict in the tests below comes from using the same
// constant twice.
const Hotkey kA(0, kCmdShift);
const Hotkey kB(11, kCmdShift);
const Hotkey kC(8, kCmdShift);

json entry(const Hotkey& hotkey)
{
    return {{"keyCode", hotkey.keyCode}, {"modifiers", hotkey.modifiers.rawValue}};
}

// The order of the action list matters, because "first" wins over "second" when both have equal
// claims. The custom argument defaults to an object, since a default-constructed json would be
// null.
HotkeyAssignments twoActions(const json& custom = json::object())
{
    return HotkeyAssignments({"first", "second"}, {{"first", kA}, {"second", kB}}, CustomHotkeys(custom));
}

} // namespace

TEST(HotkeyAssignments, Resolution)
{
    // An override outranks a default, and between two overrides the earlier action wins. When
    // "second" is set to kA, the default of "first" loses although it comes earlier; "first" is
    // then reported as conflicted and gets no replacement. A switched-off action appears in
    // neither list.
    const struct {
        const char* label;
        json custom;
        QList<HotkeyRegistration> registrations;
        QStringList conflicted;
    } cases[] = {
        {"defaults", json::object(), {{"first", kA}, {"second", kB}}, {}},
        {"off is neither registered nor conflicted", {{"first", json::object()}}, {{"second", kB}}, {}},
        {"two overrides on one combination", {{"first", entry(kC)}, {"second", entry(kC)}}, {{"first", kC}}, {"second"}},
        {"an override beats an earlier default", {{"second", entry(kA)}}, {{"second", kA}}, {"first"}},
        {"an invalid entry falls back to the default", {{"first", {{"keyCode", 0}, {"modifiers", 512}}}},
         {{"first", kA}, {"second", kB}}, {}},
        {"names that are not actions are ignored", {{"other", entry(kA)}}, {{"first", kA}, {"second", kB}}, {}},
    };
    for (const auto& c : cases) {
        const HotkeyAssignments assignments = twoActions(c.custom);
        EXPECT_EQ(assignments.registrations(), c.registrations) << c.label;
        EXPECT_EQ(assignments.conflicted(), c.conflicted) << c.label;
    }
}

TEST(HotkeyAssignments, EmptyActionsResolveToNothing)
{
    // Defaults and overrides count only for listed actions, so both entries for "first" have no
    // effect here.
    const HotkeyAssignments assignments({}, {{"first", kA}}, CustomHotkeys(json{{"first", entry(kB)}}));
    EXPECT_TRUE(assignments.registrations().isEmpty());
    EXPECT_TRUE(assignments.conflicted().isEmpty());
}

TEST(HotkeyAssignments, SwitchedOffActionWantsNothing)
{
    HotkeyAssignments assignments = twoActions();
    // Turning off stores an override that hides the default; reset drops the override and kA
    // returns.
    assignments.turnOff("first");
    EXPECT_EQ(assignments.hotkey("first"), std::nullopt);
    EXPECT_EQ(assignments.registeredHotkey("first"), std::nullopt);
    assignments.reset("first");
    EXPECT_EQ(assignments.registeredHotkey("first"), kA);
}

TEST(HotkeyAssignments, ConflictedActionHasNoRegisteredHotkey)
{
    const HotkeyAssignments assignments = twoActions({{"second", entry(kA)}});
    // hotkey tells what the action wants and registeredHotkey what it really gets, so a difference
    // between them reveals a conflict.
    EXPECT_EQ(assignments.hotkey("first"), kA);
    EXPECT_EQ(assignments.registeredHotkey("first"), std::nullopt);
    EXPECT_EQ(assignments.registeredHotkey("second"), kA);
}

TEST(HotkeyAssignments, AssigningAnotherActionsDefaultSwapsAndSwapsBack)
{
    // assign returns the action that lost the combination, and that action receives the old one of
    // the caller. After the second swap both actions are back on their defaults, so their
    // overrides are removed instead of being stored as copies of the defaults.
    HotkeyAssignments assignments = twoActions();
    EXPECT_EQ(assignments.assign(kB, "first"), QString("second"));
    EXPECT_EQ(assignments.custom().dictionary, json({{"first", entry(kB)}, {"second", entry(kA)}}));
    EXPECT_EQ(assignments.assign(kA, "first"), QString("second"));
    EXPECT_TRUE(assignments.custom().isEmpty());
}

TEST(HotkeyAssignments, AssigningAFreeCombinationChangesOnlyThatAction)
{
    HotkeyAssignments assignments = twoActions();
    EXPECT_EQ(assignments.assign(kC, "second"), std::nullopt);
    EXPECT_EQ(assignments.custom().dictionary, json({{"second", entry(kC)}}));
}

TEST(HotkeyAssignments, DisplacedActionWithoutPartnerComboIsSwitchedOff)
{
    // "first" is off and has no combination to hand over, so "second" is switched off explicitly.
    // Left without an override, it would still want its default kB and show up as conflicted.
    HotkeyAssignments assignments = twoActions({{"first", json::object()}});
    EXPECT_EQ(assignments.assign(kB, "first"), QString("second"));
    EXPECT_EQ(assignments.custom().dictionary, json({{"first", entry(kB)}, {"second", json::object()}}));
    EXPECT_EQ(assignments.registrations(), (QList<HotkeyRegistration>{{"first", kB}}));
}

// The eleven default hot keys: the four number keys follow the preset, the seven letter keys
// are always option+shift (0xA00); command+shift is 0x300. The development channel has none.
TEST(HotkeyActions, DefaultsByActionPresetAndChannel)
{
    const struct {
        const char* action;
        quint32 keyCode;
        quint32 standard;    // modifiers with the preset "standard", absent or unknown
        quint32 optionShift; // modifiers with the preset "optionShift"
    } table[] = {
        {"captureArea", 21, 0x300, 0xA00},         {"captureWindow", 13, 0xA00, 0xA00},
        {"captureFullscreen", 20, 0x300, 0xA00},   {"captureText", 19, 0x300, 0xA00},
        {"history", 4, 0xA00, 0xA00},              {"restoreLast", 6, 0xA00, 0xA00},
        {"capturePreviousArea", 15, 0xA00, 0xA00}, {"selfTimer", 17, 0xA00, 0xA00},
        {"scrollingCapture", 1, 0xA00, 0xA00},     {"recordScreen", 23, 0x300, 0xA00},
        {"addClipboard", 9, 0xA00, 0xA00},
    };
    // An unknown preset such as "bogus" behaves like "standard".
    const struct {
        DesktopChannel channel;
        std::optional<QString> preset;
        bool optionShift;
    } states[] = {
        {DesktopChannel::stable, std::nullopt, false},          {DesktopChannel::stable, QString("standard"), false},
        {DesktopChannel::stable, QString("optionShift"), true}, {DesktopChannel::beta, QString("bogus"), false},
        {DesktopChannel::beta, QString("optionShift"), true},
    };
    for (const auto& state : states) {
        const HotkeyAssignments assignments = HotkeyActions::assignments(CustomHotkeys(), state.channel, state.preset);
        // With eleven registrations and no conflicts, the defaults are distinct under both
        // presets, so a changed default must not collide with another in either column.
        EXPECT_EQ(assignments.registrations().size(), 11);
        EXPECT_TRUE(assignments.conflicted().isEmpty());
        for (const auto& row : table) {
            const Hotkey expected(row.keyCode, HotkeyModifiers{state.optionShift ? row.optionShift : row.standard});
            EXPECT_EQ(assignments.registeredHotkey(row.action), expected)
                << row.action << " preset " << state.preset.value_or("none").toStdString();
        }
    }
    for (const auto& preset : {std::optional<QString>(), std::optional<QString>("optionShift")}) {
        const auto dev = HotkeyActions::assignments(CustomHotkeys(), DesktopChannel::dev, preset);
        EXPECT_TRUE(dev.registrations().isEmpty());
    }
    // The development channel lacks only the defaults: an override the user has set is still
    // registered there.
    const auto devOverride = HotkeyActions::assignments(CustomHotkeys(json{{"history", entry(kA)}}), DesktopChannel::dev, {});
    EXPECT_EQ(devOverride.registrations(), (QList<HotkeyRegistration>{{"history", kA}}));
}

TEST(HotkeyActions, RawValuesAndNames)
{
    // Raw values run from 1 to 11, so 0 and 12 on either side must give nothing.
    EXPECT_EQ(HotkeyActions::fromRawValue(1), HotkeyAction::captureArea);
    EXPECT_EQ(HotkeyActions::fromRawValue(11), HotkeyAction::addClipboard);
    EXPECT_EQ(HotkeyActions::fromRawValue(0), std::nullopt);
    EXPECT_EQ(HotkeyActions::fromRawValue(12), std::nullopt);
    EXPECT_EQ(HotkeyActions::fromName("scrollingCapture"), HotkeyAction::scrollingCapture);
    EXPECT_EQ(HotkeyActions::fromName("ScrollingCapture"), std::nullopt);
    EXPECT_EQ(HotkeyActions::title(HotkeyAction::captureArea), QString::fromUtf8("영역 캡처"));
}
