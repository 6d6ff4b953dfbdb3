// kivano-drag-source REPORT MODE FILE X Y W H: a window of another client at that place. A drag
// that starts in it carries FILE: in MODE "file" as its URL, in MODE "xds" as an X direct save
// promise named after FILE, written where the drop target asks, and in MODE "xds-fallback" as a
// promise whose source asks the target to write the bytes it sends, and in MODE "xds-huge" as such
// a promise whose bytes are announced, in an incremental transfer, as 200 MiB. Appends "ready" to
// REPORT once on screen, "saved PATH" when it wrote the promised file, "transfer started" when a
// target began taking the announced bytes, and "done ACTION" when the drag ended.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

QString g_report;

void report(const QByteArray& line)
{
    QFile file(g_report);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

// The window our toolkit drags from: the owner of the drag selection.
xcb_window_t dragWindow(xcb_connection_t* connection)
{
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, "XdndSelection")), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

class DirectSaveData : public QMimeData {
public:
    DirectSaveData(xcb_connection_t* connection, QString file, bool savesItself)
        : connection_(connection), file_(std::move(file)), savesItself_(savesItself)
    {
    }

    // Names the promised file on the drag window, as a direct save source does when a drag starts.
    void propose() const
    {
        const QByteArray name = QFileInfo(file_).fileName().toUtf8();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, dragWindow(connection_),
                            atom(connection_, "XdndDirectSave0"), atom(connection_, "text/plain"), 8,
                            uint32_t(name.size()), name.constData());
        xcb_flush(connection_);
    }

    QStringList formats() const override { return {"XdndDirectSave0", "application/octet-stream"}; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        QFile source(file_);
        if (!source.open(QIODevice::ReadOnly))
            return QByteArray("E");
        if (type == "application/octet-stream")
            return source.readAll();
        if (type != "XdndDirectSave0")
            return {};
        if (!savesItself_)
            return QByteArray("F");
        const QString target = QUrl::fromEncoded(targetURI()).path();
        QFile saved(target);
        if (target.isEmpty() || !saved.open(QIODevice::WriteOnly) || saved.write(source.readAll()) < 0)
            return QByteArray("E");
        saved.close();
        report("saved " + target.toUtf8());
        return QByteArray("S");
    }

private:
    QByteArray targetURI() const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, dragWindow(connection_), atom(connection_, "XdndDirectSave0"),
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr);
        QByteArray uri;
        if (reply)
            uri = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return uri;
    }

    xcb_connection_t* connection_;
    QString file_;
    bool savesItself_;
};

// Answers every request for the bytes with an incremental transfer announced as 200 MiB, and
// notes when the requestor starts it by deleting the property.
class HugeBytes : public QAbstractNativeEventFilter {
public:
    explicit HugeBytes(xcb_connection_t* connection) : connection_(connection) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->window == requestor_ && change->atom == property_ && change->state == XCB_PROPERTY_DELETE)
                report("transfer started");
            return false;
        }
        if (kind != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (request->target != atom(connection_, "application/octet-stream"))
            return false;
        requestor_ = request->requestor;
        property_ = request->property;
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, requestor_, XCB_CW_EVENT_MASK, &events);
        const uint32_t announced = 200u << 20;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor_, property_, atom(connection_, "INCR"), 32, 1,
                            &announced);
        // A sent event is always 32 bytes.
        char notice[32] = {};
        auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(notice);
        notify->response_type = XCB_SELECTION_NOTIFY;
        notify->time = request->time;
        notify->requestor = requestor_;
        notify->selection = request->selection;
        notify->target = request->target;
        notify->property = property_;
        xcb_send_event(connection_, false, requestor_, XCB_EVENT_MASK_NO_EVENT, notice);
        xcb_flush(connection_);
        return true;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t requestor_ = XCB_WINDOW_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

class DragSource : public QWidget {
public:
    DragSource(QString mode, QString file)
        : mode_(std::move(mode)), file_(std::move(file))
    {
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || dragging_)
            return;
        dragging_ = true;
        xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        auto* drag = new QDrag(this);
        if (mode_.startsWith("xds")) {
            auto* data = new DirectSaveData(connection, file_, mode_ == "xds");
            if (mode_ == "xds-huge")
                qApp->installNativeEventFilter(new HugeBytes(connection));
            drag->setMimeData(data);
            QTimer::singleShot(0, this, [data] { data->propose(); });
        } else {
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(file_)});
            drag->setMimeData(data);
        }
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        report("done " + QByteArray::number(int(action)));
    }

private:
    QString mode_;
    QString file_;
    bool dragging_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8)
        return 2;
    g_report = args[1];
    DragSource source(args[2], args[3]);
    source.setGeometry(args[4].toInt(), args[5].toInt(), args[6].toInt(), args[7].toInt());
    source.show();
    QTimer::singleShot(300, &source, [] { report("ready"); });
    return app.exec();
}
