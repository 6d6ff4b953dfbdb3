/*
 * Asks the X server directly over xcb what windows look like to other clients, and creates a plain
 * window that acts as another program. Each query sends a request and blocks for its reply, so a
 * result is the server's state at that moment; replies are malloc'd and must be freed here.
 * Missing windows or properties mostly show up as an empty result, zero or false instead of an
 * error. The probe and the foreign window hold separate connections, so the server treats them as
 * different clients. Changes to the foreign window's state go through the window manager and take
 * effect later.
 */
#include "support/X11Probe.h"

#include "support/XSession.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <xcb/xcb.h>

namespace kivano::test {

namespace {

// A null name takes the display from DISPLAY. xcb_connect returns an object even when it fails, so
// the error has to be asked for.
xcb_connection_t* connect()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        throw std::runtime_error("cannot connect to the X server");
    return c;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The 0 lets the server create an atom that does not exist yet. An unknown name therefore yields a
// new atom that matches nothing, and NONE is left for a failed request.
xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

X11Probe::X11Probe()
    : connection_(connect())
{
}

X11Probe::~X11Probe()
{
    xcb_disconnect(connection_);
}

uint32_t X11Probe::atom(const char* name)
{
    return intern(connection_, name);
}

// Reads the first 32-bit value of a property of any type, which is why it also serves for window
// ids such as the active window. An absent property has format 0 and gives no value.
std::optional<uint32_t> X11Probe::cardinal(uint32_t window, const char* property)
{
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr);
    std::optional<uint32_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

// Returns the smallest aspect as numerator and denominator, so a 16:9 limit comes back as
// QSize(16, 9). The largest aspect is not looked at.
std::optional<QSize> X11Probe::aspect(uint32_t window)
{
    // WM_SIZE_HINTS: flags, four unused, minimum, maximum, increments, then the smallest and
    // largest aspect as numerator and denominator.
    constexpr uint32_t kAspectFlag = 1 << 7;
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
        nullptr);
    std::optional<QSize> value;
    // Fifteen values reach to the end of the largest aspect; the base size and gravity behind it
    // may be missing.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 15 * 4) {
        const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The numbers mean something only when the flag is set.
        if (hints[0] & kAspectFlag)
            value = QSize(int(hints[11]), int(hints[12]));
    }
    free(reply);
    return value;
}

// Zero means that nobody owns the selection, or that the request failed.
uint32_t X11Probe::selectionOwner(const char* selection)
{
    auto* reply = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr);
    const uint32_t owner = reply ? reply->owner : 0;
    free(reply);
    return owner;
}

uint32_t X11Probe::activeWindow()
{
    return cardinal(rootOf(connection_), "_NET_ACTIVE_WINDOW").value_or(0);
}

// Besides a window id this can be 0 for no focus or 1 for focus that follows the pointer's root.
uint32_t X11Probe::inputFocus()
{
    auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const uint32_t focus = reply ? reply->focus : 0;
    free(reply);
    return focus;
}

bool X11Probe::overrideRedirect(uint32_t window)
{
    auto* reply = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool value = reply && reply->override_redirect;
    free(reply);
    return value;
}

// Viewable demands that all ancestors are mapped too; a mapped window inside an unmapped frame
// counts as false.
bool X11Probe::isMapped(uint32_t window)
{
    auto* reply = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool value = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return value;
}

// Translates the window's own corner (0, 0) to root coordinates, which holds even when the window
// manager has put it inside a frame.
std::optional<QPoint> X11Probe::rootPosition(uint32_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    auto* reply = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint position(reply->dst_x, reply->dst_y);
    free(reply);
    return position;
}

bool X11Probe::hasState(uint32_t window, const char* state)
{
    // One atom is compared with the whole list, since a window can have several states at once.
    const xcb_atom_t wanted = atom(state);
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, hence the division by 4.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            found = found || atoms[i] == wanted;
    }
    free(reply);
    return found;
}

