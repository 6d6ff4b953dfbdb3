// Times a program from its start to its request to dock in the system tray: owns the display's
// tray selection, starts the program, and prints the milliseconds from the start to the dock
// request (SYSTEM_TRAY_REQUEST_DOCK). Then ends the program (SIGTERM) and waits for it. Exits 1
// when no request came within ten seconds.
//   launch_tray_probe PROGRAM [ARGUMENTS...]
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

// Handed to the child so that it inherits DISPLAY and reaches the same server as the probe.
extern char** environ;

namespace {

constexpr int kTimeoutMs = 10000;
constexpr uint32_t kRequestDock = 0;

// Milliseconds on the monotonic clock, so setting the system time during a run can't bend the
// result.
double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Waits for the server's answer. The 0 (only_if_exists) has a missing atom created, so
// XCB_ATOM_NONE means that the request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

// Takes the tray selection and tells the clients, as a tray does when it starts.
bool becomeTray(xcb_connection_t* connection, xcb_screen_t* screen, xcb_atom_t selection)
{
    // Never mapped: it exists to own the selection and to be the window that clients address their
    // dock requests to.
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    // Setting the owner has no reply, so success is learned by asking who owns the selection now.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner == window;
    free(owner);
    if (!owned)
        return false;
    // Clients waiting for a tray listen on the root window for this message; it names the
    // selection and its new owner.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = atom(connection, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = window;
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    // Without the flush the announcement could stay in xcb's buffer while the program is already
    // starting.
    xcb_flush(connection);
    return true;
}

// Waits for the dock request; false after the time-out or when the connection breaks.
bool waitForDock(xcb_connection_t* connection, xcb_atom_t opcode, double deadline)
{
    while (now() < deadline) {
        // Drains the queue before sleeping: xcb may have read events off the socket already, and
        // poll would not wake for those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The mask strips the bit that marks events sent by other clients, as dock requests
            // are: 0xa1 becomes 0x21, a client message. The type is checked before the casts read
            // the message's fields.
            const bool dock = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                              && reinterpret_cast<xcb_client_message_event_t*>(event)->type == opcode
                              && reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[1] == kRequestDock;
            free(event);
            if (dock)
                return true;
        }
        if (xcb_connection_has_error(connection))
            return false;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        // The added 1 makes up for the truncation: with 0.4 ms left, a time-out of 0 would spin
        // instead of sleep. A time-out or an interrupted poll just goes round the loop again.
        poll(&descriptor, 1, int(deadline - now()) + 1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    // Each screen has its own tray selection, ending in S0 for screen 0, so the root window must
    // belong to the same screen number.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_atom_t selection = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    const xcb_atom_t opcode = atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    // Must come before the spawn, so that the program finds a tray as soon as it looks for one.
    if (!becomeTray(connection, screens.data, selection)) {
        std::fprintf(stderr, "the tray selection is taken\n");
        return 2;
    }
    // Taken before the spawn, so creating the process counts as part of the launch.
    const double started = now();
    pid_t child = 0;
    // posix_spawn returns the error number rather than setting errno, and doesn't search PATH, so
    // PROGRAM must be a path.
    if (const int error = posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(error));
        return 2;
    }
    const bool docked = waitForDock(connection, opcode, started + kTimeoutMs);
    // Read before the program is told to end, so its shutdown isn't counted.
    const double elapsed = now() - started;
    kill(child, SIGTERM);
    int status = 0;
    // Reaps the child whether or not it docked; a signal that interrupts the wait just restarts
    // it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Closed after the child has gone, so the tray window outlives the program's own shutdown.
    xcb_disconnect(connection);
    if (!docked) {
        std::fprintf(stderr, "no dock request within %d ms\n", kTimeoutMs);
        return 1;
    }
    std::printf("%.1f\n", elapsed);
    return 0;
}
