#pragma once

#include <QString>

// The permission to read the screen. On X11 there is nothing to grant: the screen can be read
// whenever an X display can be reached. Where none can (a Wayland session without X), the guide
// says what is missing. GUI thread.
namespace kivano::ScreenPermission {

// True when the screen can be read; otherwise logs it, shows the guide and answers false.
bool ensure();

// The guide, shown modally: its title and its text, naming the running build's product.
void showGuide();
QString guideTitle();
QString guideText();

} // namespace kivano::ScreenPermission
