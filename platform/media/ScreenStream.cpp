#include "platform/media/ScreenStream.h"

#include "platform/dispatch/QualityOfService.h"
#include "platform/screens/ScreenGrabber.h"
#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace kivano {

namespace {

constexpr qint64 kSecond = 1'000'000'000;
// Grabs failing this many ticks in a row mean the screen can no longer be read.
constexpr int kFailedGrabLimit = 10;
// The pointer image reaches this far beyond its hot spot.
constexpr int kCursorReach = 64;
// The longest a still screen goes without a frame. The movie's writer hands a frame, with the
// sound beside it, to the file only once the next one comes, and a fragment of a second reaches
// the disk only once a later frame does: half a second keeps what a kill loses under two.
constexpr qint64 kLongestStill = kSecond / 2;

QString text(const char* source)
{
    return QCoreApplication::translate("ScreenStream", source);
}

void sleepUntil(qint64 instant)
{
    timespec at{time_t(instant / kSecond), long(instant % kSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

} // namespace

struct ScreenStream::Private {
    Options options;
    Handlers handlers;
    std::unique_ptr<X11::Connection> connection;
    std::unique_ptr<ScreenGrabber> grabber;
    xcb_damage_damage_t damage = 0;
    xcb_xfixes_region_t changed = 0;
    uint8_t damageEvent = 0;
    uint8_t xfixesEvent = 0;
    uint8_t xinputOpcode = 0;
    xcb_atom_t monitorAtom = XCB_NONE; // the monitor's name, as RandR lists it
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> wantsFrame{true};
    // The pointer's image, read again only when XFixes says it changed, and where the pointer
    // was at this tick.
    ScreenGrabber::Cursor cursor;
    bool cursorStale = true;
    QPoint pointer{-1, -1};
    mutable std::mutex statsMutex;
    Stats stats;

    xcb_connection_t* c() const { return connection->get(); }
    bool connect(QString* error);
    void run();
    bool takeEvents();
    bool regionDamaged();
    bool pointerMoved(xcb_query_pointer_cookie_t asked);
    void drawCursor(QImage& image);
    bool monitorListed(xcb_randr_get_monitors_cookie_t asked);
    void count(qint64 Stats::*field, qint64 n = 1)
    {
        const std::lock_guard lock(statsMutex);
        stats.*field += n;
    }
};

bool ScreenStream::Private::connect(QString* error)
{
    connection = std::make_unique<X11::Connection>();
    grabber = std::make_unique<ScreenGrabber>();
    if (!connection->isValid() || !grabber->isConnected()) {
        *error = text("화면에 연결하지 못했습니다");
        return false;
    }
    const xcb_window_t root = connection->root();
    const QByteArray name = options.monitorName.toUtf8();
    X11::Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c(), xcb_intern_atom(c(), 1, uint16_t(name.size()), name.constData()), nullptr));
    monitorAtom = atom ? atom->atom : XCB_NONE;
    if (!monitorListed(xcb_randr_get_monitors(c(), root, 1))) {
        *error = text("녹화할 화면을 찾지 못했습니다");
        return false;
    }
    X11::Reply<xcb_damage_query_version_reply_t>(
        xcb_damage_query_version_reply(c(), xcb_damage_query_version(c(), 1, 1), nullptr));
    X11::Reply<xcb_xfixes_query_version_reply_t>(
        xcb_xfixes_query_version_reply(c(), xcb_xfixes_query_version(c(), 4, 0), nullptr));
    if (const auto* ext = xcb_get_extension_data(c(), &xcb_damage_id); ext && ext->present) {
        damageEvent = ext->first_event;
        damage = xcb_generate_id(c());
        xcb_damage_create(c(), damage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        changed = xcb_generate_id(c());
        xcb_xfixes_create_region(c(), changed, 0, nullptr);
    }
    if (const auto* ext = xcb_get_extension_data(c(), &xcb_xfixes_id); ext && ext->present) {
        xfixesEvent = ext->first_event;
        xcb_xfixes_select_cursor_input(c(), root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    }
    if (options.reportsPresses) {
        const auto* ext = xcb_get_extension_data(c(), &xcb_input_id);
        X11::Reply<xcb_input_xi_query_version_reply_t>(
            xcb_input_xi_query_version_reply(c(), xcb_input_xi_query_version(c(), 2, 0), nullptr));
        if (ext && ext->present) {
            xinputOpcode = ext->major_opcode;
            struct {
                xcb_input_event_mask_t head;
                uint32_t mask;
            } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
            xcb_input_xi_select_events(c(), root, 1, &mask.head);
        }
    }
    xcb_flush(c());
    // Fresh shared pages would make the first ticks late, and later ones when frames pile up:
    // enough for the frames the receiver holds and the one being grabbed.
    grabber->prepare(options.region, options.framesHeld + 1);
    return true;
}

// The answer to a request sent a second earlier, so the tick finds it waiting. Compared by atom:
// fetching the names would cost a round trip each.
bool ScreenStream::Private::monitorListed(xcb_randr_get_monitors_cookie_t asked)
{
    X11::Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(c(), asked, nullptr));
    // Without RandR monitors (a bare server) the whole screen is the one monitor.
    if (!reply || reply->nMonitors == 0)
        return true;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
        if (it.data->name == monitorAtom)
            return true;
    return false;
}

bool ScreenStream::Private::regionDamaged()
{
    xcb_damage_subtract(c(), damage, XCB_NONE, changed);
    X11::Reply<xcb_xfixes_fetch_region_reply_t> reply(
        xcb_xfixes_fetch_region_reply(c(), xcb_xfixes_fetch_region(c(), changed), nullptr));
    if (!reply)
        return true;
    const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
    const int n = xcb_xfixes_fetch_region_rectangles_length(reply.get());
    for (int i = 0; i < n; ++i)
        if (options.region.intersects(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height)))
            return true;
    return false;
}

// Reads what the server sent since the last tick: true when the picture must be grabbed.
bool ScreenStream::Private::takeEvents()
{
    bool damaged = false;
    bool cursorChanged = false;
    bool pressed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c())) {
        const uint8_t type = event->response_type & 0x7f;
        if (damage && type == damageEvent + XCB_DAMAGE_NOTIFY)
            damaged = true;
        else if (xfixesEvent && type == xfixesEvent + XCB_XFIXES_CURSOR_NOTIFY)
            cursorChanged = cursorStale = true;
        else if (type == XCB_GE_GENERIC && xinputOpcode) {
            auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            if (raw->extension == xinputOpcode && raw->event_type == XCB_INPUT_RAW_BUTTON_PRESS
                && (raw->detail == 1 || raw->detail == 3)) {
                X11::Reply<xcb_query_pointer_reply_t> pointer(
                    xcb_query_pointer_reply(c(), xcb_query_pointer(c(), connection->root()), nullptr));
                if (pointer && handlers.pressed) {
                    handlers.pressed(int(raw->detail), QPoint(pointer->root_x, pointer->root_y), pointer->child);
                    pressed = true;
                }
            }
        }
        std::free(event);
    }
    // Without DAMAGE every tick counts as changed. A press may have started something the painter
    // draws, on a screen that stays still.
    const bool regionChanged = !damage || (damaged && regionDamaged());
    return regionChanged || (cursorChanged && options.showsCursor) || pressed;
}

