/*
 * Watches the application's raw X11 events through a native event filter and turns a change of the
 * watched window's frame extents into a queued frameChanged signal. The constructor installs the
 * filter and the destructor removes and deletes it. The filter lets every event through, so Qt
 * handles them as usual.
 */
#include "platform/windows/FrameWatch.h"

#include "platform/x11/X11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace kivano {

class FrameWatch::Filter : public QAbstractNativeEventFilter {
public:
    Filter(FrameWatch* watch, QWidget* window)
        : watch_(watch), window_(window), extents_(X11::atom("_NET_FRAME_EXTENTS"))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // The created test must come before winId below, which would otherwise make a native
        // window as a side effect. The guarded pointer turns null when the widget is deleted
        // first, and events are then ignored.
        if (eventType != "xcb_generic_event_t" || !window_ || !window_->testAttribute(Qt::WA_WState_Created))
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client, so it is masked out before
        // comparing.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom != extents_ || notify->window != xcb_window_t(window_->winId()))
            return false;
        // Qt reads the event after this filter: the new frame is known once it has.
        QMetaObject::invokeMethod(watch_, &FrameWatch::frameChanged, Qt::QueuedConnection);
        return false;
    }

private:
    FrameWatch* watch_;
    QPointer<QWidget> window_;
    xcb_atom_t extents_;
};

FrameWatch::FrameWatch(QWidget* window, QObject* parent) : QObject(parent)
{
    if (!X11::connection())
        return;
    filter_ = new Filter(this, window);
    QCoreApplication::instance()->installNativeEventFilter(filter_);
}

FrameWatch::~FrameWatch()
{
    if (!filter_)
        return;
    // The filter holds a plain pointer to this object, so it must not receive events after this
    // point.
    QCoreApplication::instance()->removeNativeEventFilter(filter_);
    delete filter_;
}

} // namespace kivano
