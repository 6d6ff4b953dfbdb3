#include "app/services/MouseScreen.h"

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
    const QRect visible = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (visible.contains(frame))
        return;
    const QSize margins = frame.size() - window->size();
    const QSize size = frame.size().boundedTo(visible.size());
    QRect target(QPoint(), size);
    target.moveCenter(visible.center());
    window->setGeometry(QRect(target.topLeft(), size - margins));
}

} // namespace kivano
