#include "platform/screens/ScreenGrabber.h"

#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <QPainter>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

namespace kivano {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("ScreenGrabber", source);
}

// The image owns its shared segment: detached from our address space when the image goes.
void detachSegment(void* address)
{
    shmdt(address);
}

} // namespace

struct ScreenGrabber::Private {
    X11::Connection connection;
    xcb_window_t root = XCB_NONE;
    bool sharedMemory = false;
    bool cursorImages = false;

    xcb_connection_t* c() const { return connection.get(); }
    QImage grabShared(const QRect& rect);
    QImage grabPlain(const QRect& rect);
};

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

QImage ScreenGrabber::Private::grabShared(const QRect& rect)
{
    const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return {};
    void* address = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c());
    const bool attached = address != reinterpret_cast<void*>(-1)
        && !X11::Reply<xcb_generic_error_t>(xcb_request_check(c(), xcb_shm_attach_checked(c(), segment, id, 0)));
    // Marked for removal at once: it goes when both sides have let go, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (address != reinterpret_cast<void*>(-1))
            shmdt(address);
        return {};
    }
    const X11::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c(),
        xcb_shm_get_image(c(), root, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                          uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        nullptr));
    xcb_shm_detach(c(), segment);
    xcb_flush(c());
    if (!reply || reply->depth != 24) {
        shmdt(address);
        return {};
    }
    return QImage(static_cast<uchar*>(address), rect.width(), rect.height(), rect.width() * 4,
                  QImage::Format_RGB32, detachSegment, address);
}

QImage ScreenGrabber::Private::grabPlain(const QRect& rect)
{
    const X11::Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c(),
        xcb_get_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr));
    if (!reply || reply->depth != 24
        || xcb_get_image_data_length(reply.get()) < rect.width() * rect.height() * 4)
        return {};
    return QImage(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

ScreenGrabber::Grab ScreenGrabber::grab(const QRect& native)
{
    if (!isConnected())
        return {{}, text("X 디스플레이에 연결할 수 없습니다")};
    if (native.isEmpty())
        return {{}, text("캡처할 영역이 비어 있습니다")};
    QImage image = d->sharedMemory ? d->grabShared(native) : QImage();
    if (image.isNull())
        image = d->grabPlain(native);
    if (image.isNull())
        return {{}, text("화면 이미지를 받지 못했습니다")};
    return {image, {}};
}

void ScreenGrabber::drawCursor(QImage& image, QPoint origin)
{
    if (!d->cursorImages)
        return;
    const X11::Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(d->c(), xcb_xfixes_get_cursor_image(d->c()), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return;
    // Premultiplied ARGB words, as Qt keeps them.
    const QImage sprite(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
                        cursor->width, cursor->height, cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawImage(QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) - origin, sprite);
}

} // namespace kivano
