#pragma once

#include <QString>
#include <optional>

struct AVFormatContext;

namespace kivano::MovieRemux {

// Copies every track of `from` into a new MP4 at `to` (created exclusively) with the index at the
// front, packet for packet: no re-encoding, same track order, same timing. On failure `to` is
// removed and `error` says why; `from` is never touched. `byteLimit` is for tests (a full disk).
bool faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit = std::nullopt);

// Seconds from the movie's first frame.
struct Window {
    double start = 0;
    double end = 0;
};
// The same for the packets that start inside the window, moved to begin at zero; the window
// should start at a key frame, or the picture starts broken.
bool cut(const QString& from, const QString& to, Window window, QString* error,
         std::optional<qint64> byteLimit = std::nullopt);
// The same from a movie already opened, its stream information read; its reading position moves.
bool cut(AVFormatContext* from, const QString& to, Window window, QString* error,
         std::optional<qint64> byteLimit = std::nullopt);

} // namespace kivano::MovieRemux
