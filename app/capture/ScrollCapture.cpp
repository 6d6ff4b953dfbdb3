/*
 * Owns at most one scrolling session at a time, starts it and forgets it when it reports its end.
 */
#include "app/capture/ScrollCapture.h"

#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/process/PerApplication.h"

namespace kivano {

ScrollCapture::ScrollCapture(HotKeyCenter& hotKeys, ScrollCaptureEnvironment environment)
    : hotKeys_(hotKeys)
    , environment_(std::move(environment))
{
}

ScrollCapture& ScrollCapture::shared()
{
    return PerApplication::object<ScrollCapture>([] { return new ScrollCapture(HotKeyCenter::shared()); });
}

void ScrollCapture::start(const Screen& screen, const QRectF& rect, const std::optional<QString>& sourceApp)
{
    if (session_)
        return;
    auto* session = new ScrollCaptureSession(screen, rect, sourceApp, hotKeys_, environment_);
    session->setParent(this);
    const QPointer<ScrollCapture> self(this);
    session->onEnd = [self, session] {
        if (self && self->session_ == session)
            self->session_ = nullptr;
        // The session calls this from inside its own methods, so it must outlive the call.
        session->deleteLater();
    };
    // Set before begin, which can fail and run onEnd before it returns; set afterwards, it would
    // name a session that has already ended.
    session_ = session;
    session->begin();
}

} // namespace kivano
