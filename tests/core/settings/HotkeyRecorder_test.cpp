/*
 * Covers the recording of keyboard shortcuts in two parts. HotkeyRecorder is a small state
 * machine: toggle starts or stops a recording for one action, key and mouse presses end it or let
 * it go on, and the results come out through hooks. ShortcutRecording takes a hotkey with a
 * verdict on it, changes the assignments and keeps the notes for each action. The parts are tested
 * apart, each with a rig that holds its state, and table cases build a fresh rig so that nothing
 * carries over.
 */
#include "core/settings/HotkeyRecorder.h"
#include "core/settings/ShortcutRecording.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

const HotkeyModifiers kNone{};
// The case names below write ctrl for command and alt for option.
const HotkeyModifiers kCtrlAlt = HotkeyModifiers::command | HotkeyModifiers::option;
const HotkeyModifiers kCtrlAltShift = kCtrlAlt | HotkeyModifiers::shift;

// A recorder on a clock the test moves, writing down every hook it calls.
struct RecorderRig {
    // The recorder reads this through the lambda below, so adding to it is how time passes in a
    // test.
    double now = 100;
    // This lambda and the hooks hold the rig's address, so a rig has to stay where it was built
    // and must not be copied or moved.
    HotkeyRecorder recorder{[this] { return now; }};
    QStringList calls;

    RecorderRig()
    {
        recorder.hooks.started = [this](HotkeyAction a) { calls << "started " + HotkeyActions::name(a); };
        // Logs the key code and the raw modifiers as one text, so a single comparison checks both.
        recorder.hooks.recorded = [this](HotkeyAction a, const Hotkey& h) {
            calls << QStringLiteral("recorded %1 %2/%3").arg(HotkeyActions::name(a)).arg(h.keyCode).arg(h.modifiers.rawValue);
        };
        recorder.hooks.cleared = [this](HotkeyAction a) { calls << "cleared " + HotkeyActions::name(a); };
        recorder.hooks.invalidKey = [this](HotkeyAction a) { calls << "invalid " + HotkeyActions::name(a); };
        recorder.hooks.beginListening = [this] { calls << "begin"; };
        recorder.hooks.endListening = [this] { calls << "end"; };
    }
};

} // namespace

TEST(HotkeyRecorder, KeysEndOrContinueTheRecording)
{
    using H = HotkeyRecorder;
    // Raw modifiers add up: command is 256, shift 512 and option 2048, so ctrl+alt is 2304 and
    // with shift 2816. Delete, forward delete and escape have their special meaning when pressed
    // alone; with ctrl or alt they are recorded like other keys. Shift by itself is not enough for
    // a letter or for delete, and after such a refusal the recording goes on.
    const struct {
        const char* name;
        quint32 keyCode;
        HotkeyModifiers modifiers;
        QStringList calls;
        bool stillRecording;
    } cases[] = {
        {"ctrl+alt+5", 23, kCtrlAlt, {"recorded captureArea 23/2304", "end"}, false},
        {"ctrl+alt+shift+3", 20, kCtrlAltShift, {"recorded captureArea 20/2816", "end"}, false},
        {"shift+a beeps and listens on", 0, HotkeyModifiers::shift, {"invalid captureArea"}, true},
        {"a key without a stored code", H::unknownKey, kCtrlAlt, {"invalid captureArea"}, true},
        {"delete alone switches off", H::deleteKey, kNone, {"cleared captureArea", "end"}, false},
        {"forward delete alone switches off", H::forwardDeleteKey, kNone, {"cleared captureArea", "end"}, false},
        {"escape stores nothing", H::escapeKey, kNone, {"end"}, false},
        {"ctrl+delete is a key", H::deleteKey, HotkeyModifiers::command, {"recorded captureArea 51/256", "end"}, false},
        {"alt+escape is a key", H::escapeKey, HotkeyModifiers::option, {"recorded captureArea 53/2048", "end"}, false},
        {"shift+delete is refused, not cleared", H::deleteKey, HotkeyModifiers::shift, {"invalid captureArea"}, true},
        {"F5 alone is allowed", 96, kNone, {"recorded captureArea 96/0", "end"}, false},
    };
    for (const auto& c : cases) {
        RecorderRig rig;
        rig.recorder.toggle(HotkeyAction::captureArea);
        ASSERT_EQ(rig.calls, (QStringList{"started captureArea", "begin"})) << c.name;
        // Drops the two starting calls, so that the list compared below holds what the key alone
        // caused.
        rig.calls.clear();
        // Refused keys are consumed as well while a recording runs.
        EXPECT_EQ(rig.recorder.keyPressed(c.keyCode, c.modifiers), H::Handling::consumed) << c.name;
        EXPECT_EQ(rig.calls, c.calls) << c.name;
        EXPECT_EQ(rig.recorder.isRecording(), c.stillRecording) << c.name;
    }
}

