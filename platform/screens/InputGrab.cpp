/*
 * Takes the pointer and the keyboard for one window through active X grabs. grab() gets both or
 * keeps neither, and release() ends both. In between, the two confinement calls repeat the pointer
 * grab with another owner-events setting, which replaces this client's earlier grab without
 * touching the keyboard.
 */
#include "platform/screens/InputGrab.h"

#include "platform/x11/X11.h"

#include <QWindow>

namespace kivano::InputGrab {

namespace {

constexpr uint16_t kPointerEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
    | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

uint8_t grabPointer(xcb_connection_t* c, QWindow* window, bool ownerEvents)
{
    const X11::Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, ownerEvents, xcb_window_t(window->winId()), kPointerEvents, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    // A missing reply is given a status that resultOf turns into failed.
    return reply ? reply->status : uint8_t(XCB_GRAB_STATUS_INVALID_TIME);
}

Result resultOf(uint8_t status)
{
    switch (status) {
    case XCB_GRAB_STATUS_SUCCESS:
        return Result::grabbed;
    // These states can pass without a change to the request, for instance a window that is not
    // mapped yet, so they are kept apart from failed.
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
    case XCB_GRAB_STATUS_FROZEN:
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return Result::busy;
    default:
        return Result::failed;
    }
}

} // namespace

Result grab(QWindow* window)
{
    xcb_connection_t* c = X11::connection();
    // Without an X display or a window the answer is grabbed, although no grab is made.
    if (!c || !window)
        return Result::grabbed;
    const Result pointer = resultOf(grabPointer(c, window, true));
    if (pointer != Result::grabbed)
        return pointer;
    const X11::Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 1, xcb_window_t(window->winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC),
        nullptr));
    const Result keys = resultOf(keyboard ? keyboard->status : uint8_t(XCB_GRAB_STATUS_INVALID_TIME));
    if (keys != Result::grabbed) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        // The ungrab has no reply to wait for, so without the flush it could sit in the buffer
        // while other programs stay without the pointer.
        xcb_flush(c);
    }
    return keys;
}

void confinePointerTo(QWindow* window)
{
    if (xcb_connection_t* c = X11::connection(); c && window)
        grabPointer(c, window, false);
}

void releasePointerConfinement(QWindow* window)
{
    if (xcb_connection_t* c = X11::connection(); c && window)
        grabPointer(c, window, true);
}

void release()
{
    if (xcb_connection_t* c = X11::connection()) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

} // namespace kivano::InputGrab
