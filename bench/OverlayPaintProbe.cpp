// overlay-paint-probe RUNS: presses the area hot key (Ctrl+Shift+4) through XTEST and times, from
// the press, until both monitor-sized windows that map in answer have been painted with the
// frozen picture. Esc closes the overlay before the next run. Prints one time in ms per run.
// An X client of its own, so nothing is polled: the server's DAMAGE reports say when a window
// was drawn into. A window mapped without a background shows what was on the screen, which is
// the frozen picture too; so a small marker on each monitor changes colour every quarter of a
// millisecond, counting. The overlay is painted once its window shows, at the marker, a count
// from after the press other than the one the marker had when the window mapped: the count it
// had when the screen was frozen. A window that maps with the frozen picture as its background
// shows it at once; the server's map notice says which of the probe's own drawings it had
// handled by then. (When no count passed between the freeze and the map, the run cannot tell
// and reports no time.)
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Probe {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    uint8_t damageEvent = 0;
    xcb_key_symbols_t* symbols = nullptr;
};

struct Watched {
    xcb_damage_damage_t damage = 0;
    int width = 0;
    int height = 0;
    int x = 0;
    uint32_t countAtPress = 0;
    uint32_t countAtMap = 0;
    uint32_t lastShown = 0;
    bool painted = false;
};

// The markers: one small window near the middle of each monitor, counting in its colour.
constexpr int kMarkerSize = 8;
constexpr int kMarkerX = 1900;
constexpr int kMarkerY = 700;
constexpr uint32_t kMarkerTag = 0x80;

struct Markers {
    std::vector<xcb_window_t> windows;
    xcb_gcontext_t gc = 0;
    uint32_t count = 0;
    // Per marker, the request that drew each count since the press, and that count.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> drawn;
};

double sinceMs(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply)
{
    return {reply, &std::free};
}

