#pragma once

#include <array>
#include <functional>

namespace kivano {

// Whether the user is in the middle of something that no prompt, notice or preview may
// interrupt. The parts that do such things report here how to tell that theirs is under way;
// the login-item prompts, the statistics notice and the card actions ask. GUI thread only.
class BusyState {
public:
    // What the user may be in the middle of, in the order it is asked.
    enum class Activity {
        // A capture, the selection overlay, the self timer or a scrolling capture.
        capture,
        // A recording in any phase but idle.
        recording,
        // The stack has stepped aside for a capture.
        stackCapture,
        annotationEditor,
        trimEditor,
        // The settings window records a new hot key.
        hotkeyRecording,
    };

    // `underWay` answers, whenever asked, whether the activity is under way. It replaces what
    // was reported for the activity before; an empty one withdraws it.
    void report(Activity activity, std::function<bool()> underWay);
    // How to tell that the first-run panel is open; an empty one withdraws it.
    void reportFirstRunPanel(std::function<bool()> open);

    // One of the activities is under way.
    bool isBusy() const;
    // The first-run panel is open. Not busy: the panel waits for the activities, not for itself.
    bool firstRunPanelOpen() const;

private:
    static constexpr std::size_t kActivities = std::size_t(Activity::hotkeyRecording) + 1;

    std::array<std::function<bool()>, kActivities> underWay_;
    std::function<bool()> firstRunPanelOpen_;
};

} // namespace kivano
