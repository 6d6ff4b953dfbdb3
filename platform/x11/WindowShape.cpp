/*
 * Reads the rectangles of a window's bounding shape through the SHAPE extension and joins them
 * into one QRegion.
 */
#include "platform/x11/WindowShape.h"

#include "platform/x11/X11.h"

#include <xcb/shape.h>

namespace kivano::X11 {

std::optional<QRegion> boundingShape(xcb_connection_t* c, xcb_window_t window)
{
    const Reply<xcb_shape_query_extents_reply_t> extents(
        xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr));
    // Asked first because an unshaped window also answers the rectangle request, with its plain
    // outline.
    if (!extents || !extents->bounding_shaped)
        return std::nullopt;
    const Reply<xcb_shape_get_rectangles_reply_t> rectangles(xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr));
    if (!rectangles)
        return std::nullopt;
    QRegion region;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rectangles.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(rectangles.get()); ++i)
        region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    // May be empty: a window shaped to nothing differs from one without a shape.
    return region;
}

} // namespace kivano::X11
