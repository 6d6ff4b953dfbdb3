#include "app/services/MouseScreen.h"

#include "core/foundation/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kivano {

void moveToMouseScreen(QWidget* window)
{
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QRect target = WindowPlacement::onVisibleFrame(frame, screen->availableGeometry());
    if (target == frame)
        return;
    const QSize margins = frame.size() - window->size();
    // A top-level's position is its frame's, its size the inside's.
    window->resize(target.size() - margins);
    window->move(target.topLeft());
}

} // namespace kivano
