/*
 * Tests the shortcut section by clicking the rows' key buttons and sending made-up key events to
 * the page. A click starts the recorder, a key press is then stored, refused or warned about, and
 * the row's text, its notes and the customHotkeys value show which. Keys are stored by their place
 * on the keyboard, not by the character they produce, so each press carries both a Qt key and a
 * stored key code. In customHotkeys a missing entry means the default and an empty object means
 * switched off.
 */
#include "SettingsFixture.h"

#include "app/settings/ShortcutSettings.h"
#include "platform/hotkeys/XkbKeyNames.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

// The X keycode of the key at a stored code's place (evdev code + 8, as without a server keymap).
quint32 scanCode(quint32 macKeyCode)
{
    // The 5 key, stored as 23, has evdev code 6 and so X keycode 14. The code passed in must be
    // one that position() knows.
    return XkbKeyNames::position(macKeyCode)->evdevCode + 8;
}

class ShortcutSection : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Points into the window, so it is valid only as long as the controller made in SetUp()
        // lives.
        page = static_cast<ShortcutSettings*>(&open(SettingsSection::shortcuts));
    }

    ShortcutRow& row(HotkeyAction action) { return *page->row(action); }

    // A key press as the keyboard delivers it: the key Qt reports may differ from the key's place.
    void press(int key, Qt::KeyboardModifiers modifiers, quint32 macKeyCode)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode(macKeyCode), 0, 0);
        // The event goes straight to the page, so neither the focus nor an active window is
        // needed.
        QApplication::sendEvent(page, &event);
    }

    void startRecording(HotkeyAction action)
    {
        QTest::mouseClick(row(action).keyButton(), Qt::LeftButton);
        ASSERT_EQ(model().recorder().action(), action);
    }

    QStringList notes(HotkeyAction action)
    {
        QStringList texts;
        for (QLabel* label : row(action).findChildren<QLabel*>("note")) {
            if (label->isVisibleTo(&row(action)))
                texts << label->text();
        }
        return texts;
    }

    // A JSON null means the key is absent, which is the state with every row at its default.
    nlohmann::json stored() const { return defaults->object("customHotkeys").value_or(nullptr); }

    ShortcutSettings* page = nullptr;
};

} // namespace

TEST_F(ShortcutSection, RecordsByKeyPosition)
{
    // modifiers is a sum: 256 for Ctrl, 512 for Shift, 2048 for Alt and 4096 for Meta, so Ctrl+Alt
    // is 2304, and 2816 with Shift. In the second case Qt reports #, but place 20 must still be
    // stored, and shown as 3.
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 macKeyCode;
        nlohmann::json entry;
        QString label;
    } cases[] = {
        {"ctrl+alt+5", Qt::Key_5, Qt::ControlModifier | Qt::AltModifier, 23, {{"keyCode", 23}, {"modifiers", 2304}},
         "Ctrl+Alt+5"},
        {"ctrl+alt+shift+3 reports #", Qt::Key_NumberSign, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 20,
         {{"keyCode", 20}, {"modifiers", 2816}}, "Ctrl+Alt+Shift+3"},
        {"meta+j", Qt::Key_J, Qt::MetaModifier, 38, {{"keyCode", 38}, {"modifiers", 4096}}, "Meta+J"},
        {"ctrl+delete is a key", Qt::Key_Backspace, Qt::ControlModifier, 51, {{"keyCode", 51}, {"modifiers", 256}},
         "Ctrl+Backspace"},
    };
    for (const auto& c : cases) {
        // Removes the case before, so that a value left over from it cannot satisfy the checks.
        defaults->remove("customHotkeys");
        startRecording(HotkeyAction::captureArea);
        EXPECT_EQ(row(HotkeyAction::captureArea).keyButton()->text(), QString::fromUtf8("단축키 입력…")) << c.name;
        press(c.key, c.modifiers, c.macKeyCode);
        EXPECT_FALSE(model().recorder().isRecording()) << c.name;
        EXPECT_EQ(stored(), (nlohmann::json{{"captureArea", c.entry}})) << c.name;
        EXPECT_EQ(row(HotkeyAction::captureArea).keyButton()->text(), c.label) << c.name;
        EXPECT_TRUE(row(HotkeyAction::captureArea).resetButton()->isVisibleTo(page)) << c.name;
    }
    EXPECT_EQ(hotkeyCalls, (QStringList{"begin", "end", "begin", "end", "begin", "end", "begin", "end"}));
}