TEST(HotkeyRecorder, IdleRecorderLetsEverythingThrough)
{
    RecorderRig rig;
    EXPECT_EQ(rig.recorder.keyPressed(23, kCtrlAlt), HotkeyRecorder::Handling::passThrough);
    EXPECT_EQ(rig.recorder.mousePressed(), HotkeyRecorder::Handling::passThrough);
    // Nothing was begun, so stopping must not call endListening.
    rig.recorder.stop();
    EXPECT_TRUE(rig.calls.isEmpty()) << rig.calls.join("; ").toStdString();
}

TEST(HotkeyRecorder, ClickThatEndsARecordingIsNotAStart)
{
    // One click reaches the recorder twice: the mouse press ends the recording, then the button
    // calls toggle. A toggle for the same action within half a second is taken as the rest of that
    // click. The clock starts at 100, and 100.5 - 100 is exactly 0.5, so the third case shows that
    // the limit itself lies outside the window.
    const struct {
        const char* name;
        double delay;
        bool restarts;
    } cases[] = {
        {"the button's own press", 0.1, false},
        {"just under half a second", 0.499, false},
        {"half a second later", 0.5, true},
        {"a later click", 2.0, true},
    };
    for (const auto& c : cases) {
        RecorderRig rig;
        rig.recorder.toggle(HotkeyAction::history);
        // The press ends the recording but is not consumed, so the click can still reach what it
        // was aimed at.
        EXPECT_EQ(rig.recorder.mousePressed(), HotkeyRecorder::Handling::passThrough) << c.name;
        EXPECT_FALSE(rig.recorder.isRecording()) << c.name;
        rig.now += c.delay;
        rig.recorder.toggle(HotkeyAction::history);
        EXPECT_EQ(rig.recorder.isRecording(), c.restarts) << c.name;
    }
}

TEST(HotkeyRecorder, DebounceBelongsToOneActionAndOneClick)
{
    RecorderRig rig;
    rig.recorder.toggle(HotkeyAction::history);
    rig.recorder.mousePressed();
    rig.now += 0.1;
    rig.recorder.toggle(HotkeyAction::selfTimer);
    EXPECT_EQ(rig.recorder.action(), HotkeyAction::selfTimer) << "another row's button starts at once";

    rig.recorder.stop();
    // Moves past the half second, so the mark left by the first click cannot affect the steps that
    // follow.
    rig.now += 1;
    rig.recorder.toggle(HotkeyAction::history);
    rig.recorder.mousePressed();
    rig.recorder.toggle(HotkeyAction::history); // swallowed, and the mark is spent
    // The clock has not moved since the press. This toggle starts a recording only because the one
    // before it used up the mark.
    rig.recorder.toggle(HotkeyAction::history);
    EXPECT_EQ(rig.recorder.action(), HotkeyAction::history) << "a second press within the window starts";
}

