#pragma once

#include "core/recording/TrimDocument.h"

#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>

// The trim editor's arithmetic: the range the user chose, the length as shown, and what the
// information line says about the file a save would write.
namespace kivano::TrimRange {

struct Range {
    double start = 0;
    std::optional<double> end; // none runs to the end of the movie
    friend bool operator==(const Range&, const Range&) = default;
};

// The range from the player's two end times (none where unset), both rounded to thousandths:
// a start below a thousandth is 0, an end at the movie's end (to the thousandth) is none, and an
// end within 0.01 s of what was saved is exactly the saved value, as is such a start, so an
// untouched range compares equal to the saved one.
Range current(std::optional<double> startTime, std::optional<double> endTime, double duration,
              const TrimDocument& saved);

// Seconds as "m:ss.t", rounded to tenths: 83.46 → "1:23.5".
QString formatDuration(double seconds);

// The seconds a range keeps of a movie of `duration` seconds; 0 when it keeps nothing.
double length(const Range& range, double duration);

// The pixel size a save writes: the MP4 size of the video size choice, or the GIF's width by its
// width rule with the height in proportion.
QSizeF outputSize(const ExportOptions& options, QSizeF source, qint64 sourceScale);

// An MP4's likely size from the source's data rates: the picture's share scaled by area.
std::int64_t mp4Bytes(double length, double videoBitsPerSecond, double audioBitsPerSecond, QSizeF output,
                      QSizeF source, bool includesAudio);

// What a GIF estimate was made for: start, end (-1 when none), frame rate and width.
QString estimateKey(const Range& range, int fps, int width);

// Whether a save only reproduces the source movie, so a file copy does instead of an export.
bool savesByCopy(const TrimDocument& document, bool hasAudio);

// A byte count as a file size in decimal units: "512 bytes", "400 KB", "2.3 MB", "1.25 GB".
QString fileSizeText(std::int64_t bytes);

} // namespace kivano::TrimRange