// Climbs from parent to parent up to the child of the root, which is the frame if the window
// manager added one, else the window itself. A failed query counts as reaching the root, so the
// loop ends there.
uint32_t X11Probe::topLevel(uint32_t window)
{
    const xcb_window_t root = rootOf(connection_);
    while (true) {
        auto* reply = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        const xcb_window_t parent = reply ? reply->parent : root;
        free(reply);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
}

// The window manager publishes this list from bottom to top. It holds the client windows, not
// their frames, and is empty if the property is absent.
QList<uint32_t> X11Probe::clientStacking()
{
    auto* reply = xcb_get_property_reply(connection_,
                                         xcb_get_property(connection_, 0, rootOf(connection_),
                                                          atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024),
                                         nullptr);
    QList<uint32_t> windows;
    if (reply && reply->format == 32) {
        const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        windows = QList<uint32_t>(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return windows;
}

// The area including decorations. A window of 800 × 600 at (100, 130) with extents left 2, right
// 2, top 30, bottom 2 gives 804 × 632 at (98, 100). Without extents it is the window alone, and
// without geometry an empty rectangle.
QRect X11Probe::frame(uint32_t window)
{
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    // The geometry's own x and y are relative to the parent, possibly a frame, so the position is
    // translated to the root.
    auto* origin = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, rootOf(connection_), 0, 0), nullptr);
    auto* extents = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    QRect covered;
    if (geometry && origin) {
        covered = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents) >= 16) {
            const auto* edge = static_cast<const uint32_t*>(xcb_get_property_value(extents)); // left, right, top, bottom
            covered.adjust(-int(edge[0]), -int(edge[2]), int(edge[1]), int(edge[3]));
        }
    }
    free(geometry);
    free(origin);
    free(extents);
    return covered;
}

// Stacking order exists only among siblings, so both windows are first traced to their children of
// the root. Two windows under the same top-level give equal indexes and therefore false, as does
// one that is not found.
bool X11Probe::isAbove(uint32_t upper, uint32_t lower)
{
    const uint32_t top = topLevel(upper);
    const uint32_t bottom = topLevel(lower);
    auto* reply = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, rootOf(connection_)), nullptr);
    if (!reply)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(reply); // bottom to top
    int topIndex = -1;
    int bottomIndex = -1;
    for (int i = 0; i < xcb_query_tree_children_length(reply); ++i) {
        if (children[i] == top)
            topIndex = i;
        if (children[i] == bottom)
            bottomIndex = i;
    }
    free(reply);
    return topIndex >= 0 && bottomIndex >= 0 && topIndex > bottomIndex;
}

// Override-redirect is not set, so a window manager handles this like any program's window. The
// constructor does not wait for that: the window may not be visible yet when it returns.
ForeignWindow::ForeignWindow(const QRect& geometry)
    : connection_(connect())
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(geometry.x()),
                      int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const char title[] = "foreign";
    // The size leaves out the closing NUL, since X strings carry their length.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(connection_, window_);
    // xcb buffers requests; without the flush the window might not appear until later traffic.
    xcb_flush(connection_);
}

ForeignWindow::~ForeignWindow()
{
    xcb_destroy_window(connection_, window_);
    xcb_disconnect(connection_);
}

// The request is repeated at each check that finds another window active, as one sent before the
// window manager has taken the window over may have no effect.
bool ForeignWindow::activate(X11Probe& probe)
{
    return waitUntil([&] {
        if (probe.activeWindow() == window_)
            return true;
        requestActivation();
        return false;
    });
}

void ForeignWindow::requestActivation()
{
    sendToRoot("_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME); // a pager's request, which is honoured
}

void ForeignWindow::makeFullScreen()
{
    sendToRoot("_NET_WM_STATE", 1, intern(connection_, "_NET_WM_STATE_FULLSCREEN")); // 1: add
}

// Window managers take such requests as client messages sent to the root, with the window
// concerned named in the event. Both event masks are needed for the message to reach a manager
// that listens on the root. Data fields not set here stay zero.
void ForeignWindow::sendToRoot(const char* type, uint32_t first, uint32_t second)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window_;
    event.type = intern(connection_, type);
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    xcb_send_event(connection_, 0, rootOf(connection_),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

// X has no query for grabs, so this tries to take one. The new connection makes even a grab held
// by this same process count as someone else's.
bool keyboardIsGrabbed()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* reply = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    // Other refusals, and a missing reply, count as not grabbed.
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    // A grab that succeeded must be given back, or the test itself would hold the keyboard.
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    free(reply);
    xcb_disconnect(c);
    return grabbed;
}


} // namespace kivano::test