TEST(HotkeyRecorder, SameRowStopsAndAnotherRowTakesOver)
{
    RecorderRig rig;
    rig.recorder.toggle(HotkeyAction::captureArea);
    // No mouse press came first, so this is a plain stop and leaves no mark.
    rig.recorder.toggle(HotkeyAction::captureArea);
    EXPECT_FALSE(rig.recorder.isRecording());
    rig.recorder.toggle(HotkeyAction::captureText);
    // Taking over ends the running recording before the next one starts, so begin and end stay
    // paired.
    rig.recorder.toggle(HotkeyAction::recordScreen);
    EXPECT_EQ(rig.calls, (QStringList{"started captureArea", "begin", "end", "started captureText", "begin", "end",
                                      "started recordScreen", "begin"}));
    rig.recorder.stop();
    rig.recorder.stop();
    EXPECT_EQ(rig.calls.last(), "end");
    // The three come from the second toggle, the takeover and the first of the two stops.
    EXPECT_EQ(rig.calls.count("end"), 3) << "stopping twice ends once";
}

namespace {

// Stable-channel defaults: area Ctrl+Shift+4 (21), full screen Ctrl+Shift+3 (20), recording
// Ctrl+Shift+5 (23).
struct NotesRig {
    // With no custom hotkeys every action starts on its default.
    HotkeyAssignments assignments = HotkeyActions::assignments(CustomHotkeys(), DesktopChannel::stable, std::nullopt);
    HotkeyNotes notes;

    // Returns whether the hotkey was stored. The rig's assignments and notes are changed in place.
    bool record(const Hotkey& hotkey, HotkeyAction action, HotkeyVerdict verdict = {})
    {
        return ShortcutRecording::record(hotkey, action, verdict, "Kivano", assignments, notes);
    }
    // Empty when the action has no override. An action that was switched off does have one, equal
    // to disabled().
    std::optional<CustomHotkeys::Override> override(HotkeyAction action) const
    {
        return assignments.custom().override(HotkeyActions::name(action));
    }
};

const HotkeyModifiers kCtrlShift = HotkeyModifiers::command | HotkeyModifiers::shift;

} // namespace

TEST(ShortcutRecording, VerdictsDecideNotesAndStoring)
{
    using K = HotkeyVerdict::Kind;
    const Hotkey ctrlAltH(4, kCtrlAlt);
    // A refused hotkey leaves the assignments alone and explains itself in a note. A standard
    // shortcut is stored all the same, with a warning that other apps lose it, and the warning
    // names the command when it is known.
    const struct {
        const char* name;
        HotkeyVerdict verdict;
        bool stored;
        QList<HotkeyNote> notes;
    } cases[] = {
        {"accepted", {K::accepted, std::nullopt}, true, {}},
        {"used by the system", {K::usedByMacOS, std::nullopt}, false,
         {{QString::fromUtf8("시스템이 쓰는 단축키라 쓸 수 없습니다(Ctrl+Alt+H)"), true}}},
        {"not allowed", {K::notAllowed, std::nullopt}, false,
         {{QString::fromUtf8("Ctrl, Meta, Alt 가운데 하나를 함께 누르세요"), true}}},
        {"known standard shortcut", {K::standardShortcut, StandardShortcut::hide}, true,
         {{QString::fromUtf8("Kivano 실행 중에는 다른 앱에서 Ctrl+Alt+H(가리기) 단축키를 쓸 수 없습니다"), true}}},
        {"standard pattern", {K::standardShortcut, std::nullopt}, true,
         {{QString::fromUtf8("Kivano 실행 중에는 다른 앱에서 Ctrl+Alt+H 단축키를 쓸 수 없습니다"), true}}},
    };
    for (const auto& c : cases) {
        NotesRig rig;
        // The old note is there to be removed: an accepted hotkey must clear it, and the other
        // verdicts must replace it rather than add to it.
        rig.notes[HotkeyAction::history] = {{"old", true}};
        EXPECT_EQ(rig.record(ctrlAltH, HotkeyAction::history, c.verdict), c.stored) << c.name;
        EXPECT_EQ(rig.notes.value(HotkeyAction::history), c.notes) << c.name;
        // value() gives an empty list for a missing key as well, so contains is needed to tell
        // that the entry is really gone.
        EXPECT_EQ(rig.notes.contains(HotkeyAction::history), !c.notes.isEmpty()) << c.name << ": no empty entry";
        if (c.stored)
            EXPECT_EQ(rig.override(HotkeyAction::history), CustomHotkeys::Override::with(ctrlAltH)) << c.name;
        else
            EXPECT_FALSE(rig.override(HotkeyAction::history)) << c.name;
    }
}

