#pragma once

class QWidget;

namespace kivano {

// Recentres a top-level window on the screen under the pointer when it does not lie wholly
// inside that screen's usable area, shrinking it to fit when it is larger. A pointer on no
// screen leaves the window where it is.
void moveToMouseScreen(QWidget* window);

// Centres a top-level window on the usable area of the screen under the pointer, shrinking it to
// fit when it is larger. A pointer on no screen leaves the window where it is.
void centreOnMouseScreen(QWidget* window);

} // namespace kivano
