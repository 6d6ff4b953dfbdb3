#pragma once

#include <QPoint>

namespace kivano::test {

// Pointer moves and drags through xdotool (XTEST), in root coordinates, run beside the event
// loop (runServing).
void movePointer(QPoint to);
bool dragWithPointer(QPoint from, QPoint to);

} // namespace kivano::test
