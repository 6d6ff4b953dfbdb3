#pragma once

#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace kivano::VideoReencode {

// One re-encoded cut: the frames and sound of [start, end) of a movie, moved to begin at zero,
// written with the program's H.264 and AAC settings. Seconds count from the movie's first frame.
struct Job {
    QString from;
    QString to;        // created exclusively
    double start = 0;
    double end = 0;
    double readFrom = 0; // at or before start: where the frame on screen at the start begins
    QSize size;          // the output's pixel size; frames are stretched to it
    int fps = 30;
    bool sound = true;   // every sound track mixed into one stereo track
    std::function<void(double)> progress;
    const std::atomic<bool>* cancelled = nullptr;
    std::optional<qint64> byteLimit; // for tests: writing fails after this many bytes
};

enum class Outcome { written, cancelled, failed };

// The frame on screen at the start comes first, at zero; sound is cut to the sample. The movie is
// read and decoded on a thread of its own, where `progress` is called, while this one encodes.
// On any outcome but `written` the file is gone; `error` says why it failed.
Outcome run(const Job& job, QString* error);

} // namespace kivano::VideoReencode
