#pragma once

#include <QImage>
#include <QString>

namespace kivano::ShotFile {

enum class Result { written, targetExists, failed };

// Writes the PNG (resolution 72 × scale) under a hidden name beside `path`, then moves it to
// `path` without replacing anything there: readers only ever see a whole file.
Result write(const QImage& image, double scale, const QString& path);

} // namespace kivano::ShotFile
