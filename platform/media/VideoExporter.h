#pragma once

#include "core/recording/ExportOptions.h"
#include "core/recording/ExportPlan.h"
#include "core/foundation/Expected.h"
#include "platform/media/GIFMaker.h"

#include <QSizeF>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace kivano {

// Writes a stretch of a movie as an MP4 or a GIF for the trim editor: an MP4 copies the
// compressed samples when that gives exactly what was asked for, and is re-encoded otherwise.
// Runs on the caller's thread, which is never the GUI thread.
namespace VideoExporter {

struct ExportError {
    enum class Kind { failed, noVideo, empty, cancelled, gif };
    Kind kind = Kind::failed;
    QString reason; // for `failed`: what went wrong, for the log
    std::optional<GIFMaker::GIFError> gif;
    QString description() const;
};

struct Output {
    bool usedPassthrough = false;
    QSizeF pixelSize;
    double duration = 0; // seconds
};

struct Request {
    QString from;
    double start = 0; // seconds of the source
    double end = 0;
    ExportOptions options;
    qint64 sourceScale = 1;
    QString to; // replaced; must differ from `from`
    std::function<void(double)> progress; // fractions below 1, on the exporting thread
    const std::atomic<bool>* cancelled = nullptr;
    std::optional<qint64> byteLimit; // for tests: writing fails after this many bytes
};

// On failure or cancellation no file is left at `to`.
Expected<Output, ExportError> exportMovie(const Request& request);

// From the movie's sample index, without decoding: the frame on screen at `seconds` (none before
// the first), and the frame-rate class of the video.
std::optional<ExportPlan::StartFrame> frameAt(const QString& path, double seconds);
int recordingFPS(const QString& path);

} // namespace VideoExporter

} // namespace kivano
