#pragma once

#include <QPixmap>
#include <QPoint>
#include <Qt>

class QDropEvent;
class QMimeData;
class QWidget;

namespace kivano::DragSource {

// Runs a drag of `data` out of the program, offered as a copy only, and answers the action the
// target took (IgnoreAction when refused or cancelled). `data` is taken over. Runs a nested
// event loop: the caller re-checks that it still exists afterwards.
Qt::DropAction exec(QWidget* source, QMimeData* data, const QPixmap& image, const QPoint& hotSpot);

// Makes every widget of the program refuse drags that started in the program (Qt's text fields
// accept any text by default). exec() calls it; widgets that start drags of their own call it too.
void refuseInternalDrops();

// Whether a drag began in the program: it has a source here, or carries our private marker.
bool isInternal(const QDropEvent& event);

} // namespace kivano::DragSource
