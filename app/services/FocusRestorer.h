#pragma once

#include "platform/workspace/AppActivation.h"

#include <optional>

class QWidget;

namespace kivano {

// Hands the focus back to the application the user was working in once the program has nothing
// left to show. Titled windows (editors, history, settings, alerts) remember the application in
// front before they show and call restoreIfNoWindows() when they close. GUI thread only.
class FocusRestorer {
public:
    explicit FocusRestorer(AppActivation& activation);
    static FocusRestorer& shared();

    // Follows activations of other applications from now on; once at launch.
    void startTrackingOtherApps();
    // Right before the program brings a window forward. Keeps the earlier choice while the
    // program itself is in front (a second window opened from the first).
    std::optional<RunningApp> rememberFrontmostApp();
    // Like rememberFrontmostApp(), for moments when the program may already be in front.
    std::optional<RunningApp> rememberLastOtherApp();
    // From each titled window as it closes: hands activation back unless another titled window
    // of the program stays open.
    void restoreIfNoWindows(const QWidget* closing);
    // Hands activation back unconditionally (an overlay, a panel or an alert ended).
    void restore();
    void activate(const RunningApp& app);
    // After an event that may have activated the program without showing anything.
    void yieldIfActiveWithoutWindows();

    std::optional<RunningApp> previousApp() const { return previousApp_; }
    std::optional<RunningApp> lastOtherApp() const { return lastOtherApp_; }

    // A visible window of the program with a title bar, other than `except`.
    static bool hasTitledWindow(const QWidget* except = nullptr);

private:
    bool isThisProgram(const RunningApp& app) const;

    AppActivation& activation_;
    std::optional<RunningApp> previousApp_;
    std::optional<RunningApp> lastOtherApp_;
    bool tracking_ = false;
};

} // namespace kivano
