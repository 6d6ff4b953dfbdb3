#pragma once

#include "core/shell/Hotkey.h"
#include "core/shell/HotkeyAction.h"

#include <functional>
#include <optional>

namespace kivano {

// Listens for the next key press of one action's row in the settings: idle, or recording one
// action. The caller feeds it key presses (already turned into stored key codes) and mouse
// presses, and the hooks carry out what it decides. GUI thread only.
class HotkeyRecorder {
public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    struct Hooks {
        // Recording of the action began (its notes go).
        std::function<void(HotkeyAction)> started;
        std::function<void(HotkeyAction, const Hotkey&)> recorded;
        // Delete alone: the action is switched off.
        std::function<void(HotkeyAction)> cleared;
        // A key that cannot be a hot key; recording goes on.
        std::function<void(HotkeyAction)> invalidKey;
        // Every key must reach the recorder from now on: the program's hot keys and the
        // desktop's screenshot shortcuts step aside.
        std::function<void()> beginListening;
        // Recording ended: everything is registered again.
        std::function<void()> endListening;
    };

    enum class Handling { passThrough, consumed };

    // A key that has no stored code; no hot key can use it.
    static constexpr quint32 unknownKey = 128;
    static constexpr quint32 deleteKey = 51;
    static constexpr quint32 forwardDeleteKey = 117;
    static constexpr quint32 escapeKey = 53;
    // A click that ended a recording is the same click as the button's press that follows it.
    static constexpr double clickDebounceSeconds = 0.5;

    explicit HotkeyRecorder(Clock clock);

    Hooks hooks;

    std::optional<HotkeyAction> action() const { return action_; }
    bool isRecording() const { return action_.has_value(); }

    // The row's key button: stops the action being recorded, ignores the press that follows the
    // click which just ended its recording, otherwise starts recording the action.
    void toggle(HotkeyAction action);
    void stop();

    Handling keyPressed(quint32 keyCode, HotkeyModifiers modifiers);
    // Any mouse press in the program ends the recording; the press goes on to its target.
    Handling mousePressed();

private:
    void start(HotkeyAction action);

    Clock clock_;
    std::optional<HotkeyAction> action_;
    struct ClickStop {
        HotkeyAction action;
        double time;
    };
    std::optional<ClickStop> stoppedByClick_;
};

} // namespace kivano
