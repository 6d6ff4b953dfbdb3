#pragma once

class QWidget;

namespace kivano::OverlayWindow {

// Stacking levels of the program's floating windows; a higher level stays above a lower one.
enum Level : int {
    statusLevel = 25,
    popUpMenuLevel = 101,
    screenSaverLevel = 1000,
};

// Makes a top-level widget a floating panel that never takes focus: override-redirect, so it is on
// every desktop and out of task bars, pagers and window cycling, and the first click acts.
// With `ignoresMouse` every click falls through to the window below. Call before the first show.
void configure(QWidget* window, Level level, bool ignoresMouse);

// Shows the panel without activating anything and restacks the program's panels so that every
// higher level stays above it: the X server only knows "raised last".
void orderFront(QWidget* window);

// Whether a compositing manager runs: without one, translucent windows show black corners, so
// panels paint opaque and cut their shape instead.
bool hasCompositor();

} // namespace kivano::OverlayWindow
