/*
 * Runs a small state machine in which action_ is both the state and the target: empty means idle,
 * set means key presses belong to that action. start() and stop() pair the listening hooks, and
 * keyPressed() reports its result through a hook before it stops. mousePressed() leaves a
 * timestamped record that the next toggle() reads, so a press must reach it before the button's
 * toggle.
 */
#include "core/settings/HotkeyRecorder.h"

namespace kivano {

HotkeyRecorder::HotkeyRecorder(Clock clock)
    : clock_(std::move(clock))
{
}

void HotkeyRecorder::toggle(HotkeyAction action)
{
    if (action_ == action)
        return stop();
    // Without this, clicking the button of the recording row would end the recording on the press
    // and restart it at once. The record is used up whether or not the time still matches.
    if (stoppedByClick_ && stoppedByClick_->action == action) {
        const bool sameClick = clock_() - stoppedByClick_->time < clickDebounceSeconds;
        stoppedByClick_.reset();
        if (sameClick)
            return;
    }
    start(action);
}

void HotkeyRecorder::start(HotkeyAction action)
{
    // Switching rows ends the earlier recording first, so each beginListening is preceded by the
    // endListening of the one before.
    stop();
    action_ = action;
    if (hooks.started)
        hooks.started(action);
    if (hooks.beginListening)
        hooks.beginListening();
}

void HotkeyRecorder::stop()
{
    if (!action_)
        return;
    // Cleared before the hook runs, so a hook that calls stop() again finds the recorder idle and
    // returns.
    action_.reset();
    if (hooks.endListening)
        hooks.endListening();
}

HotkeyRecorder::Handling HotkeyRecorder::keyPressed(quint32 keyCode, HotkeyModifiers modifiers)
{
    if (!action_)
        return Handling::passThrough;
    // Copied so the hooks below still get the right action if one of them stops the recording.
    const HotkeyAction action = *action_;
    const HotkeyModifiers mods = modifiers & HotkeyModifiers::all;
    if (mods.isEmpty() && (keyCode == deleteKey || keyCode == forwardDeleteKey)) {
        if (hooks.cleared)
            hooks.cleared(action);
        stop();
        return Handling::consumed;
    }
    if (mods.isEmpty() && keyCode == escapeKey) {
        stop();
        return Handling::consumed;
    }
    const Hotkey hotkey(keyCode, mods);
    if (!hotkey.isAllowed()) {
        if (hooks.invalidKey)
            hooks.invalidKey(action);
        return Handling::consumed;
    }
    if (hooks.recorded)
        hooks.recorded(action, hotkey);
    stop();
    return Handling::consumed;
}

HotkeyRecorder::Handling HotkeyRecorder::mousePressed()
{
    if (action_) {
        // Must come before stop(), which empties action_.
        stoppedByClick_ = ClickStop{*action_, clock_()};
        stop();
    }
    return Handling::passThrough;
}

} // namespace kivano
