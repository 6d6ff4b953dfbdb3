#pragma once

#include <QImage>
#include <QString>

namespace kivano::MediaInfo {

// How long a GIF plays: the sum of its frames' delays; 0 when the file is not a GIF.
double gifDuration(const QString& path);

// A movie's first frame, upright and fitted into 1024 × 1024; null when it cannot be read.
QImage posterFrame(const QString& path);

} // namespace kivano::MediaInfo
