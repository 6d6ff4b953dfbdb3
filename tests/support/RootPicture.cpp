/*
 * Gives an X server's root window a known picture, and builds one whose pixels tell where they
 * came from. The setter works over a connection of its own: it uploads the image to a pixmap,
 * makes that the background, publishes its id and leaves the pixmap behind when it disconnects.
 */
#include "support/RootPicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace kivano::test {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 has the server create the atom if it does not exist yet.
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

} // namespace

bool setRootPicture(const QString& display, const QImage& image)
{
    xcb_connection_t* c = xcb_connect(display.toUtf8().constData(), nullptr);
    // xcb_connect() returns an object even when it fails, and that too has to be released.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(pixels.width()),
                      uint16_t(pixels.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In strips: a whole 4K image is larger than the biggest request the server takes.
    const int rowsPerStrip = std::max(1, (1 << 20) / int(pixels.bytesPerLine()));
    // A row of 3840 pixels takes 15360 bytes, so a strip has 68 rows: 1080 rows go as fifteen
    // strips of 68 and one of 60.
    for (int y = 0; y < pixels.height(); y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, pixels.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(pixels.width()), uint16_t(rows), 0,
                      int16_t(y), 0, screen->root_depth, uint32_t(pixels.bytesPerLine() * rows),
                      pixels.constScanLine(y));
    }
    xcb_free_gc(c, gc);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    // A width and height of 0 reach to the window's far edges, so the whole root shows the new
    // background.
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // Otherwise the server would free the pixmap at the disconnect and the published id would name
    // nothing.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // Waiting for a reply makes sure the server has handled the requests before it.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return true;
}

QImage twoMonitorPicture()
{
    QImage image(3840, 1080, QImage::Format_RGB32);
    // The pixel at (1919, 0) is 162, 0, 119 and its neighbour across the boundary, (1920, 0), is
    // 200, 128, 0.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = x < 1920 ? qRgb(x % 251, y % 241, (x ^ y) % 200) : qRgb(200, (x * 7) % 256, y % 239);
    }
    return image;
}

} // namespace kivano::test
