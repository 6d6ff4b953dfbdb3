#pragma once

#include "app/capture/ScrollCaptureSession.h"

#include <QObject>
#include <QPointer>

namespace kivano {

class HotKeyCenter;

// The owner of the one running scrolling capture. GUI thread.
class ScrollCapture : public QObject {
    Q_OBJECT
public:
    explicit ScrollCapture(HotKeyCenter& hotKeys, ScrollCaptureEnvironment environment = {});
    static ScrollCapture& shared();

    // Starts a session for the region (points from the screen's lower-left corner); nothing
    // while one runs.
    void start(const Screen& screen, const QRectF& rect, const std::optional<QString>& sourceApp);
    // The running session: new captures wait while it is set.
    ScrollCaptureSession* session() const { return session_; }

private:
    HotKeyCenter& hotKeys_;
    ScrollCaptureEnvironment environment_;
    QPointer<ScrollCaptureSession> session_;
};

} // namespace kivano
