#pragma once

#include "core/foundation/Expected.h"

#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace kivano {

// Turns a movie, or a stretch of it, into an endlessly looping GIF at a frame rate and a largest
// width: the one GIF writer of the program (recordings in GIF, "GIF로 만들기", the trim editor's
// GIF export). Runs on the caller's thread, which is never the GUI thread.
namespace GIFMaker {

enum class GIFError {
    empty,       // the stretch has no length
    cannotWrite, // the file could not be made or finished, or no frame was written
    unreadable,  // the source is not a movie
    cancelled,
};
QString description(GIFError error);

struct Range {
    double start = 0;    // seconds
    double duration = 0; // seconds
};

struct Request {
    QString from;
    QString to;       // written under a hidden name and renamed over this when complete
    int fps = 15;     // frames per second, at least 1
    int maxWidth = 0; // largest width; the height may be up to 8 times it; 0 keeps the size
    std::optional<Range> range; // none: the whole movie
    std::function<void(double)> progress; // after each sampled frame, a fraction up to 1
    const std::atomic<bool>* cancelled = nullptr;
};

// The pixel size of the frames written. Equal consecutive frames are merged into one longer
// frame. On any failure nothing is left beside `to`, and `to` itself is as it was.
Expected<QSize, GIFError> make(const Request& request);

} // namespace GIFMaker

} // namespace kivano
