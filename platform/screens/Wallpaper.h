#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

// Where the desktop's wallpaper can be read. Both calls block briefly; run them off the GUI
// thread.
namespace kivano::Wallpaper {

// The root window's background pixmap as wallpaper setters publish it (_XROOTPMAP_ID, else
// ESETROOT_PMAP_ID), cut to the native rectangle; null when there is none or it cannot be read.
QImage rootPicture(const QRect& native);

// The picture file the desktop names as its background (GNOME's "picture-uri"); none when the
// setting cannot be read within two seconds or names no local file.
std::optional<QString> configuredPictureFile();

} // namespace kivano::Wallpaper
