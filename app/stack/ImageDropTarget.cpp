/*
 * Filters a widget's drag and drop events and passes them to ImageDrop. The payload found on entry
 * is the state the later events share: moves answer from it, leaving clears it and the drop uses
 * it up. These four events stop here and do not reach the widget's own handlers.
 */
#include "app/stack/ImageDropTarget.h"

#include "platform/pasteboard/DirectSave.h"
#include "platform/pasteboard/DragSource.h"

#include <QDropEvent>
#include <QWidget>

namespace kivano {

// The widget is the parent, so the filter lives as long as it does. highlight must hold a
// callable, since it is called unchecked.
ImageDropTarget::ImageDropTarget(QWidget* widget, ItemActions& actions, CaptureStore& store,
                                 std::function<void(bool)> highlight)
    : QObject(widget)
    , actions_(actions)
    , store_(store)
    , highlight_(std::move(highlight))
{
    DirectSave::watch();
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool ImageDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        payload_ = ImageDrop::payload(*enter->mimeData(), DragSource::isInternal(*enter), DirectSave::proposedName());
        highlight_(payload_.has_value());
        if (payload_)
            enter->acceptProposedAction();
        else
            enter->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (payload_)
            move->acceptProposedAction();
        else
            move->ignore();
        return true;
    }
    case QEvent::DragLeave:
        payload_.reset();
        highlight_(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        highlight_(false);
        // Taken out before the import starts, so no classification is left over for a later drag.
        const std::optional<ImageDrop::Payload> payload = std::exchange(payload_, std::nullopt);
        if (payload && ImageDrop::accept(*drop->mimeData(), *payload, actions_, store_)) {
            // Reports a copy whatever action was proposed, so that a source offering a move does
            // not delete its original.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace kivano
