/*
 * Finds the desktop's wallpaper in two independent ways: as the pixmap published on the root
 * window, or as the picture file named in GNOME's settings. The pixmap path opens its own X
 * connection for the call, looks up the pixmap id, checks size and depth, and copies the pixels
 * out. The settings path runs a command-line tool and turns the printed address into a local path.
 * Both report failure through an empty result.
 */
#include "platform/screens/Wallpaper.h"

#include "platform/log/Log.h"
#include "platform/x11/X11.h"

#include <QProcess>
#include <QUrl>
#include <cstring>

namespace kivano::Wallpaper {

namespace {

constexpr int kSettingTimeoutMs = 2000;

std::optional<xcb_pixmap_t> publishedPixmap(xcb_connection_t* c, xcb_window_t root)
{
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        // The 1 asks for an existing atom only: a name no client has used gives none, and the next
        // name is tried.
        const X11::Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE)
            continue;
        const X11::Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4) {
            xcb_pixmap_t pixmap = 0;
            // The property holds the id of a pixmap, not its pixels; the id may outlive the
            // pixmap, which the geometry request in rootPicture() finds out.
            std::memcpy(&pixmap, xcb_get_property_value(property.get()), 4);
            if (pixmap != XCB_PIXMAP_NONE)
                return pixmap;
        }
    }
    return std::nullopt;
}

} // namespace

QImage rootPicture(const QRect& native)
{
    const X11::Connection connection;
    if (!connection.isValid())
        return {};
    xcb_connection_t* c = connection.get();
    const std::optional<xcb_pixmap_t> pixmap = publishedPixmap(c, connection.root());
    if (!pixmap)
        return {};
    const X11::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, *pixmap), nullptr));
    // The server rejects an image request reaching outside a pixmap, so the rectangle is clipped
    // first. The result can be smaller than asked: 100x100 at (1900, 0) on a 1920x1080 pixmap
    // gives 20x100.
    const QRect area = geometry ? native & QRect(0, 0, geometry->width, geometry->height) : QRect();
    if (area.isEmpty() || !geometry || geometry->depth < 24) {
        qCWarning(Log::capture()) << "wallpaper capture failed: the root pixmap cannot be read";
        return {};
    }
    const X11::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, *pixmap, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    // The QImage below reads four bytes per pixel, so a 20x100 area needs at least 8000 bytes.
    if (!image || xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4) {
        qCWarning(Log::capture()) << "wallpaper capture failed: the root pixmap cannot be read";
        return {};
    }
    // The QImage merely refers to the reply's memory; copy() gives it pixels of its own before the
    // reply is freed on return.
    return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

std::optional<QString> configuredPictureFile()
{
    QProcess gsettings;
    gsettings.start(QStringLiteral("/usr/bin/gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri")});
    // A tool that is not installed ends up here as well, since waiting for a process that did not
    // start fails.
    if (!gsettings.waitForFinished(kSettingTimeoutMs) || gsettings.exitStatus() != QProcess::NormalExit
        || gsettings.exitCode() != 0) {
        // After a timeout the process still runs; it is ended and waited for before the QProcess
        // is destroyed.
        gsettings.kill();
        gsettings.waitForFinished();
        return std::nullopt;
    }
    // The value is printed as a quoted string: 'file:///usr/share/backgrounds/x.jpg'
    QString value = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    const QUrl url(value);
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return url.toLocalFile();
}

} // namespace kivano::Wallpaper
