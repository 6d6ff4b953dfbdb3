#pragma once

#include "core/settings/SettingsValues.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace kivano {

class CaptureStore;
class MediaCalls;

// The files of an MP4 recording. The movie is written fragmented under a hidden name in the
// store's private "Recordings" folder, with a small sidecar that says what it is, while its
// final name in the captures folder is held by an empty file from the start. Finishing copies
// it with the index up front over that name; the sidecar stays until the record is in the
// index, so a movie cut off by a crash, before or after it was moved, is finished the same way
// at the next launch, under the record's id chosen at the start. A GIF recording notes its GIF
// in the sidecar before making it, so a GIF made before the crash is recorded with its movie
// as its kept original; the sidecar stays while that movie is not kept. Nothing the user
// recorded is deleted on a failure.
namespace RecordingFiles {

// The GIF a GIF recording is turned into, and what its trim document says.
struct GifPlan {
    QString name; // in the captures folder
    int fps = 15;
    int width = 1280; // the "gifWidth" setting
    qint64 scale = 1; // of the movie, kept as the original
};

// One recording's files, from its start until its record is in the index: the movie, its
// sidecar, the held name and, for a GIF recording, where its movie is kept as the original.
// Delivery moves them on step by step; nothing else touches them. Copies name the same files.
class Reservation {
public:
    // `movie` may already be `reserved` or `original`, as a leftover found it.
    Reservation(QString movie, QString sidecar, QString reserved, QUuid id, QString original);

    // The hidden fragmented movie; `reserved` or `original` itself once it was moved there.
    const QString& movie() const { return movie_; }
    // Beside the movie: name, point width, source application, format.
    const QString& sidecar() const { return sidecar_; }
    // The capture's own name in the captures folder, held by an empty file.
    const QString& reserved() const { return reserved_; }
    // The id of the capture's record.
    const QUuid& id() const { return id_; }

    // Puts the finished movie in its place: a copy with the index in front, on the disk, over the
    // held name, else the fragmented movie itself. The path of the capture file; none when the
    // movie could not be moved, which is then left for the next launch. The sidecar stays. Any
    // thread. The copy is made through `media`; `remuxed` is called for tests once it is made,
    // before it is moved.
    std::optional<QString> finish(MediaCalls& media, std::optional<qint64> byteLimit = std::nullopt,
                                  const std::function<void()>& remuxed = {}) const;
    // Notes in the sidecar the GIF about to be made from the movie; false when it could not.
    bool noteGif(const GifPlan& gif) const;
    // Moves a GIF recording's movie, finished the same way, into the originals folder under the
    // record's id and lets its held name go; false when it cannot, the movie then left where it
    // was for the next launch. Any thread.
    bool keepOriginal(MediaCalls& media, std::optional<qint64> byteLimit = std::nullopt) const;
    // The record of the movie is in the index: the sidecar goes.
    void release() const;
    // Removes the movie, the sidecar and the held name: nothing was recorded. A movie already
    // moved to its name stays.
    void discard() const;

private:
    std::optional<QString> moveMovie(MediaCalls& media, const QString& target, std::optional<qint64> byteLimit,
                                     const std::function<void()>& remuxed) const;

    QString movie_;
    QString sidecar_;
    QString reserved_;
    QUuid id_;
    QString original_;
};

// Holds "Kivano <start time>.mp4" (the first free name) and writes the sidecar.
std::optional<Reservation> reserve(const CaptureStore& store, const QDateTime& start, double pointWidth,
                                   const std::optional<QString>& sourceApp, RecordingFormat format);

// A leftover of a recording that did not end: its reservation as read from the sidecar.
struct Leftover {
    Reservation files; // its held name is the one chosen now
    double pointWidth = 0;
    std::optional<QString> sourceApp;
    // A GIF made whole, not yet recorded or recorded under `files.id()` before its movie could be
    // kept; `files.movie()` is then the kept original once it was moved there.
    std::optional<GifPlan> gif;
};
// A sidecar whose movie is gone and not waiting under its name (its record went into the index
// as the process ended) is removed here, with its empty held name.
QList<Leftover> leftovers(const CaptureStore& store);
// Removes the copies a remux left when the process ended during it.
void removeUnfinishedCopies(const CaptureStore& store);

} // namespace RecordingFiles

} // namespace kivano
