/*
 * Places windows by their outer frame, title bar and borders included, within the usable area of
 * the screen under the pointer.
 */
#include "app/services/MouseScreen.h"

#include "core/foundation/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kivano {

namespace {

QScreen* mouseScreen()
{
    return QGuiApplication::screenAt(QCursor::pos());
}

// A top-level's position is its frame's, its size the inside's.
void setFrame(QWidget* window, const QRect& frame)
{
    // A frame of 816x639 around an inside of 800x600 gives margins of 16x39, so a wanted frame of
    // 1000x700 resizes the inside to 984x661.
    const QSize margins = window->frameGeometry().size() - window->size();
    window->resize(frame.size() - margins);
    window->move(frame.topLeft());
}

} // namespace

void moveToMouseScreen(QWidget* window)
{
    QScreen* screen = mouseScreen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QRect target = WindowPlacement::onVisibleFrame(frame, screen->availableGeometry());
    // A window that already fits is left untouched.
    if (target != frame)
        setFrame(window, target);
}

void centreOnMouseScreen(QWidget* window)
{
    if (QScreen* screen = mouseScreen())
        setFrame(window, WindowPlacement::centred(window->frameGeometry().size(), screen->availableGeometry()));
}

} // namespace kivano