TEST(ShortcutRecording, SwappingNotesBothRows)
{
    NotesRig rig;
    // Code 20 is the default of captureFullscreen, so the two actions trade keys: captureArea gets
    // 20 and captureFullscreen takes over 21. Neither is left without a hotkey.
    ASSERT_TRUE(rig.record(Hotkey(20, kCtrlShift), HotkeyAction::captureArea));
    // Each note names the other action. Its second value is false, where the refusals and warnings
    // above carry true.
    const HotkeyNote areaNote{QString::fromUtf8("‘전체 화면 캡처’ 단축키와 맞바꿨습니다"), false};
    const HotkeyNote fullNote{QString::fromUtf8("‘영역 캡처’ 단축키와 맞바꿨습니다"), false};
    EXPECT_EQ(rig.notes.value(HotkeyAction::captureArea), QList<HotkeyNote>{areaNote});
    EXPECT_EQ(rig.notes.value(HotkeyAction::captureFullscreen), QList<HotkeyNote>{fullNote});
    EXPECT_EQ(rig.assignments.hotkey("captureArea"), Hotkey(20, kCtrlShift));
    EXPECT_EQ(rig.assignments.hotkey("captureFullscreen"), Hotkey(21, kCtrlShift));
}

TEST(ShortcutRecording, OwnKeyAndDefaultKeyLeaveNoOverride)
{
    NotesRig rig;
    ASSERT_TRUE(rig.record(Hotkey(21, kCtrlShift), HotkeyAction::captureArea));
    EXPECT_TRUE(rig.notes.isEmpty()) << "an action's own key is no swap";
    EXPECT_FALSE(rig.override(HotkeyAction::captureArea));

    // Code 23 is also used by the recording default, but with other modifiers, so this is no swap.
    ASSERT_TRUE(rig.record(Hotkey(23, kCtrlAlt), HotkeyAction::captureArea));
    ASSERT_TRUE(rig.override(HotkeyAction::captureArea));
    ASSERT_TRUE(rig.record(Hotkey(21, kCtrlShift), HotkeyAction::captureArea));
    EXPECT_FALSE(rig.override(HotkeyAction::captureArea)) << "its default key removes the override";
    // No override is left for any action, so the detour through another key leaves no trace.
    EXPECT_TRUE(rig.assignments.custom().isEmpty());
}

TEST(ShortcutRecording, TurnOffAndResetClearTheRowsNotes)
{
    NotesRig rig;
    rig.notes[HotkeyAction::selfTimer] = {{"warning", true}};
    ShortcutRecording::turnOff(HotkeyAction::selfTimer, rig.assignments, rig.notes);
    // Being off is stored as an override of its own, because a missing override would mean the
    // default.
    EXPECT_EQ(rig.override(HotkeyAction::selfTimer), CustomHotkeys::Override::disabled());
    EXPECT_FALSE(rig.assignments.hotkey("selfTimer"));
    EXPECT_FALSE(rig.notes.contains(HotkeyAction::selfTimer));

    rig.notes[HotkeyAction::selfTimer] = {{"warning", true}};
    ShortcutRecording::reset(HotkeyAction::selfTimer, rig.assignments, rig.notes);
    // Reset removes the override altogether, and that brings the default hotkey back.
    EXPECT_FALSE(rig.override(HotkeyAction::selfTimer));
    EXPECT_TRUE(rig.assignments.hotkey("selfTimer"));
    EXPECT_TRUE(rig.notes.isEmpty());
}
