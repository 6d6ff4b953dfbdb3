/*
 * Receives a dropped file that exists only as a promise, by telling the source program where to
 * save it. An event filter remembers the source window and drop time, so watch() has to run before
 * the drag enters. receive() then writes the target address into a property on that window, asks
 * for the offer's data, and acts on the answer: S means the source saved the file, F that its
 * bytes are fetched and written here, and anything else ends without a file.
 */
#include "platform/pasteboard/DirectSave.h"

#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"
#include "platform/x11/SelectionReader.h"
#include "platform/x11/X11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace kivano::DirectSave {

namespace {

// Counted in UTF-8 bytes, not characters: the usual Linux limit for one file name.
constexpr qsizetype kMaxNameBytes = 255;
// As long as Qt waits for a selection's owner.
constexpr int kSelectionTimeoutMs = 5000;

// Remembers the source window that each XdndEnter names, and the time of each XdndDrop, by
// which the source looks up the drop a request for its data belongs to.
class EnterWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, as drag messages are; it is masked
        // off so that they still match.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == X11::atom("XdndEnter"))
            source = client->data.data32[0];
        else if (client->type == X11::atom("XdndDrop"))
            dropTime = client->data.data32[2];
        // False leaves the event to Qt, which runs the drag itself.
        return false;
    }

    xcb_window_t source = XCB_NONE;
    xcb_timestamp_t dropTime = XCB_CURRENT_TIME;
};

EnterWatcher* watcher()
{
    // The filter needs an application to be installed on; without one there is no watcher and no
    // known source.
    if (!QCoreApplication::instance())
        return nullptr;
    return &PerApplication::object<EnterWatcher>([] {
        auto* made = new EnterWatcher;
        QCoreApplication::instance()->installNativeEventFilter(made);
        return made;
    });
}

xcb_window_t sourceWindow()
{
    return watcher() && X11::connection() ? watcher()->source : XCB_NONE;
}

bool setTarget(xcb_window_t source, const QByteArray& uri)
{
    xcb_connection_t* connection = X11::connection();
    const xcb_atom_t property = X11::atom("XdndDirectSave0");
    const xcb_atom_t textType = X11::atom("text/plain");
    // The checked request brings an error back to this call, for instance when the source window
    // is already gone.
    const xcb_void_cookie_t cookie = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, source, property,
                                                                 textType, 8, uint32_t(uri.size()), uri.constData());
    X11::Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

bool isRegularFile(const QString& path)
{
    struct stat status {};
    // lstat does not follow links, so a symbolic link at the path fails the test even when it
    // points to a regular file.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The bytes a source that answered "F" sends, read only when they fit in `maxBytes`.
std::optional<QByteArray> fallbackData(qint64 maxBytes)
{
    const auto data = X11::readSelection("XdndSelection", "application/octet-stream", watcher()->dropTime, maxBytes,
                                         kSelectionTimeoutMs);
    if (data)
        return *data;
    if (data.error() == X11::SelectionFailure::tooLarge)
        qCWarning(Log::app) << "drop: the promised file is larger than" << maxBytes << "bytes; nothing was read";
    else
        qCWarning(Log::app) << "drop: the source did not send the promised file";
    return std::nullopt;
}

} // namespace

void watch()
{
    watcher();
}

bool isOffered(const QMimeData& offer)
{
    return offer.hasFormat(kType);
}

std::optional<QString> proposedName()
{
    const xcb_window_t source = sourceWindow();
    if (source == XCB_NONE)
        return std::nullopt;
    xcb_connection_t* connection = X11::connection();
    // The length is in units of four bytes, so at most 4096 bytes of the name are read.
    const auto cookie = xcb_get_property(connection, false, source, X11::atom("XdndDirectSave0"), XCB_GET_PROPERTY_TYPE_ANY,
                                         0, 1024);
    X11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) <= 0)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return QString::fromUtf8(bytes, xcb_get_property_value_length(reply.get()));
}

QString plainFileName(const QString& proposed)
{
    // Keeps only what follows the last slash and then strips leading dots, so a proposal cannot
    // leave the folder or make a hidden file: "../.profile" becomes "profile".
    QString name = proposed.section(QLatin1Char('/'), -1);
    name.remove(QChar(0));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Cuts whole characters from the end, taking both halves of a surrogate pair together. A name
    // of 200 two-byte letters is cut to 127 of them, 254 bytes.
    while (name.toUtf8().size() > kMaxNameBytes)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return SafeFile::isPlainFileName(name) ? name : QStringLiteral("dropped");
}

std::optional<QString> receive(const QMimeData& offer, const QString& folder, qint64 maxBytes)
{
    const xcb_window_t source = sourceWindow();
    if (source == XCB_NONE)
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + plainFileName(proposedName().value_or(QString()));
    QUrl uri = QUrl::fromLocalFile(path);
    // The protocol's address names the host, by which the source can tell whether it shares this
    // machine's files.
    uri.setHost(QHostInfo::localHostName());
    // The address must be in place before the data is asked for, since that request is what makes
    // the source save.
    if (!setTarget(source, uri.toEncoded()))
        return std::nullopt;
    // Asking for the type makes the source save the file; Qt gives up after its selection timeout.
    const QByteArray answer = offer.data(kType);
    if (answer == "F") {
        const std::optional<QByteArray> data = fallbackData(maxBytes);
        // Empty data counts as a failure, so no empty file is left in place of the promised one.
        if (!data || data->isEmpty() || !SafeFile::atomicWrite(path, *data))
            return std::nullopt;
    } else if (answer != "S") {
        return std::nullopt;
    }
    // An S is only the source's word, so the file is looked for on disk before its path is
    // returned.
    return isRegularFile(path) ? std::optional(path) : std::nullopt;
}

} // namespace kivano::DirectSave