uint32_t pixelAt(const Probe& probe, xcb_drawable_t drawable, int x, int y)
{
    const auto image = owned(xcb_get_image_reply(
        probe.connection, xcb_get_image(probe.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, 1, 1, ~0u), nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return 0;
    const uint8_t* data = xcb_get_image_data(image.get());
    return (uint32_t(data[2]) << 16 | uint32_t(data[1]) << 8 | data[0]);
}

Markers makeMarkers(const Probe& probe, int monitorWidth, int monitors)
{
    Markers markers;
    const uint32_t values[] = {probe.screen->black_pixel, 1};
    for (int i = 0; i < monitors; ++i) {
        const xcb_window_t window = xcb_generate_id(probe.connection);
        xcb_create_window(probe.connection, XCB_COPY_FROM_PARENT, window, probe.screen->root,
                          int16_t(i * monitorWidth + kMarkerX), kMarkerY, kMarkerSize, kMarkerSize, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, probe.screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(probe.connection, window);
        markers.windows.push_back(window);
    }
    markers.gc = xcb_generate_id(probe.connection);
    xcb_create_gc(probe.connection, markers.gc, probe.screen->root, 0, nullptr);
    return markers;
}

void advance(const Probe& probe, Markers& markers)
{
    const uint32_t colour = kMarkerTag << 16 | (++markers.count & 0xffff);
    xcb_change_gc(probe.connection, markers.gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all{0, 0, kMarkerSize, kMarkerSize};
    markers.drawn.resize(markers.windows.size());
    for (size_t i = 0; i < markers.windows.size(); ++i) {
        const xcb_void_cookie_t fill = xcb_poly_fill_rectangle(probe.connection, markers.windows[i], markers.gc, 1, &all);
        markers.drawn[i].emplace_back(fill.sequence, markers.count);
    }
    xcb_flush(probe.connection);
}

// The count the marker of the monitor at `x` showed when the server had handled the probe's
// request `sequence`.
uint32_t countAt(const Markers& markers, int x, int monitorWidth, uint32_t sequence)
{
    const size_t marker = std::min(size_t(std::max(x, 0) / monitorWidth), markers.drawn.size() - 1);
    uint32_t count = 0;
    for (const auto& [request, drawnCount] : markers.drawn[marker])
        if (int32_t(sequence - request) >= 0)
            count = drawnCount;
    return count;
}

uint32_t markerShownIn(const Probe& probe, xcb_window_t window)
{
    return pixelAt(probe, window, kMarkerX + kMarkerSize / 2, kMarkerY + kMarkerSize / 2);
}

// Whether the window shows, at its marker, a count from after the press other than the one the
// marker had when the window mapped.
bool showsFrozenMarker(const Probe& probe, xcb_window_t window, Watched& watched)
{
    const uint32_t pixel = markerShownIn(probe, window);
    watched.lastShown = pixel & 0xffff;
    return pixel >> 16 == kMarkerTag && uint16_t(watched.lastShown - (watched.countAtPress & 0xffff)) < 0x8000
           && watched.lastShown != (watched.countAtMap & 0xffff);
}

void sendKey(const Probe& probe, xcb_keysym_t symbol, bool press)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(probe.symbols, symbol);
    if (!codes)
        return;
    xcb_test_fake_input(probe.connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    std::free(codes);
}

void pressCombo(const Probe& probe, const std::vector<xcb_keysym_t>& keys)
{
    for (xcb_keysym_t key : keys)
        sendKey(probe, key, true);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        sendKey(probe, *key, false);
    xcb_flush(probe.connection);
}

// One run: the time from the hot key until every overlay window shows the picture, or a
// negative value when none came within five seconds.
double timeOneRun(const Probe& probe, Markers& markers)
{
    std::map<xcb_window_t, Watched> watched;
    markers.drawn.clear();
    advance(probe, markers);
    const uint32_t countAtPress = markers.count;
    const auto pressed = Clock::now();
    pressCombo(probe, {XK_Control_L, XK_Shift_L, XK_4});
    const auto deadline = pressed + std::chrono::seconds(5);
    double elapsed = -1;
    while (Clock::now() < deadline && elapsed < 0) {
        const auto event = owned(xcb_poll_for_event(probe.connection));
        if (!event) {
            advance(probe, markers);
            std::this_thread::sleep_for(std::chrono::microseconds(250));
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            const auto geometry = owned(
                xcb_get_geometry_reply(probe.connection, xcb_get_geometry(probe.connection, map->window), nullptr));
            if (!map->override_redirect || !geometry || geometry->width < 1920)
                continue;
            const int monitorWidth = probe.screen->width_in_pixels / int(markers.windows.size());
            Watched entry{xcb_generate_id(probe.connection), geometry->width, geometry->height, geometry->x,
                          countAtPress, countAt(markers, geometry->x, monitorWidth, event->full_sequence)};
            xcb_damage_create(probe.connection, entry.damage, map->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(probe.connection);
            std::fprintf(stderr, "map %#x at %.1f ms\n", map->window, sinceMs(pressed));
            // Mapped with the frozen picture: painted by the time it was read.
            if (showsFrozenMarker(probe, map->window, entry)) {
                entry.painted = true;
                std::fprintf(stderr, "painted %#x at its map, read at %.1f ms\n", map->window, sinceMs(pressed));
            }
            watched[map->window] = entry;
        } else if (type == probe.damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
            const auto found = watched.find(damage->drawable);
            if (found == watched.end() || found->second.painted)
                continue;
            Watched& entry = found->second;
            if (showsFrozenMarker(probe, damage->drawable, entry)) {
                entry.painted = true;
                std::fprintf(stderr, "painted %#x at %.1f ms\n", damage->drawable, sinceMs(pressed));
            }
        } else {
            continue;
        }
        bool all = watched.size() >= 2;
        for (const auto& [window, each] : watched)
            all = all && each.painted;
        if (all)
            elapsed = sinceMs(pressed);
    }
    for (const auto& [window, entry] : watched) {
        if (!entry.painted)
            std::fprintf(stderr, "not painted %#x: shows %u, pressed at %u, %u when mapped\n", window,
                         entry.lastShown, entry.countAtPress & 0xffff, entry.countAtMap & 0xffff);
        xcb_damage_destroy(probe.connection, entry.damage);
    }
    // The overlay takes the keyboard once its stills are read, which may come after its windows
    // show them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pressCombo(probe, {XK_Escape});
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    Probe probe;
    probe.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(probe.connection)) {
        std::fprintf(stderr, "overlay-paint-probe: cannot open the display\n");
        return 2;
    }
    probe.screen = xcb_setup_roots_iterator(xcb_get_setup(probe.connection)).data;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(probe.connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "overlay-paint-probe: no DAMAGE\n");
        return 2;
    }
    probe.damageEvent = damage->first_event;
    std::free(xcb_damage_query_version_reply(probe.connection, xcb_damage_query_version(probe.connection, 1, 1), nullptr));
    probe.symbols = xcb_key_symbols_alloc(probe.connection);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(probe.connection, probe.screen->root, XCB_CW_EVENT_MASK, &mask);
    Markers markers = makeMarkers(probe, probe.screen->width_in_pixels / 2, 2);
    xcb_flush(probe.connection);
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        const double ms = timeOneRun(probe, markers);
        if (ms < 0)
            ++failures;
        std::printf("%.1f\n", ms);
        std::fflush(stdout);
        // The overlay closes and the program settles before the next press.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        while (auto* event = xcb_poll_for_event(probe.connection))
            std::free(event);
    }
    xcb_key_symbols_free(probe.symbols);
    xcb_disconnect(probe.connection);
    return failures == 0 ? 0 : 1;
}
