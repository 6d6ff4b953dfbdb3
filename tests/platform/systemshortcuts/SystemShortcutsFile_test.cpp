/*
 * Checks system shortcuts kept in a JSON file, where "screenshot" maps numeric ids to entries and
 * "symbolic" is a list of hotkeys. Each fixture test writes its own JSON into a temporary home and
 * reads it back through one SystemShortcutsFile. That object is built before the file exists and
 * sees later rewrites, so it must not hold on to content from an earlier read.
 */
#include "platform/systemshortcuts/SystemShortcutsFile.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The order of the members matters: path is built from home, and file from path.
struct SystemShortcutsFileTest : ::testing::Test {
    kivano::test::TempHome home;
    QString path = home.path() + "/shortcuts.json";
    SystemShortcutsFile file{path};

    void write(const QByteArray& json)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(json);
    }
};

} // namespace

TEST_F(SystemShortcutsFileTest, ReadsAndSwitchesTheScreenshotShortcuts)
{
    // In the symbolic list 768 is 0x300 and passes unchanged, while 65792 is 0x10100 and comes
    // back as 0x100.
    write(R"({"screenshot": {"30": {"keyCode": 21, "flags": 1179648, "enabled": true, "userEnabled": false},
                             "31": {"keyCode": 21, "flags": 1441792, "enabled": false}},
              "symbolic": [{"keyCode": 21, "modifiers": 768, "enabled": true},
                           {"keyCode": 49, "modifiers": 4352, "enabled": false},
                           {"keyCode": 3, "modifiers": 65792, "enabled": true}]})");
    const auto value = file.read(30);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->keyCode, 21);
    EXPECT_EQ(value->flags, 1179648u);
    EXPECT_TRUE(file.isEnabled(30));
    EXPECT_FALSE(file.isEnabled(31));
    // The user's wish is separate from the current state: 30 is enabled though the user wants it
    // off. A missing "userEnabled" and a missing entry both count as yes.
    EXPECT_FALSE(file.userWantsEnabled(30));
    EXPECT_TRUE(file.userWantsEnabled(31)) << "nothing said means yes";
    EXPECT_TRUE(file.userWantsEnabled(28));
    // Extra modifier bits are dropped; switched-off entries are left out.
    EXPECT_EQ(file.listEnabled(), (QList<Hotkey>{Hotkey(21, HotkeyModifiers{0x300}), Hotkey(3, HotkeyModifiers{0x100})}));

    EXPECT_TRUE(file.setEnabled(30, false));
    EXPECT_FALSE(file.isEnabled(30));
    EXPECT_EQ(file.read(30)->keyCode, 21) << "the rest of the entry stays";
    EXPECT_FALSE(file.userWantsEnabled(30));
    EXPECT_FALSE(file.setEnabled(28, true)) << "no such shortcut";
}

TEST_F(SystemShortcutsFileTest, DamagedOrMissingEntriesDoNotRead)
{
    // One defect for each id: a key code above 65535, a negative one, no flags, an array for an
    // entry, and flags that are text. Id 5 is absent, and "symbolic" is an object instead of a
    // list.
    write(R"({"screenshot": {"28": {"keyCode": 70000, "flags": 0}, "29": {"keyCode": -1, "flags": 0},
                             "30": {"keyCode": 21}, "31": [], "184": {"keyCode": 21, "flags": "x"}},
              "symbolic": {"keyCode": 1}})");
    for (qint32 id : {28, 29, 30, 31, 184, 5})
        EXPECT_FALSE(file.read(id)) << id;
    EXPECT_TRUE(file.listEnabled().isEmpty());
    write("not json");
    EXPECT_FALSE(file.read(30));
    EXPECT_FALSE(file.setEnabled(30, false));
    QFile::remove(path);
    EXPECT_FALSE(file.isEnabled(30));
    EXPECT_TRUE(file.listEnabled().isEmpty());
}

TEST(SystemShortcutsFileChoice, OnlyTheVariableNamesABackend)
{
    // The environment belongs to the whole process, so the variable is cleared before and after. A
    // path to no file still gives a backend, since existence is not checked here.
    qunsetenv("KIVANO_SYSTEM_SHORTCUTS_FILE");
    EXPECT_EQ(SystemShortcutsFile::fromEnvironment(), nullptr);
    qputenv("KIVANO_SYSTEM_SHORTCUTS_FILE", "/nonexistent/shortcuts.json");
    EXPECT_NE(SystemShortcutsFile::fromEnvironment(), nullptr);
    qunsetenv("KIVANO_SYSTEM_SHORTCUTS_FILE");
}
