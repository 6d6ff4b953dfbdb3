#pragma once

#include <QImage>
#include <QString>

namespace kivano::test {

// Paints `image` (from the root's top-left corner) as the background of the root window of
// `display` and publishes the pixmap as _XROOTPMAP_ID and ESETROOT_PMAP_ID, the way wallpaper
// setters do. The pixmap outlives this call; false when the display cannot be reached.
bool setRootPicture(const QString& display, const QImage& image);

} // namespace kivano::test
