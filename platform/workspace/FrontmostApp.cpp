/*
 * Takes the front window from AppActivation, rules out the program's own by process id, and reads
 * the class from the window's WM_CLASS property. Without an X11 connection there is no name
 * either.
 */
#include "platform/workspace/FrontmostApp.h"

#include "platform/workspace/AppActivation.h"
#include "platform/x11/X11.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

namespace kivano::FrontmostApp {

namespace {

// WM_CLASS holds two NUL-terminated strings: the instance, then the class.
QByteArray windowClass(xcb_connection_t* c, xcb_window_t window)
{
    const X11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return {};
    // Splitting "xterm", NUL, "XTerm", NUL gives the two names and an empty tail, so the class is
    // the second part. A value with no NUL has one part and yields an empty class.
    const QList<QByteArray> parts =
        QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                   xcb_get_property_value_length(reply.get()))
            .split('\0');
    return parts.size() < 2 ? QByteArray() : parts[1];
}

} // namespace

std::optional<QString> name()
{
    xcb_connection_t* c = X11::connection();
    const std::optional<RunningApp> app = AppActivation::system().frontmostApp();
    // A window that does not name its process has pid 0, which never matches this program, so its
    // class is still reported.
    if (!c || !app || app->pid == QCoreApplication::applicationPid())
        return std::nullopt;
    const QByteArray name = windowClass(c, app->window);
    if (name.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(name);
}

} // namespace kivano::FrontmostApp
