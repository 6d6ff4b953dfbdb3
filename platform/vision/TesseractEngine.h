#pragma once

#include "core/capture/ReadingOrder.h"

#include <QImage>
#include <QList>
#include <optional>

namespace kivano::TesseractEngine {

// Lines whose confidence (0 to 100) is below this are dropped: icons and borders read as noise.
constexpr float kMinimumConfidence = 40;

// The text lines of an image (Korean preferred, then English), in the engine's order, boxes in
// the image's pixels. Uses this thread's engine, made on first use and kept. None when the
// engine cannot start (its language data are missing).
std::optional<QList<ReadingOrder::Line>> readLines(const QImage& image);

// Ends every thread's engine for good, waiting for one that is reading; later readings find no
// engine. The engines must be ended before the process exits, while their threads still run:
// the library's shared dictionaries complain of leaks otherwise.
void endAll();

} // namespace kivano::TesseractEngine
