#pragma once

#include <QImage>
#include <QString>

namespace kivano::ImageWriter {

// The first image of a file, turned upright at full size; null when it cannot be read.
QImage loadImage(const QString& path);

// Writes an edited image over a capture file in the file's own type where this build can write
// it (PNG data otherwise), through a hidden temporary file beside it renamed over the capture.
// Returns whether the file now holds the new image; on failure the capture is untouched.
bool replaceEdited(const QImage& image, const QString& path, qint64 scale);

} // namespace kivano::ImageWriter
