#pragma once

#include <QImage>
#include <QString>

namespace kivano::test {

// Paints `image` (from the root's top-left corner) as the background of the root window of
// `display` and publishes the pixmap as _XROOTPMAP_ID and ESETROOT_PMAP_ID, the way wallpaper
// setters do. The pixmap outlives this call; false when the display cannot be reached.
bool setRootPicture(const QString& display, const QImage& image);

// 3840 x 1080 pixels whose left and right halves (the two test monitors) are of different
// make and whose neighbouring pixels differ, so a still shows exactly where it was cut.
QImage twoMonitorPicture();

} // namespace kivano::test
