#include "app/recording/RecordingFiles.h"

#include "app/recording/RecordingSidecar.h"
#include "app/store/CaptureStore.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/module/MediaCalls.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace kivano::RecordingFiles {

namespace {

// Whether a record names the file, other than the record `own`.
bool isIndexed(const CaptureStore& store, const QString& name, const QUuid& own = {})
{
    return std::any_of(store.items().begin(), store.items().end(),
                       [&](const CaptureItem& item) { return item.fileName == name && item.id != own; });
}

// The name held when it started: still empty, or holding the movie moved there before the
// process ended; none when it is gone or already indexed.
std::optional<QFileInfo> heldName(const CaptureStore& store, const QString& reserved)
{
    if (!SafeFile::isPlainFileName(reserved) || isIndexed(store, reserved))
        return std::nullopt;
    const QFileInfo held(store.files().captureFile(reserved));
    if (!held.isFile() || held.isSymLink())
        return std::nullopt;
    return held;
}

// The GIF the sidecar notes, when it was made whole (it replaces its empty held name only when
// complete) and no record but the recording's own names it.
std::optional<GifPlan> madeGif(const CaptureStore& store, const std::optional<GifPlan>& noted, const QUuid& id)
{
    if (!noted || !SafeFile::isPlainFileName(noted->name) || !noted->name.endsWith(QStringLiteral(".gif"))
        || isIndexed(store, noted->name, id))
        return std::nullopt;
    const QFileInfo file(store.files().captureFile(noted->name));
    if (!file.isFile() || file.isSymLink() || file.size() == 0)
        return std::nullopt;
    return noted;
}

// Where a leftover's movie is now, and the name it takes in the captures folder.
struct Place {
    QString movie;
    QString reserved;
};

// None when no free name can be held for a movie that still waits in the recordings folder.
std::optional<Place> leftoverPlace(const CaptureStore& store, const QString& name, const QString& movie,
                                   const std::optional<QFileInfo>& held, const std::optional<QString>& keptOriginal)
{
    const QString reserved = held ? held->filePath() : QString();
    if (keptOriginal) {
        // Kept as the GIF's original before the process ended: what is left is the record.
        return Place{*keptOriginal, reserved};
    }
    if (!QFileInfo::exists(movie)) {
        // Moved to its name before the process ended: what is left is finishing it there.
        return Place{held && held->size() > 0 ? reserved : movie, reserved};
    }
    if (held && held->size() == 0)
        return Place{movie, reserved};
    const auto free = store.files().reserveCapture(name, QStringLiteral("mp4"));
    if (!free)
        return std::nullopt;
    return Place{movie, *free};
}

std::optional<Leftover> readLeftover(const CaptureStore& store, const QString& sidecar)
{
    const std::optional<nlohmann::json> read = RecordingSidecar::read(sidecar);
    if (!read)
        return std::nullopt;
    const RecordingSidecar::Contents said = RecordingSidecar::contents(*read);
    if (!SafeFile::isPlainFileName(said.name + QStringLiteral(".mp4")))
        return std::nullopt;
    const QUuid id = said.id.isNull() ? QUuid::createUuid() : said.id;
    const QString movie = CaptureFiles::recordingMovie(sidecar);
    const QString original = store.files().originalMovie(id);
    std::optional<GifPlan> gif = madeGif(store, said.gif, id);
    const bool keptAsOriginal = gif && !QFileInfo::exists(movie) && QFileInfo(original).isFile();
    const std::optional<Place> place = leftoverPlace(store, said.name, movie, heldName(store, said.reserved),
                                                     keptAsOriginal ? std::optional(original) : std::nullopt);
    if (!place)
        return std::nullopt;
    return Leftover{Reservation(place->movie, sidecar, place->reserved, id, original), said.pointWidth, said.sourceApp,
                    std::move(gif)};
}

} // namespace

