#include "platform/pasteboard/DragSource.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace kivano::DragSource {

namespace {

// Only a drag started in this process has a source; the marker also names drags of ours that
// come back from another copy of the program.
const QString kInternalMarker = QStringLiteral("application/x-kivano-internal-drag");

class InternalDropGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        auto* drop = static_cast<QDropEvent*>(event);
        if (!isInternal(*drop))
            return false;
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
        return true;
    }
};

} // namespace

bool isInternal(const QDropEvent& event)
{
    return event.source() || event.mimeData()->hasFormat(kInternalMarker);
}

void refuseInternalDrops()
{
    static QPointer<InternalDropGuard> guard;
    if (guard || !qApp)
        return;
    guard = new InternalDropGuard(qApp);
    qApp->installEventFilter(guard);
}

Qt::DropAction exec(QWidget* source, QMimeData* data, const QPixmap& image, const QPoint& hotSpot)
{
    refuseInternalDrops();
    data->setData(kInternalMarker, QByteArray());
    auto* drag = new QDrag(source);
    // On X11 the target asks for the data after the drop, when exec() has already returned and
    // the source may be gone (an editor closes on a drop): the drag is not the source's child,
    // and the platform deletes it once the target has finished.
    drag->setParent(nullptr);
    drag->setMimeData(data);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    // Qt deletes the drag object itself once the drag is over.
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace kivano::DragSource
