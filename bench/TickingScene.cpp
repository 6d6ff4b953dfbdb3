// ticking-scene HZ: a full-screen scene for the recording benchmark that changes HZ times a
// second: a striped picture pans by 6 pixels a step, and a step counter shows as a row of
// blocks. The X server does the panning (one CopyArea a step), so the scene itself costs little;
// at twice the recording rate every recorded frame differs from the one before. Runs until killed.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kPan = 6;

void fill(xcb_connection_t* c, xcb_drawable_t target, xcb_gcontext_t gc, uint32_t colour, xcb_rectangle_t rect)
{
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    xcb_poly_fill_rectangle(c, target, gc, 1, &rect);
}

// Diagonal-ish stripes of changing colours, so that the panned picture is never flat.
void paintStripes(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, int width, int height)
{
    for (int x = 0; x < width; x += 24)
        for (int y = 0; y < height; y += 60) {
            const uint32_t colour = uint32_t((x * 7 + y * 3) & 0xff) << 16 | uint32_t((x + y * 5) & 0xff) << 8
                                    | uint32_t((x * 3 + y) & 0xff);
            fill(c, window, gc, colour, {int16_t(x + (y / 60) % 24), int16_t(y), 24, 60});
        }
}

void step(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, int width, int height, uint32_t count)
{
    // Pan left; the strip that comes in on the right is painted in blocks from the step count.
    xcb_copy_area(c, window, window, gc, kPan, 0, 0, 0, uint16_t(width - kPan), uint16_t(height));
    for (int y = 0; y < height; y += 60)
        fill(c, window, gc, ((count / 4) * 2654435761u + uint32_t(y) * 40503u) & 0xffffff,
             {int16_t(width - kPan), int16_t(y), kPan, 60});
    for (int bit = 0; bit < 16; ++bit)
        fill(c, window, gc, (count >> bit) & 1 ? 0xffffff : 0x000000, {int16_t(20 + bit * 24), 20, 20, 20});
    xcb_flush(c);
}

} // namespace

int main(int argc, char** argv)
{
    const int hz = argc > 1 ? std::atoi(argv[1]) : 120;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    xcb_map_window(c, window);
    paintStripes(c, window, gc, width, height);
    xcb_flush(c);
    const auto period = std::chrono::nanoseconds(1000000000 / std::max(1, hz));
    auto next = std::chrono::steady_clock::now();
    for (uint32_t count = 0; !xcb_connection_has_error(c); ++count) {
        step(c, window, gc, width, height, count);
        next += period;
        std::this_thread::sleep_until(next);
    }
    return 0;
}
