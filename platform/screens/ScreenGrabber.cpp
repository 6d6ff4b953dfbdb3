#include "platform/screens/ScreenGrabber.h"

#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <QPainter>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

namespace kivano {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("ScreenGrabber", source);
}

// A segment shared with the server, attached on both sides.
struct Segment {
    void* address = nullptr;
    size_t bytes = 0;
    xcb_shm_seg_t id = 0;
};

// Segments are kept attached for the next grab: fresh shared pages cost the server and us one
// page fault each (a tenth of a second for a 4K screen on a virtual machine), kept ones nothing.
// An image handed out owns its segment until it goes; the segment then returns here, or is
// detached when the grabber has gone meanwhile.
struct SegmentPool {
    std::mutex mutex;
    std::vector<Segment> free;
    bool open = true;
};

struct Lease {
    std::shared_ptr<SegmentPool> pool;
    Segment segment;
};

void giveBack(void* info)
{
    std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
    const std::lock_guard lock(lease->pool->mutex);
    if (lease->pool->open)
        lease->pool->free.push_back(lease->segment);
    else
        shmdt(lease->segment.address);
}

} // namespace

struct ScreenGrabber::Private {
    X11::Connection connection;
    xcb_window_t root = XCB_NONE;
    bool sharedMemory = false;
    bool cursorImages = false;
    std::shared_ptr<SegmentPool> segments = std::make_shared<SegmentPool>();

    ~Private();
    xcb_connection_t* c() const { return connection.get(); }
    std::optional<Segment> takeSegment(size_t bytes);
    std::optional<Segment> makeSegment(size_t bytes);
    QImage grabShared(xcb_drawable_t drawable, const QRect& rect);
    QImage grabPlain(xcb_drawable_t drawable, const QRect& rect);
    Grab grab(xcb_drawable_t drawable, const QRect& rect, bool opaque);
};

ScreenGrabber::Private::~Private()
{
    // The server lets go of every segment when the connection closes.
    const std::lock_guard lock(segments->mutex);
    segments->open = false;
    for (const Segment& segment : segments->free)
        shmdt(segment.address);
    segments->free.clear();
}

std::optional<Segment> ScreenGrabber::Private::takeSegment(size_t bytes)
{
    {
        const std::lock_guard lock(segments->mutex);
        // The smallest that fits, the latest returned of those: its pages are the likeliest
        // still in the caches, for the server's copy into it and for the reader after.
        auto best = segments->free.end();
        for (auto it = segments->free.begin(); it != segments->free.end(); ++it)
            if (it->bytes >= bytes && (best == segments->free.end() || it->bytes <= best->bytes))
                best = it;
        if (best != segments->free.end()) {
            const Segment segment = *best;
            segments->free.erase(best);
            return segment;
        }
    }
    return makeSegment(bytes);
}

std::optional<Segment> ScreenGrabber::Private::makeSegment(size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return std::nullopt;
    void* address = shmat(id, nullptr, 0);
    const xcb_shm_seg_t xid = xcb_generate_id(c());
    const bool attached = address != reinterpret_cast<void*>(-1)
        && !X11::Reply<xcb_generic_error_t>(xcb_request_check(c(), xcb_shm_attach_checked(c(), xid, uint32_t(id), 0)));
    // Marked for removal at once: it goes when both sides have let go, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (address != reinterpret_cast<void*>(-1))
            shmdt(address);
        return std::nullopt;
    }
    return Segment{address, bytes, xid};
}

ScreenGrabber::ScreenGrabber()
    : d(std::make_unique<Private>())
{
    if (!d->connection.isValid())
        return;
    xcb_connection_t* c = d->c();
    d->root = d->connection.root();
    const X11::Reply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    d->sharedMemory = shm != nullptr;
    // XFixes refuses its requests until the client has said which version it speaks.
    const X11::Reply<xcb_xfixes_query_version_reply_t> xfixes(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    d->cursorImages = xfixes != nullptr;
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::isConnected() const
{
    return d->connection.isValid();
}

QImage ScreenGrabber::Private::grabShared(xcb_drawable_t drawable, const QRect& rect)
{
    const std::optional<Segment> segment = takeSegment(size_t(rect.width()) * size_t(rect.height()) * 4);
    if (!segment)
        return {};
    auto lease = std::make_unique<Lease>(Lease{segments, *segment});
    const X11::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c(),
        xcb_shm_get_image(c(), drawable, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                          uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        nullptr));
    if (!reply || reply->depth != 24) {
        giveBack(lease.release());
        return {};
    }
    return QImage(static_cast<uchar*>(segment->address), rect.width(), rect.height(), rect.width() * 4,
                  QImage::Format_RGB32, giveBack, lease.release());
}

QImage ScreenGrabber::Private::grabPlain(xcb_drawable_t drawable, const QRect& rect)
{
    const X11::Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c(),
        xcb_get_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr));
    if (!reply || reply->depth != 24
        || xcb_get_image_data_length(reply.get()) < rect.width() * rect.height() * 4)
        return {};
    return QImage(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

namespace {

// Depth-24 pixels leave their fourth byte unspecified; Qt's RGB32 wants it 0xff.
// The width is read once: asked per pixel, the call alone costs more than the work.
void makeOpaque(QImage& image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] |= 0xff000000u;
    }
}

} // namespace

ScreenGrabber::Grab ScreenGrabber::Private::grab(xcb_drawable_t drawable, const QRect& rect, bool opaque)
{
    if (!connection.isValid())
        return {{}, text("X 디스플레이에 연결할 수 없습니다")};
    if (rect.isEmpty())
        return {{}, text("캡처할 영역이 비어 있습니다")};
    QImage image = sharedMemory ? grabShared(drawable, rect) : QImage();
    if (image.isNull())
        image = grabPlain(drawable, rect);
    if (image.isNull())
        return {{}, text("화면 이미지를 받지 못했습니다")};
    if (opaque)
        makeOpaque(image);
    return {image, {}};
}

ScreenGrabber::Grab ScreenGrabber::grab(const QRect& native)
{
    return d->grab(d->root, native, true);
}

ScreenGrabber::Grab ScreenGrabber::grabFrame(const QRect& native)
{
    return d->grab(d->root, native, false);
}

ScreenGrabber::Grab ScreenGrabber::grabPixmap(quint32 pixmap, const QSize& size)
{
    return d->grab(pixmap, QRect(QPoint(), size), true);
}

void ScreenGrabber::prepare(const QRect& native, int count)
{
    // Grabs held together each take a segment of their own, and each has its pages touched on
    // both sides; let go, the segments wait in the pool.
    std::vector<QImage> held;
    for (int i = 0; i < count; ++i)
        held.push_back(grab(native).image);
}

ScreenGrabber::Cursor ScreenGrabber::cursor()
{
    if (!d->cursorImages)
        return {};
    const X11::Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(d->c(), xcb_xfixes_get_cursor_image(d->c()), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return {};
    // Premultiplied ARGB words, as Qt keeps them.
    const QImage sprite(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
                        cursor->width, cursor->height, cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
    return {sprite.copy(), QPoint(cursor->xhot, cursor->yhot), QPoint(cursor->x, cursor->y)};
}

void ScreenGrabber::drawCursor(QImage& image, QPoint origin)
{
    const Cursor now = cursor();
    drawCursor(image, origin, now, now.position);
}

void ScreenGrabber::drawCursor(QImage& image, QPoint origin, const Cursor& cursor, QPoint at)
{
    if (cursor.sprite.isNull())
        return;
    QPainter painter(&image);
    painter.drawImage(at - cursor.hotSpot - origin, cursor.sprite);
}

} // namespace kivano
