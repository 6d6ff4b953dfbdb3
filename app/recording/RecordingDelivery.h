#pragma once

#include "app/recording/RecordingFiles.h"
#include "core/settings/SettingsValues.h"
#include "platform/media/ScreenRecorder.h"

#include <QSizeF>
#include <QUuid>
#include <functional>
#include <optional>

namespace kivano {

class CaptureStore;
class MediaCalls;

// Turns a finished recording into a capture: the movie put in its place in the captures
// folder, its sound tracks mixed into one, a poster, the record on the stack, a toast and,
// when asked for, the copy. A GIF recording becomes a GIF made from the movie, which is kept
// as its source with a trim document. Also finishes at launch the movies of recordings that
// never ended.
namespace RecordingDelivery {

struct Services {
    CaptureStore& store;
    // The movie and GIF work, called on a worker; tests stand in for a program whose media module
    // is missing.
    MediaCalls& media;
    std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
    std::function<bool()> copyAfterCapture;
    std::function<void(const QUuid&)> copy;
    std::optional<qint64> byteLimit; // for tests: the index move fails after this many bytes
    // The GIF frame rate and width settings ("gifFPS", "gifWidth"), read when a GIF is made.
    std::function<std::pair<int, int>()> gifSettings = [] { return std::pair(15, 1280); };
    // For tests: told on reaching each step, where the process may end.
    enum class Step { remuxed, moved, mixed, posterWritten, gifWritten, originalKept };
    std::function<void(Step)> reached = [](Step) {};
    static Services standard(CaptureStore& store, MediaCalls& media);
};

// The pixel width over the point width, rounded, at least 1.
qint64 recordingScale(qint64 pixelWidth, double pointWidth);

// Runs on the GUI thread; the file work happens on a worker. `done` follows the store's change.
void deliver(const Services& services, const std::optional<ScreenRecorder::Result>& result,
             const RecordingFiles::Reservation& files, RecordingFormat format, QSizeF pointSize,
             const std::optional<QString>& sourceApp, std::function<void()> done = {});

// Stores each leftover movie that still plays as a closed capture, visible in the history: a
// GIF recording whose GIF was made as that GIF with its movie kept as the original, and the
// movie of a GIF already stored without it as that GIF's original. Only a movie that was read and
// holds no frame is removed: while movies cannot be read at all, every leftover stays for a later
// launch. The names in the captures folder that these recoveries hold until they are indexed.
// Also makes the posters that video captures were stored without while the disk was full.
QStringList recover(const Services& services);

} // namespace RecordingDelivery

} // namespace kivano
