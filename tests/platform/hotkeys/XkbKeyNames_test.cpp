/*
 * Checks the mapping from stored macOS key codes to XKB key names and evdev codes, and the way
 * back from name to code. The first test pins sample positions; the second walks codes 0 to 127
 * and ties the mapping to KeyNames, so a key known to one side alone fails, apart from Insert.
 */
#include "core/shell/KeyNames.h"
#include "platform/hotkeys/XkbKeyNames.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(XkbKeyNames, PositionsOfStoredKeyCodes)
{
    const struct {
        quint32 macCode;
        const char* name;
        quint32 evdev;
    } cases[] = {
        {0, "AC01", 30},   {4, "AC06", 35},  {21, "AE04", 5},  {20, "AE03", 4},  {29, "AE10", 11},
        {10, "LSGT", 86},  {50, "TLDE", 41}, {49, "SPCE", 57}, {53, "ESC", 1},   {114, "INS", 110},
        {71, "NMLK", 69},  {92, "KP9", 73},  {122, "FK01", 59}, {105, "PRSC", 99}, {107, "SCLK", 70},
        {113, "PAUS", 119}, {106, "FK16", 186}, {90, "FK20", 190},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XkbKeyNames::position(c.macCode), (XkbKeyNames::KeyPosition{c.name, c.evdev})) << c.macCode;
}

TEST(XkbKeyNames, EveryNamedKeyHasAPositionAndMapsBack)
{
    int mapped = 0;
    for (quint32 code = 0; code < 128; ++code) {
        const auto position = XkbKeyNames::position(code);
        const bool named = !KeyNames::name(code).startsWith('#');
        // Insert (114) has a position but no display name of its own.
        EXPECT_EQ(position.has_value(), named || code == 114) << code;
        if (position) {
            EXPECT_EQ(XkbKeyNames::macKeyCode(position->name), code) << code;
            ++mapped;
        }
    }
    // Pins the total, because the loop would accept a key that had gone from both sides at once.
    EXPECT_EQ(mapped, 101);
    EXPECT_EQ(XkbKeyNames::macKeyCode("LCTL"), std::nullopt);
    EXPECT_EQ(XkbKeyNames::position(128), std::nullopt);
}
