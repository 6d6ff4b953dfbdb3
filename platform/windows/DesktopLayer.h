#pragma once

class QWidget;

// Windows that lie on the desktop itself: over the desktop's icon window, under every ordinary
// window, on every workspace, out of task bars and pagers (the desktop cover).
namespace kivano::DesktopLayer {

// Call before the first show.
void configure(QWidget* window);

// Top of the desktop layer, over the desktop widgets; or its bottom, just over the icons.
// Call after show.
void restack(QWidget* window, bool aboveWidgets);

// Whether the desktop shows an icon window (a mapped window of the desktop type, which file
// managers draw the icons in).
bool hasIconWindow();

} // namespace kivano::DesktopLayer
