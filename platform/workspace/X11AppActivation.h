#pragma once

#include "platform/workspace/AppActivation.h"

#include <QAbstractNativeEventFilter>

namespace kivano {

// Activation through EWMH: the root's _NET_ACTIVE_WINDOW names the window in front, its
// _NET_WM_PID the process; a _NET_ACTIVE_WINDOW message to the root (as a pager, which window
// managers obey without focus-stealing checks) activates another window.
class X11AppActivation final : public AppActivation, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11AppActivation();
    ~X11AppActivation() override;

    std::optional<RunningApp> frontmostApp() const override;
    bool isTerminated(const RunningApp& app) const override;
    bool activate(const RunningApp& app) override;
    void deactivate() override;
    void startWatching() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    bool watching_ = false;
};

} // namespace kivano
