/*
 * Turns pointer actions into xdotool command lines and runs them through runServing.
 * leaveThroughContextMenu builds on the simpler actions and watches Qt's active popup to learn
 * whether the menu has opened or closed.
 */
#include "support/Pointer.h"

#include "support/XSession.h"

#include <QApplication>
#include <QStringList>

namespace kivano::test {

namespace {

QStringList at(QPoint point)
{
    return {QString::number(point.x()), QString::number(point.y())};
}

} // namespace

void movePointer(QPoint to)
{
    runServing(QStringList{"xdotool", "mousemove"} + at(to));
}

void clickPointer(int button)
{
    runServing({"xdotool", "click", QString::number(button)});
}

bool dragWithPointer(QPoint from, QPoint to)
{
    // The whole drag is one command, with the button held through stops on the way. From (100,
    // 100) to (300, 200) it passes (120, 105), (300, 200) and (305, 202), where it lets go, so the
    // drop lands slightly past `to`.
    return runServing(QStringList{"xdotool", "mousemove"} + at(from) + QStringList{"mousedown", "1", "mousemove"}
                      + at(from + QPoint(20, 5)) + QStringList{"sleep", "0.2", "mousemove"} + at(to)
                      + QStringList{"sleep", "0.2", "mousemove"} + at(to + QPoint(5, 2))
                      + QStringList{"sleep", "0.2", "mouseup", "1"})
               .exitCode
        == 0;
}

bool leaveThroughContextMenu(QPoint away, MenuClosing closing)
{
    clickPointer(3);
    // The pointer must not leave before the menu is up, or the closing step would have nothing to
    // close.
    if (!waitUntil([] { return QApplication::activePopupWidget() != nullptr; }))
        return false;
    movePointer(away);
    if (closing == MenuClosing::escape)
        runServing({"xdotool", "key", "Escape"});
    else
        clickPointer();
    return waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
}

} // namespace kivano::test
