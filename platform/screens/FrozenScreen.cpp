/*
 * Copies a rectangle of the root window into a pixmap on the X server, which can then serve as a
 * window's background. take() draws into a kept pixmap of the same size or a new one, and the
 * destructor hands the pixmap back to the kept list instead of freeing it. take() only queues its
 * requests, so settle() must run before another connection reads the copy.
 */
#include "platform/screens/FrozenScreen.h"

#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kivano {

namespace {

uint8_t rootDepth(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_depth;
}

// Pixmaps are kept for the next freeze: the server has to fault in every page of a fresh one,
// about 40 ms for a 4K screen, where a kept one costs only the copy. A few sizes at most, the
// oldest let go first.
struct KeptPixmap {
    QSize size;
    xcb_pixmap_t pixmap;
};
constexpr size_t kKeptPixmaps = 4;

// The pixmaps belong to the application's connection and go with it.
struct Kept {
    std::vector<KeptPixmap> pixmaps;
    bool forgottenWithTheApplication = false;
};

Kept& keptState()
{
    static Kept state;
    return state;
}

void forgetKept()
{
    // Resetting the whole state also clears the flag, so an application made later in the process
    // registers this routine again and starts with an empty list.
    keptState() = {};
}

std::vector<KeptPixmap>& kept()
{
    Kept& state = keptState();
    if (!state.forgottenWithTheApplication) {
        qAddPostRoutine(forgetKept);
        state.forgottenWithTheApplication = true;
    }
    return state.pixmaps;
}

xcb_pixmap_t pixmapOfSize(xcb_connection_t* c, const QSize& size)
{
    std::vector<KeptPixmap>& pixmaps = kept();
    const auto found =
        std::find_if(pixmaps.begin(), pixmaps.end(), [&](const KeptPixmap& each) { return each.size == size; });
    if (found != pixmaps.end()) {
        const xcb_pixmap_t pixmap = found->pixmap;
        // A pixmap leaves the list while a FrozenScreen holds it, so two live copies of one size
        // never draw into the same pixmap.
        pixmaps.erase(found);
        return pixmap;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The pixmap takes the root's depth because the server refuses to copy an area between
    // drawables of different depths.
    xcb_create_pixmap(c, rootDepth(c), pixmap, X11::rootWindow(), uint16_t(size.width()), uint16_t(size.height()));
    return pixmap;
}

void keep(xcb_connection_t* c, const QSize& size, xcb_pixmap_t pixmap)
{
    std::vector<KeptPixmap>& pixmaps = kept();
    pixmaps.push_back({size, pixmap});
    // Pixmaps come back at the end of the list, so the front one was returned longest ago: with
    // four kept, a fifth frees the first.
    if (pixmaps.size() > kKeptPixmaps) {
        xcb_free_pixmap(c, pixmaps.front().pixmap);
        pixmaps.erase(pixmaps.begin());
    }
}

} // namespace

FrozenScreen::FrozenScreen(quint32 pixmap, const QSize& size)
    : pixmap_(pixmap)
    , size_(size)
{
}

std::shared_ptr<FrozenScreen> FrozenScreen::take(const QRect& native)
{
    xcb_connection_t* c = X11::connection();
    if (!c || native.isEmpty())
        return {};
    const xcb_window_t root = X11::rootWindow();
    const xcb_pixmap_t pixmap = pixmapOfSize(c, native.size());
    // The windows on the root are part of what the screen shows.
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // The values must follow the order of the mask bits, subwindow mode before graphics exposures.
    // The 0 stops the server from sending an exposure event for each copy.
    const uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c, gc, pixmap, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
    xcb_copy_area(c, root, pixmap, gc, int16_t(native.x()), int16_t(native.y()), 0, 0, uint16_t(native.width()),
                  uint16_t(native.height()));
    // The server handles requests in order, so the context can be freed while the copy is still
    // queued.
    xcb_free_gc(c, gc);
    return std::shared_ptr<FrozenScreen>(new FrozenScreen(pixmap, native.size()));
}

void FrozenScreen::settle()
{
    if (xcb_connection_t* c = X11::connection())
        X11::sync(c);
}

FrozenScreen::~FrozenScreen()
{
    if (xcb_connection_t* c = X11::connection())
        keep(c, size_, pixmap_);
}

bool FrozenScreen::showBehind(QWindow* window) const
{
    xcb_connection_t* c = X11::connection();
    if (!c || !window)
        return false;
    const auto id = xcb_window_t(window->winId());
    const X11::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    // The server rejects a background pixmap whose depth differs from the window's: a 32-bit
    // window with alpha on a 24-bit screen gets false here.
    if (!geometry || geometry->depth != rootDepth(c))
        return false;
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &pixmap_);
    return true;
}

void FrozenScreen::clearBehind(QWindow* window)
{
    xcb_connection_t* c = X11::connection();
    // winId() would create a native window where there is none, so a window without a handle is
    // left alone.
    if (!c || !window || !window->handle())
        return;
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(c, xcb_window_t(window->winId()), XCB_CW_BACK_PIXMAP, &none);
}

} // namespace kivano
