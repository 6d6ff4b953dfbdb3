/*
 * Records shortcuts with real pointer and key input, sent by xdotool to a window under an X server
 * and window manager. The tests use the process's shared controller and the standard defaults, not
 * private ones. Input can reach the program some time after xdotool returns, so the steps wait for
 * their effect before going on: first the focus, then the recorder's action, then the stored value
 * or the note.
 */
#include "app/services/Settings.h"
#include "app/settings/SettingsView.h"
#include "app/settings/SettingsWindowController.h"
#include "app/settings/ShortcutSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "support/TempHome.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

const QString kHelpers = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers");

// A failed ASSERT here leaves only this function; the test goes on with the failure recorded.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0);
}

// The settings window of this process, open at the shortcut section and holding the focus.
ShortcutSettings& openShortcuts()
{
    SettingsWindowController& controller = SettingsWindowController::shared();
    controller.show(SettingsSection::shortcuts);
    // xdotool types into whichever window has the focus, so keys sent before this would go
    // elsewhere.
    EXPECT_TRUE(waitUntil([&] { return controller.window()->isActiveWindow(); }));
    return *static_cast<ShortcutSettings*>(controller.view()->page(SettingsSection::shortcuts));
}

void clickKeyButton(ShortcutSettings& page, HotkeyAction action)
{
    QPushButton* button = page.row(action)->keyButton();
    const QPoint centre = button->mapToGlobal(button->rect().center());
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    // A key sent before the recorder listens would be lost to it.
    ASSERT_TRUE(waitUntil([&] { return SettingsWindowController::shared().model().recorder().action() == action; }));
}

QStringList notes(ShortcutSettings& page, HotkeyAction action)
{
    QStringList texts;
    for (QLabel* label : page.row(action)->findChildren<QLabel*>("note")) {
        if (label->isVisible())
            texts << label->text();
    }
    return texts;
}

// A JSON null stands for no stored shortcuts, so the tests can compare the result directly.
nlohmann::json stored()
{
    return UserDefaults::standard().object("customHotkeys").value_or(nullptr);
}

} // namespace

TEST(SettingsRecorderX, KeyTypedOnTheKeyboardIsStoredByPosition)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    ShortcutSettings& page = openShortcuts();
    clickKeyButton(page, HotkeyAction::captureArea);

    xdotool({"key", "ctrl+alt+5"});
    ASSERT_TRUE(waitUntil([] { return stored() != nullptr; }));
    // 2304 is 256 for Ctrl plus 2048 for Alt. Shift adds 512 in the second recording, giving 2816.
    EXPECT_EQ(stored(), (nlohmann::json{{"captureArea", {{"keyCode", 23}, {"modifiers", 2304}}}}));
    EXPECT_EQ(page.row(HotkeyAction::captureArea)->keyButton()->text(), "Ctrl+Alt+5");
    EXPECT_FALSE(SettingsWindowController::shared().model().recorder().isRecording());

    clickKeyButton(page, HotkeyAction::captureFullscreen);
    xdotool({"key", "ctrl+alt+shift+3"});
    // The first shortcut is already stored, so a wait for any value at all would end at once.
    ASSERT_TRUE(waitUntil([] { return stored().contains("captureFullscreen"); }));
    EXPECT_EQ(stored()["captureFullscreen"], (nlohmann::json{{"keyCode", 20}, {"modifiers", 2816}}))
        << "Shift turns 3 into # but the key's place is stored";
}

TEST(SettingsRecorderX, KeyAnotherProgramHoldsIsRefused)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    const QString ready = home.path() + "/grabbed";
    xSession().spawn({kHelpers + "/keygrab/kivano-test-keygrab", ready});
    // The helper's file is waited for, so that the key press cannot overtake the helper's start.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    ShortcutSettings& page = openShortcuts();
    clickKeyButton(page, HotkeyAction::selfTimer);

    xdotool({"key", "alt+shift+h"});
    const QString refused = QString::fromUtf8("시스템이 쓰는 단축키라 쓸 수 없습니다(Alt+Shift+H)");
    // The note is waited for first. Nothing is stored before the key arrives either, so the check
    // on the store alone would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return notes(page, HotkeyAction::selfTimer) == QStringList{refused}; }))
        << notes(page, HotkeyAction::selfTimer).join('|').toStdString();
    EXPECT_EQ(stored(), nullptr);
}

TEST(SettingsRecorderX, AnotherWindowTakingTheFocusEndsTheRecording)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    ShortcutSettings& page = openShortcuts();
    clickKeyButton(page, HotkeyAction::history);
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << "the window holds the keyboard while the row records";

    X11Probe probe;
    ForeignWindow front;
    ASSERT_TRUE(front.activate(probe));
    EXPECT_TRUE(waitUntil([] { return !SettingsWindowController::shared().model().recorder().isRecording(); }));
    EXPECT_TRUE(waitUntil([] { return !keyboardIsGrabbed(); })) << "the keyboard is given back";
    xdotool({"key", "ctrl+alt+5"});
    // The condition never holds, so this is a plain pause that gives a stray key press time to
    // arrive before the store is checked.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(stored(), nullptr);
}