std::optional<Reservation> reserve(const CaptureStore& store, const QDateTime& start, double pointWidth,
                                   const std::optional<QString>& sourceApp, RecordingFormat format)
{
    const CaptureFiles& files = store.files();
    if (!SafeFile::makePrivateFolder(files.recordingsDirectory()))
        return std::nullopt;
    const auto held = files.reserveCapture(start, QStringLiteral("mp4"));
    if (!held)
        return std::nullopt;
    const CaptureFiles::RecordingWork work = files.newRecording();
    const QUuid id = QUuid::createUuid();
    Reservation reservation(work.movie, work.sidecar, *held, id, files.originalMovie(id));
    // The name the held one was made from, for a launch that has to hold one again.
    nlohmann::json sidecar = {{"name", CaptureFiles::fileDateText(start).toStdString()},
                              {"reserved", QFileInfo(*held).fileName().toStdString()},
                              {"id", id.toString(QUuid::WithoutBraces).toStdString()},
                              {"pointWidth", pointWidth},
                              {"format", rawValue(format).toStdString()}};
    if (sourceApp)
        sidecar["sourceApp"] = sourceApp->toStdString();
    if (!RecordingSidecar::write(reservation.sidecar(), sidecar)) {
        QFile::remove(*held);
        return std::nullopt;
    }
    return reservation;
}

Reservation::Reservation(QString movie, QString sidecar, QString reserved, QUuid id, QString original)
    : movie_(std::move(movie)), sidecar_(std::move(sidecar)), reserved_(std::move(reserved)), id_(id),
      original_(std::move(original))
{
}

void Reservation::discard() const
{
    if (movie_ != reserved_)
        QFile::remove(movie_);
    QFile::remove(sidecar_);
    if (!reserved_.isEmpty() && QFileInfo(reserved_).size() == 0)
        QFile::remove(reserved_);
}

std::optional<QString> Reservation::finish(MediaCalls& media, std::optional<qint64> byteLimit,
                                           const std::function<void()>& remuxed) const
{
    return moveMovie(media, reserved_, byteLimit, remuxed);
}

bool Reservation::keepOriginal(MediaCalls& media, std::optional<qint64> byteLimit) const
{
    if (!moveMovie(media, original_, byteLimit, {})) {
        qCCritical(Log::capture()).noquote() << "keeping original failed:" << movie_;
        return false;
    }
    if (const QFileInfo held(reserved_); held.isFile() && held.size() == 0)
        QFile::remove(reserved_);
    return true;
}

std::optional<QString> Reservation::moveMovie(MediaCalls& media, const QString& target, std::optional<qint64> byteLimit,
                                              const std::function<void()>& remuxed) const
{
    if (movie_ == target)
        return target;
    const QString copy = CaptureFiles::fastStartCopy(movie_);
    const QString destination = QFileInfo(target).absolutePath();
    QString error;
    if (media.faststart(movie_, copy, &error, byteLimit)) {
        if (remuxed)
            remuxed();
        // The fragmented movie is the only copy until the new one is on the disk under its name.
        Expected<void, SystemError> placed = SafeFile::syncFiles({copy});
        if (placed)
            placed = SafeFile::replace(copy, target);
        if (placed)
            placed = SafeFile::syncFiles({}, {destination});
        if (placed) {
            QFile::remove(movie_);
            return target;
        }
        error = placed.error().text();
    }
    QFile::remove(copy);
    qCWarning(Log::capture()).noquote() << "recording index not moved to the front:" << error;
    // The fragmented movie plays as it is; a rename needs no room on the disk.
    if (SafeFile::replace(movie_, target))
        return target;
    qCCritical(Log::capture()).noquote() << "recording left for the next launch:" << movie_;
    return std::nullopt;
}

bool Reservation::noteGif(const GifPlan& gif) const
{
    std::optional<nlohmann::json> json = RecordingSidecar::read(sidecar_);
    if (!json)
        return false;
    (*json)["gif"] = {{"name", gif.name.toStdString()}, {"fps", gif.fps}, {"width", gif.width}, {"scale", gif.scale}};
    return RecordingSidecar::write(sidecar_, *json);
}

void Reservation::release() const
{
    QFile::remove(sidecar_);
}

QList<Leftover> leftovers(const CaptureStore& store)
{
    QList<Leftover> found;
    for (const QString& sidecar : store.files().recordingSidecars()) {
        const std::optional<Leftover> leftover = readLeftover(store, sidecar);
        if (leftover && QFileInfo::exists(leftover->files.movie()))
            found.append(*leftover);
        else if (leftover)
            leftover->files.discard();
    }
    return found;
}

void removeUnfinishedCopies(const CaptureStore& store)
{
    for (const QString& copy : store.files().fastStartCopies())
        QFile::remove(copy);
}

} // namespace kivano::RecordingFiles
