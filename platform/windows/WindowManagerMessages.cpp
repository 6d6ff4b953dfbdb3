/*
 * Swallows one kind of X11 client message before Qt handles it, by returning true from a native
 * event filter; other events pass. The filter stays installed once made.
 */
#include "platform/windows/WindowManagerMessages.h"

#include "platform/x11/X11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace kivano::WindowManagerMessages {

namespace {

class Filter : public QAbstractNativeEventFilter {
public:
    Filter() : kdeChangeState_(X11::atom("_KDE_WM_CHANGE_STATE")) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The message type is read only once the event is known to be a client message, as the
        // cast is valid for no other kind.
        return (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
               && reinterpret_cast<const xcb_client_message_event_t*>(event)->type == kdeChangeState_;
    }

private:
    xcb_atom_t kdeChangeState_;
};

} // namespace

void dropUnknownToQt()
{
    if (!X11::connection())
        return;
    // The static initialiser runs once, so repeated calls add no second filter. The connection
    // test stands before it so that a call without X11 does not use up that one run.
    static const bool installed = [] {
        QCoreApplication::instance()->installNativeEventFilter(new Filter);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kivano::WindowManagerMessages
