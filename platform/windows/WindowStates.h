#pragma once

#include <QSize>

class QWidget;

// Window-manager hints Qt has no call for.
namespace kivano::WindowStates {

// A window kept above ordinary windows on every workspace, out of task bars and pagers (pins).
// Call before the first show.
void keepAboveOnAllDesktops(QWidget* window);

// Asks the window manager to keep the window's width to height ratio when the user resizes it.
void fixAspect(QWidget* window, const QSize& ratio);

} // namespace kivano::WindowStates
