#pragma once

#include <QPoint>

namespace kivano::test {

// Pointer moves and drags through xdotool (XTEST), in root coordinates, run beside the event
// loop (runServing).
void movePointer(QPoint to);
// Presses and lets go of a pointer button (1 left, 3 right) where the pointer is.
void clickPointer(int button = 1);
bool dragWithPointer(QPoint from, QPoint to);
// Opens the context menu where the pointer is, moves the pointer to `away` and closes the menu
// there by Esc or by a click; false when no menu came or it stayed.
enum class MenuClosing { escape, click };
bool leaveThroughContextMenu(QPoint away, MenuClosing closing);

} // namespace kivano::test