bool ScreenStream::Private::pointerMoved(xcb_query_pointer_cookie_t asked)
{
    X11::Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c(), asked, nullptr));
    if (!reply)
        return false;
    const QPoint now(reply->root_x, reply->root_y);
    const QRect reach = options.region.adjusted(-kCursorReach, -kCursorReach, kCursorReach, kCursorReach);
    const bool moved = now != pointer && (reach.contains(now) || reach.contains(pointer));
    pointer = now;
    return moved;
}

// The pointer as this tick found it; its image costs a round trip only after it changed.
void ScreenStream::Private::drawCursor(QImage& image)
{
    if (cursorStale) {
        cursor = grabber->cursor();
        cursorStale = false;
    }
    ScreenGrabber::drawCursor(image, options.region.topLeft(), cursor, pointer);
}

void ScreenStream::Private::run()
{
    // A tick must run when it is due, ahead of the encoder's long computations; the encoder
    // keeps its share, so frames do not pile up behind it on a busy machine.
    QualityOfService::markLatencySensitive();
    const qint64 interval = kSecond / std::max(1, options.fps);
    qint64 next = ScreenStream::now();
    bool moving = false;
    int failures = 0;
    qint64 tick = 0;
    qint64 lastFrame = next;
    QString reason;
    std::optional<xcb_randr_get_monitors_cookie_t> monitorsAsked;
    while (!stopping.load()) {
        sleepUntil(next);
        if (stopping.load())
            break;
        const qint64 woke = ScreenStream::now();
        if (woke - next >= interval) {
            count(&Stats::lateTicks, (woke - next) / interval);
            next = woke;
        }
        next += interval;
        count(&Stats::ticks);
        if (xcb_connection_has_error(c())) {
            reason = text("화면 연결이 끊어졌습니다");
            break;
        }
        if (++tick % std::max(1, options.fps) == 0) {
            if (monitorsAsked && !monitorListed(*monitorsAsked)) {
                reason = text("녹화하던 화면이 사라졌습니다");
                break;
            }
            monitorsAsked = xcb_randr_get_monitors(c(), connection->root(), 1);
        }
        // Asked before the damage is fetched, so both answers come back in one round trip.
        const std::optional<xcb_query_pointer_cookie_t> pointerAsked =
            options.showsCursor ? std::optional(xcb_query_pointer(c(), connection->root())) : std::nullopt;
        bool complete = takeEvents();
        complete = (pointerAsked && pointerMoved(*pointerAsked)) || complete;
        complete = wantsFrame.exchange(false) || moving || complete || woke - lastFrame >= kLongestStill;
        if (!complete)
            continue;
        if (handlers.ready && !handlers.ready()) {
            wantsFrame = true;
            continue;
        }
        ScreenGrabber::Grab grab = grabber->grabFrame(options.region);
        if (grab.image.isNull()) {
            count(&Stats::failedGrabs);
            if (++failures >= kFailedGrabLimit) {
                reason = text("화면을 읽지 못했습니다");
                break;
            }
            wantsFrame = true;
            continue;
        }
        failures = 0;
        const qint64 time = ScreenStream::now();
        if (options.showsCursor)
            drawCursor(grab.image);
        moving = handlers.paint && handlers.paint(grab.image, options.region.topLeft(), time);
        count(&Stats::frames);
        lastFrame = time;
        handlers.frame({grab.image, time});
    }
    if (!reason.isEmpty() && handlers.stopped)
        handlers.stopped(reason);
}

ScreenStream::ScreenStream(Options options)
    : d(std::make_unique<Private>())
{
    d->options = options;
}

ScreenStream::~ScreenStream()
{
    stop();
}

bool ScreenStream::start(Handlers handlers, QString* error)
{
    if (!d->connect(error))
        return false;
    d->handlers = std::move(handlers);
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void ScreenStream::requestFrame()
{
    d->wantsFrame = true;
}

void ScreenStream::stop()
{
    d->stopping = true;
    if (d->thread.joinable())
        d->thread.join();
}

ScreenStream::Stats ScreenStream::stats() const
{
    const std::lock_guard lock(d->statsMutex);
    return d->stats;
}

qint64 ScreenStream::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * kSecond + ts.tv_nsec;
}

} // namespace kivano
