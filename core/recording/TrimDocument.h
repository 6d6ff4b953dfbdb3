#pragma once

#include "core/recording/ExportOptions.h"

#include <QByteArray>
#include <optional>

namespace kivano {

// Which stretch of a video or GIF capture's source movie its file was made from, and with
// which choices. Stored as JSON in the annotations folder under the capture's identifier. The
// source movie is the kept original when there is one, else the capture file itself.
struct TrimDocument {
    double start = 0;              // seconds into the source movie
    std::optional<double> end;     // seconds; none runs to the end of the movie
    ExportOptions options;         // the choices that made the current file
    qint64 sourceScale = 1;        // pixels per point of the source movie
    ExportOptions original;        // the choices the capture was first made with

    friend bool operator==(const TrimDocument&, const TrimDocument&) = default;

    // The document of a GIF just made from a whole movie recorded at `sourceScale`: its choices,
    // sound included and original size for a later MP4, are also the ones to revert to.
    static TrimDocument wholeGif(int fps, int width, qint64 sourceScale);

    // Compact JSON, keys "start", "end" (left out when none), "options", "sourceScale",
    // "original"; none when start or end is not a finite number, so no such file is written.
    std::optional<QByteArray> encoded() const;
    // Every key but "end" required, with its own type ("end" may also be null); unknown keys are
    // ignored. Anything else makes the whole document unreadable.
    static std::optional<TrimDocument> decoded(const QByteArray& data);
};

} // namespace kivano
