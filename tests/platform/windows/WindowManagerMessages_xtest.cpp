/*
 * Sends a _KDE_WM_CHANGE_STATE client message to a shown Qt window and checks that the log never
 * names it. The test installs the filter under test, then a MessageWatch, and collects the log
 * while the message travels through the X server. It waits until the watch has counted the
 * message, because an empty log proves nothing while the message is still on its way.
 */
#include "platform/windows/WindowManagerMessages.h"
#include "platform/x11/X11.h"
#include "support/CapturedOutput.h"
#include "support/XSession.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// Notes each client message of one type that reaches the application, before the filters
// installed earlier and Qt see it.
class MessageWatch : public QAbstractNativeEventFilter {
public:
    explicit MessageWatch(xcb_atom_t type) : type_(type) { QCoreApplication::instance()->installNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The mask strips the top bit, which the server sets on events made with xcb_send_event:
        // this message arrives as 161, not 33.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
            && reinterpret_cast<const xcb_client_message_event_t*>(event)->type == type_)
            ++seen;
        return false;
    }

    int seen = 0;

private:
    xcb_atom_t type_;
};

// The message openbox sends when it iconifies a window: an ICCCM state change (3, iconic).
void sendChangeState(xcb_window_t window, xcb_atom_t type)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = 3;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    xcb_send_event(X11::connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(X11::connection());
}

} // namespace

TEST(WindowManagerMessagesX, KdeChangeStateLeavesNoWarning)
{
    startXApplication({});
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WindowManagerMessages::dropUnknownToQt();
    const xcb_atom_t type = X11::atom("_KDE_WM_CHANGE_STATE");
    MessageWatch watch(type);

    const LoggedLines logged;
    sendChangeState(xcb_window_t(window.winId()), type);
    ASSERT_TRUE(waitUntil([&] { return watch.seen == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(logged.lines().join('\n').contains("_KDE_WM_CHANGE_STATE")) << logged.lines().join('\n').toStdString();
}
