#pragma once

#include <QPoint>

namespace kivano::test {

// Pointer moves and drags through xdotool (XTEST), in root coordinates. Each call returns once
// xdotool is done, while this process keeps handling its events: a drag sees the pointer move in
// real time and a drop target's answers arrive before the button is let go.
void movePointer(QPoint to);
bool dragWithPointer(QPoint from, QPoint to);

} // namespace kivano::test