TEST_F(ShortcutSection, ShiftLetterBeepsAndKeepsListening)
{
    startRecording(HotkeyAction::history);
    // 0 is the place of the A key, not a missing value.
    press(Qt::Key_A, Qt::ShiftModifier, 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(model().recorder().isRecording());
    EXPECT_EQ(notes(HotkeyAction::history), QStringList{QString::fromUtf8("Ctrl, Meta, Alt 가운데 하나를 함께 누르세요")});
    EXPECT_EQ(stored(), nullptr);

    // The place is 0 again, so it is the Qt key that must tell a modifier from the A key.
    press(Qt::Key_Shift, Qt::ShiftModifier, 0);
    EXPECT_EQ(beeps, 1) << "a modifier alone is no key";
    press(Qt::Key_Escape, Qt::NoModifier, 53);
    EXPECT_FALSE(model().recorder().isRecording());
    EXPECT_EQ(stored(), nullptr) << "Esc stores nothing";

    startRecording(HotkeyAction::history);
    EXPECT_TRUE(notes(HotkeyAction::history).isEmpty()) << "a new recording removes the old warning";
}

TEST_F(ShortcutSection, DeleteAloneSwitchesOffAndResetBringsTheDefaultBack)
{
    ShortcutRow& area = row(HotkeyAction::captureArea);
    EXPECT_EQ(area.keyButton()->text(), "Ctrl+Shift+4");
    EXPECT_FALSE(area.resetButton()->isVisibleTo(page));
    startRecording(HotkeyAction::captureArea);
    // Backspace without a modifier is a command to switch the shortcut off; with Ctrl it is
    // recorded as a key, as in RecordsByKeyPosition.
    press(Qt::Key_Backspace, Qt::NoModifier, 51);
    EXPECT_EQ(stored(), (nlohmann::json{{"captureArea", nlohmann::json::object()}}));
    EXPECT_EQ(area.keyButton()->text(), QString::fromUtf8("없음"));
    ASSERT_TRUE(area.resetButton()->isVisibleTo(page));

    area.resetButton()->click();
    // Resetting the last changed row removes the whole value and leaves no empty object behind.
    EXPECT_EQ(stored(), nullptr);
    EXPECT_EQ(area.keyButton()->text(), "Ctrl+Shift+4");
    EXPECT_FALSE(area.resetButton()->isVisibleTo(page));
}

TEST_F(ShortcutSection, SwapNotesBothRowsAndResetAllClearsThem)
{
    auto* resetAll = child<QPushButton>(*page, "resetAll");
    ASSERT_TRUE(resetAll);
    EXPECT_FALSE(resetAll->isEnabled()) << "every key at its default";

    startRecording(HotkeyAction::captureArea);
    // Ctrl+Shift+3 belongs to captureFullscreen, so the two rows trade keys: captureArea gets the
    // 3, and captureFullscreen gets the 4 that captureArea had.
    press(Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, 20);
    EXPECT_EQ(row(HotkeyAction::captureArea).keyButton()->text(), "Ctrl+Shift+3");
    EXPECT_EQ(row(HotkeyAction::captureFullscreen).keyButton()->text(), "Ctrl+Shift+4");
    EXPECT_EQ(notes(HotkeyAction::captureArea), QStringList{QString::fromUtf8("‘전체 화면 캡처’ 단축키와 맞바꿨습니다")});
    EXPECT_EQ(notes(HotkeyAction::captureFullscreen), QStringList{QString::fromUtf8("‘영역 캡처’ 단축키와 맞바꿨습니다")});
    ASSERT_TRUE(resetAll->isEnabled());

    resetAll->click();
    EXPECT_EQ(stored(), nullptr);
    EXPECT_TRUE(notes(HotkeyAction::captureArea).isEmpty());
    EXPECT_TRUE(notes(HotkeyAction::captureFullscreen).isEmpty());
    EXPECT_FALSE(resetAll->isEnabled());
}

TEST_F(ShortcutSection, KeyHeldByAnotherProgramIsRefused)
{
    // 4 is the place of the H key, and option is the modifier that Alt gives.
    heldElsewhere = {Hotkey(4, HotkeyModifiers::option | HotkeyModifiers::shift)};
    startRecording(HotkeyAction::selfTimer);
    press(Qt::Key_H, Qt::AltModifier | Qt::ShiftModifier, 4);
    EXPECT_EQ(notes(HotkeyAction::selfTimer),
              QStringList{QString::fromUtf8("시스템이 쓰는 단축키라 쓸 수 없습니다(Alt+Shift+H)")});
    EXPECT_EQ(stored(), nullptr);
    // A refused key ends the recording, while a key that lacks a needed modifier keeps it going.
    EXPECT_FALSE(model().recorder().isRecording());
}

TEST_F(ShortcutSection, ClickOnTheRecordingRowEndsWithoutRestarting)
{
    startRecording(HotkeyAction::captureText);
    QTest::mouseClick(row(HotkeyAction::captureText).keyButton(), Qt::LeftButton);
    EXPECT_FALSE(model().recorder().isRecording());
    // The clock goes from 1000 to 1001, so the next click counts as a new one and not as part of
    // the click that ended the recording.
    seconds += 1;
    QTest::mouseClick(row(HotkeyAction::captureText).keyButton(), Qt::LeftButton);
    EXPECT_EQ(model().recorder().action(), HotkeyAction::captureText) << "a later click starts again";

    QTest::mouseClick(row(HotkeyAction::history).keyButton(), Qt::LeftButton);
    EXPECT_EQ(model().recorder().action(), HotkeyAction::history) << "another row's button takes over at once";
}

TEST_F(ShortcutSection, LeavingTheSectionOrWindowStopsRecording)
{
    startRecording(HotkeyAction::recordScreen);
    view().sidebar()->setCurrentRow(int(SettingsSection::general));
    EXPECT_FALSE(model().recorder().isRecording());
    // A begin has to be followed by its end however the recording stops, here by a change of
    // section and below by closing the window.
    EXPECT_EQ(hotkeyCalls, (QStringList{"begin", "end"}));

    controller->show(SettingsSection::shortcuts);
    startRecording(HotkeyAction::recordScreen);
    controller->window()->close();
    EXPECT_FALSE(model().recorder().isRecording());
    EXPECT_EQ(hotkeyCalls.last(), "end");
    // The page still gets this key, as press() does not depend on the focus, so it is the ended
    // recording that must keep it from being stored.
    press(Qt::Key_5, Qt::ControlModifier | Qt::AltModifier, 23);
    EXPECT_EQ(stored(), nullptr) << "keys pass by once recording ended";
}

TEST_F(ShortcutSection, FailedRowsShowTheirMark)
{
    failed = {HotkeyAction::history};
    // The failed list is read through a callback, so it is filled before the notice that makes the
    // rows look.
    center.post(Notifications::hotkeyRegistrationDidChange);
    // The mark is found by its tooltip, and it has to be visible too, so a label that a row keeps
    // hidden does not count.
    const auto marked = [&](HotkeyAction action) {
        for (QLabel* label : row(action).findChildren<QLabel*>()) {
            if (label->toolTip() == QString::fromUtf8("등록하지 못했습니다") && label->isVisibleTo(page))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(marked(HotkeyAction::history));
    EXPECT_FALSE(marked(HotkeyAction::captureArea));
}
