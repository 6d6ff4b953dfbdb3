/*
 * Takes a recording from its working movie to a capture in the store, both when it ends normally
 * and when an earlier process left it behind. File work runs on a pool thread and yields a plain
 * value, which a queued callback on the GUI thread turns into a record, toasts and the copy. The
 * sidecar file ties the steps together: it stays until the record is in the store, so a process
 * that ends midway leaves enough for recover to pick up. Fresh deliveries and recoveries share the
 * same helpers, but recovered records are stored closed and without toasts.
 */
#include "app/recording/RecordingDelivery.h"

#include "app/recording/GifJobs.h"
#include "app/services/Settings.h"
#include "core/recording/TrimDocument.h"
#include "app/services/Toast.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"
#include "platform/log/Log.h"
#include "platform/imageio/ImageSource.h"
#include "platform/module/MediaCalls.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <cmath>

namespace kivano::RecordingDelivery {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

// Strings are looked up under the fixed context "RecordingController", whatever function asks. A
// changed context or source string no longer matches its translation, and the source text is then
// shown as it is.
QString text(const char* source)
{
    return QCoreApplication::translate("RecordingController", source);
}

// What the worker made of a finished movie.
struct Finished {
    // Empty when the movie could be neither remuxed nor renamed into place; the poster is then
    // null as well.
    std::optional<QString> path;
    QImage poster;
};

// Runs on a worker and touches only files and the media module. The steps depend on their order:
// the mixdown and the poster both open the movie at its final path, which exists only after the
// move.
Finished finishMovie(const Services& services, const RecordingFiles::Reservation& files, int audioTracks)
{
    using Step = Services::Step;
    Finished finished;
    // The remuxed step is reported only when the index was really moved. If that fails the movie
    // is renamed as it is, and if it already sits at its final name finish returns at once.
    finished.path = files.finish(services.media, services.byteLimit, [&] { services.reached(Step::remuxed); });
    // The sidecar is untouched here, so the next launch finds the movie and tries again.
    if (!finished.path)
        return finished;
    services.reached(Step::moved);
    // With no track or a single one there is nothing to mix. A failed mixdown is only logged,
    // since the movie is already in place and is worth keeping without it.
    if (audioTracks >= 2) {
        const std::optional<QString> failure = services.media.mixIfNeeded(*finished.path, std::nullopt);
        if (failure)
            qCWarning(Log::capture()).noquote() << "audio mixdown failed:" << *failure;
    }
    services.reached(Step::mixed);
    finished.poster = services.media.posterFrame(*finished.path);
    return finished;
}

// What the worker made of a GIF recording: the GIF, or why not and the movie kept as an MP4.
struct GifRecording {
    // Set only when a GIF exists; otherwise failure and movie tell what happened instead.
    std::optional<QString> gif;
    QSize pixels;
    double duration = 0;
    // When false the sidecar must outlive the record, because it is what leads a later launch to
    // the movie.
    bool keptOriginal = false;
    QString failure;
    Finished movie; // when the GIF failed
};

// A GIF recording's movie kept as the original. When it cannot be, the movie stays where it was
// for the next launch.
bool keepMovie(const Services& services, const RecordingFiles::Reservation& files)
{
    // The move also removes the empty .mp4 name held since the start, which a GIF recording no
    // longer needs.
    if (!files.keepOriginal(services.media, services.byteLimit))
        return false;
    services.reached(Services::Step::originalKept);
    return true;
}

// The movie of a GIF recording whose GIF is made: kept as the GIF's original.
GifRecording keepOriginal(const Services& services, const RecordingFiles::Reservation& files, const QString& gifPath,
                          QSize pixels)
{
    GifRecording made;
    made.gif = gifPath;
    made.pixels = pixels;
    // Measured on the GIF itself, so the record carries the length of the file it names and not
    // that of the movie.
    made.duration = services.media.gifDuration(gifPath);
    made.keptOriginal = keepMovie(services, files);
    return made;
}

// The recording is never lost to a failed conversion: it is kept as an MP4 capture.
GifRecording keptAsMovie(const Services& services, const RecordingFiles::Reservation& files, GIFMaker::GIFError error)
{
    GifRecording made;
    made.failure = GIFMaker::description(error);
    // Zero tracks makes finishMovie pass over the mixdown.
    made.movie = finishMovie(services, files, 0);
    return made;
}

GifRecording makeGif(const Services& services, const RecordingFiles::Reservation& files, const QString& gifPath,
                     int fps, int maxWidth)
{
    const auto gif = services.media.makeGif({files.movie(), gifPath, fps, maxWidth});
    if (!gif) {
        // Clears the held name or a partial file. If the process ends after this, the next launch
        // sees no GIF at the noted name and recovers the movie as an MP4.
        QFile::remove(gifPath);
        return keptAsMovie(services, files, gif.error());
    }
    services.reached(Services::Step::gifWritten);
    return keepOriginal(services, files, gifPath, *gif);
}

// Off the GUI thread, then back on it while the store is still there.
template <typename Work, typename Then>
void inBackground(CaptureStore& store, Work work, Then then, QThreadPool& pool = *QThreadPool::globalInstance())
{
    // The pointer is tested only on the GUI thread, in the queued call. Work closures must keep
    // away from the store, which may be gone while they run. If it is gone, the result is dropped
    // and the callback with its done never runs; the files stay as the worker left them.
    QPointer<CaptureStore> guard(&store);
    pool.start([guard, work, then] {
        auto made = work();
        QMetaObject::invokeMethod(qApp, [guard, then, made] {
            if (guard)
                then(made);
        }, Qt::QueuedConnection);
    });
}

CaptureItem record(const QUuid& id, const QString& path, QSize pixels, double pointWidth, double duration,
                   const std::optional<QString>& sourceApp)
{
    // Read once, so that createdAt and stackedAt are equal.
    const Date now = Date::fromDateTime(QDateTime::currentDateTime());
    CaptureItem item;
    item.id = id;
    item.fileName = QFileInfo(path).fileName();
    item.createdAt = now;
    item.pixelWidth = pixels.width();
    item.pixelHeight = pixels.height();
    // For a GIF these are the GIF's own pixels, so its scale can be lower than the recording's:
    // 1280 pixels over 1440 points is 0.89, stored as 1, while a 2880 pixel movie of the same area
    // has 2. The recording's scale goes to originalScale.
    item.scale = recordingScale(pixels.width(), pointWidth);
    item.isOnStack = true;
    item.stackedAt = now;
    item.sourceApp = sourceApp;
    item.duration = duration;
    return item;
}

// A poster that cannot be written now (a full disk) is made at the next launch.
void appendWithPoster(const Services& services, const CaptureItem& item, const QImage& poster,
                      const RecordingFiles::Reservation& files)
{
    if (!poster.isNull() && !services.store.writePoster(item, poster))
        qCWarning(Log::capture()).noquote() << "recording poster not written, made at the next launch:" << item.fileName;
    services.reached(Services::Step::posterWritten);
    // The record is stored before the sidecar goes. In the other order, a process ending between
    // the two would leave a movie that neither a record nor a sidecar names. Ending between them
    // in this order is harmless: the next launch finds the name indexed and the working movie
    // gone, and just removes the sidecar.
    services.store.append(item);
    files.release();
}

} // namespace

Services Services::standard(CaptureStore& store, MediaCalls& media)
{
    // The settings are read through closures at each delivery, so a change made after this object
    // was built still counts.
    return Services{store,
                    media,
                    Toast::show,
                    [] { return Settings::shared().copyAfterCapture(); },
                    [](const QUuid& id) { ItemActions::shared().copy(id, false); },
                    std::nullopt,
                    [] { return std::pair(Settings::shared().gifFPS(), Settings::shared().gifWidth()); }};
}

namespace {

// For a GIF the size is that of the GIF, while the duration and frame count are those of the
// recording.
void logRecorded(const CaptureItem& item, const ScreenRecorder::Result& recorded)
{
    qCInfo(Log::capture()).noquote() << QStringLiteral("recorded %1 %2x%3 %4s frames=%5")
                                            .arg(item.fileName)
                                            .arg(item.pixelWidth)
                                            .arg(item.pixelHeight)
                                            .arg(recorded.duration, 0, 'f', 6)
                                            .arg(recorded.frameCount);
}

// The MP4 road: the record with its poster.
CaptureItem storeMovie(const Services& services, const ScreenRecorder::Result& recorded,
                       const RecordingFiles::Reservation& files, const Finished& finished, QSizeF pointSize,
                       const std::optional<QString>& sourceApp)
{
    // Needs finished.path to be set; the callers test it first.
    const CaptureItem item =
        record(files.id(), *finished.path, recorded.pixelSize, pointSize.width(), recorded.duration, sourceApp);
    appendWithPoster(services, item, finished.poster, files);
    logRecorded(item, recorded);
    return item;
}

// A recording cut short by a full disk, or whose sound went away, says so in place of the plain
// completion, and after the copy, whose confirmation would otherwise hide it.
void announce(const Services& services, const CaptureItem& item, const ScreenRecorder::Result& recorded)
{
    const QString duration = item.durationText().value_or(QString());
    // Both troubles can meet in one message: the full disk chooses the first sentence and the lost
    // sound is added after it.
    QString message = recorded.diskFull ? text("디스크가 가득 차서 녹화를 %1까지 저장했습니다").arg(duration)
                                        : text("녹화 완료 · %1").arg(duration);
    if (recorded.soundLost)
        message += QStringLiteral(" · ") + text("소리 서버와 연결이 끊겨 그 뒤로는 소리가 없습니다");
    const bool warns = recorded.diskFull || recorded.soundLost;
    if (!warns)
        services.toast(message, QStringLiteral("record.circle"), 1.6);
    if (services.copyAfterCapture())
        services.copy(item.id);
    if (warns)
        services.toast(message, kWarning, 3);
}

// Takes a record off the stack: one stored at launch is found in the history.
CaptureItem closed(CaptureItem item)
{
    item.isOnStack = false;
    item.closedAt = item.createdAt;
    return item;
}

// The GIF road: the record of the GIF, linked to its kept movie, with its trim document. A movie
// that could not be kept keeps its sidecar, so the next launch keeps it as the original.
CaptureItem storeGif(const Services& services, CaptureItem item, const GifRecording& made,
                     const RecordingFiles::Reservation& files, const RecordingFiles::GifPlan& plan)
{
    CaptureStore& store = services.store;
    // Set before the append so that the stored record has it. When the movie is kept only at a
    // later launch, noteOriginalKept supplies the scale instead.
    if (made.keptOriginal)
        item.originalScale = plan.scale;
    store.append(item);
    if (made.keptOriginal)
        files.release();
    // Gets the width setting from the plan, not the maxWidth derived from it for the conversion. A
    // failure is only logged: the GIF is already recorded.
    const auto written = store.writeTrimDocument(item, TrimDocument::wholeGif(plan.fps, plan.width, plan.scale));
    if (!written)
        qCWarning(Log::capture()).noquote() << "trim document failed:" << written.error().text();
    return item;
}

void deliverGif(const Services& services, const ScreenRecorder::Result& recorded,
                const RecordingFiles::Reservation& files, QSizeF pointSize, const std::optional<QString>& sourceApp,
                std::function<void()> done)
{
    // Long enough to cover a slow conversion; each outcome shows its own toast afterwards.
    services.toast(text("GIF 만드는 중…"), QStringLiteral("hourglass"), 60);
    CaptureStore& store = services.store;
    // Read once, so that the GIF, the sidecar and the trim document agree even if the settings
    // change during the conversion.
    const auto [fps, width] = services.gifSettings();
    const qint64 scale = recordingScale(recorded.pixelSize.width(), pointSize.width());
    const int maxWidth = ExportOptions::gifMaxWidth(width, recorded.pixelSize.width(), scale);
    const auto gifPath = store.files().reserveCapture(QDateTime::currentDateTime(), QStringLiteral("gif"));
    // Without a GIF path the name is empty, and the plan is then never used, as no GIF gets made.
    const RecordingFiles::GifPlan plan{gifPath ? QFileInfo(*gifPath).fileName() : QString(), fps, width, scale};
    // Noted before the work starts, so a process that ends after the GIF is written can still be
    // recovered as a GIF. Noting it early does no harm, because a launch accepts the GIF only when
    // its file is not empty. If the note fails, delivery goes on and a crash would bring back only
    // the movie.
    if (gifPath && !files.noteGif(plan))
        qCWarning(Log::capture()).noquote() << "recording sidecar not updated:" << files.sidecar();
    inBackground(
        store,
        [services, files, gifPath, fps, maxWidth] {
            return gifPath ? makeGif(services, files, *gifPath, fps, maxWidth)
                           : keptAsMovie(services, files, GIFMaker::GIFError::cannotWrite);
        },
        [services, recorded, files, pointSize, sourceApp, done, plan](const GifRecording& made) {
            if (!made.gif) {
                services.toast(text("GIF를 만들지 못했습니다: %1").arg(made.failure), kWarning, 3);
                // The fallback movie is stored without announce, so the failure stays on screen
                // and nothing is copied. With no path there is nothing to record, and the sidecar
                // keeps the movie for the next launch.
                if (made.movie.path)
                    storeMovie(services, recorded, files, made.movie, pointSize, sourceApp);
            } else {
                const CaptureItem item = storeGif(
                    services, record(files.id(), *made.gif, made.pixels, pointSize.width(), made.duration, sourceApp),
                    made, files, plan);
                logRecorded(item, recorded);
                announce(services, item, recorded);
            }
            if (done)
                done();
        },
        GifJobs::pool());
}

} // namespace

qint64 recordingScale(qint64 pixelWidth, double pointWidth)
{
    // The inner limit keeps a zero point width from dividing by zero. Halves round up, so 1500
    // pixels over 1000 points gives 2, and the outer limit lifts a narrow GIF, 400 over 1440, from
    // 0 to 1.
    return std::max<qint64>(1, std::llround(double(pixelWidth) / std::max(1.0, pointWidth)));
}

void deliver(const Services& services, const std::optional<ScreenRecorder::Result>& result,
             const RecordingFiles::Reservation& files, RecordingFormat format, QSizeF pointSize,
             const std::optional<QString>& sourceApp, std::function<void()> done)
{
    // No result means nothing to keep: the movie, the sidecar and the empty held name all go. Here
    // done runs before deliver returns, unlike on the other paths, where it comes later from the
    // queued callback.
    if (!result) {
        files.discard();
        services.toast(text("녹화된 화면이 없습니다"), kWarning, 1.6);
        if (done)
            done();
        return;
    }
    const ScreenRecorder::Result recorded = *result;
    if (format == RecordingFormat::gif) {
        deliverGif(services, recorded, files, pointSize, sourceApp, std::move(done));
        return;
    }
    inBackground(
        services.store, [services, files, recorded] { return finishMovie(services, files, recorded.audioTrackCount); },
        [services, recorded, files, pointSize, sourceApp, done](const Finished& finished) {
            if (!finished.path) {
                services.toast(text("캡처를 저장하지 못했습니다"), kWarning, 1.6);
            } else {
                // The record is stored before announce runs, so the copy can find it by its id.
                announce(services, storeMovie(services, recorded, files, finished, pointSize, sourceApp), recorded);
            }
            if (done)
                done();
        });
}

namespace {

// Whether the movies left by a crash can be judged now; when not, they wait for a later launch.
bool readsMovies(const Services& services, const RecordingFiles::Leftover& leftover)
{
    if (services.media.readsMovies())
        return true;
    qCWarning(Log::capture()).noquote() << "recording left for a later launch, movies cannot be read now:"
                                        << leftover.files.movie();
    return false;
}

// A GIF recording that ended after its GIF was made: the GIF is recorded, closed, with the
// movie kept as its original.
void recoverGif(const Services& services, const RecordingFiles::Leftover& leftover)
{
    const RecordingFiles::GifPlan plan = *leftover.gif;
    const QString gifPath = services.store.files().captureFile(plan.name);
    inBackground(
        services.store,
        [services, leftover, gifPath]() -> std::optional<GifRecording> {
            // Nothing is returned and nothing on disk is touched, so the sidecar brings this
            // recording back at a later launch.
            if (!readsMovies(services, leftover))
                return std::nullopt;
            // The size the GIF maker reported was lost with the process, so it is read from the
            // file.
            const std::optional<ImageSource> source = ImageSource::open(gifPath);
            const QSize pixels = source ? QSize(int(source->info().pixelWidth), int(source->info().pixelHeight)) : QSize();
            // Also right when the movie had already been moved: the leftover then names the
            // original itself, and the move returns at once.
            return keepOriginal(services, leftover.files, gifPath, pixels);
        },
        [services, leftover, plan](const std::optional<GifRecording>& made) {
            if (!made)
                return;
            const CaptureItem item = storeGif(services,
                                              closed(record(leftover.files.id(), *made->gif, made->pixels, leftover.pointWidth,
                                                            made->duration, leftover.sourceApp)),
                                              *made, leftover.files, plan);
            qCInfo(Log::capture()).noquote() << "recovered GIF recording" << item.fileName;
        });
}

void recoverMovie(const Services& services, const RecordingFiles::Leftover& leftover)
{
    inBackground(
        services.store,
        [services, leftover]() -> std::pair<Finished, std::optional<MovieReader::Info>> {
            // Must come before the probe. A probe that fails leads to the discard below, and while
            // movies cannot be read at all that would delete good recordings.
            if (!readsMovies(services, leftover))
                return {};
            const std::optional<MovieReader::Info> info = services.media.probeMovie(leftover.files.movie());
            // A movie counts as playable only if it can be probed, has a video track and yields a
            // first frame.
            if (!info || info->count(MovieReader::Track::Kind::video) == 0
                || services.media.posterFrame(leftover.files.movie()).isNull()) {
                qCInfo(Log::capture()).noquote() << "recording cut off before its first frame, nothing kept:"
                                                 << leftover.files.movie();
                leftover.files.discard();
                return {};
            }
            // The recorder's track count is gone, so the probe's count decides whether finishMovie
            // mixes.
            return {finishMovie(services, leftover.files, info->count(MovieReader::Track::Kind::audio)), info};
        },
        [services, leftover](const std::pair<Finished, std::optional<MovieReader::Info>>& made) {
            const auto& [finished, info] = made;
            // Covers movies that could not be judged, were discarded or could not be moved.
            if (!finished.path || !info)
                return;
            // The search cannot come up empty: the worker returns info only after counting at
            // least one video track.
            const MovieReader::Track& video = *std::find_if(info->tracks.begin(), info->tracks.end(), [](const auto& t) {
                return t.kind == MovieReader::Track::Kind::video;
            });
            // The length is taken from the finished file, which is the one recorded; the earlier
            // probe stands in if that file cannot be probed.
            const std::optional<MovieReader::Info> final = services.media.probeMovie(*finished.path);
            const CaptureItem item =
                closed(record(leftover.files.id(), *finished.path, QSize(video.width, video.height), leftover.pointWidth,
                              final ? final->duration : info->duration, leftover.sourceApp));
            appendWithPoster(services, item, finished.poster, leftover.files);
            qCInfo(Log::capture()).noquote() << "recovered recording" << item.fileName;
        });
}

// A GIF recording stored while its movie could not be kept: the movie becomes its original now.
void keepRecordedOriginal(const Services& services, const RecordingFiles::Leftover& leftover)
{
    inBackground(
        services.store, [services, leftover] { return keepMovie(services, leftover.files); },
        [services, leftover](bool kept) {
            if (!kept)
                return;
            // Noted before the release. If the process ends in between, the next launch finds the
            // movie already at its original's place, keepMovie succeeds at once and the scale is
            // noted again.
            services.store.noteOriginalKept(leftover.files.id(), leftover.gif->scale);
            leftover.files.release();
            qCInfo(Log::capture()).noquote() << "kept the original of GIF recording" << leftover.gif->name;
        });
}

// Video captures whose posters could not be written when they were stored (a full disk) get them
// now. A movie whose first frame does not read stays without one.
void restorePosters(const Services& services)
{
    const CaptureFiles& files = services.store.files();
    QList<CaptureItem> owed;
    QStringList paths;
    for (const CaptureItem& item : services.store.items()) {
        // Records whose movie file is missing are passed over, as there is no frame to read.
        if (item.kind() == CaptureItem::Kind::video && !QFileInfo::exists(files.poster(item.id))
            && QFileInfo::exists(files.fileURL(item))) {
            owed.append(item);
            paths.append(files.fileURL(item));
        }
    }
    if (owed.isEmpty())
        return;
    inBackground(
        services.store,
        [services, paths] {
            QList<QImage> posters;
            // A null image is appended too, so that posters[i] keeps belonging to owed[i].
            for (const QString& path : paths)
                posters.append(services.media.posterFrame(path));
            return posters;
        },
        [services, owed](const QList<QImage>& posters) {
            QList<QUuid> written;
            // The record may have been removed while the worker read frames, so it is looked up
            // again before a poster is written for it.
            for (qsizetype i = 0; i < owed.size(); ++i)
                if (services.store.item(owed[i].id) && services.store.writePoster(owed[i], posters[i]))
                    written.append(owed[i].id);
            if (written.isEmpty())
                return;
            qCInfo(Log::capture()).noquote() << "posters made for" << written.size() << "video captures";
            services.store.postersDidChange(written);
        });
}

} // namespace

QStringList recover(const Services& services)
{
    restorePosters(services);
    // Must come before the recoveries start, because their remuxes write copies of this same kind,
    // and a later sweep could remove one in use.
    RecordingFiles::removeUnfinishedCopies(services.store);
    QStringList held;
    for (const RecordingFiles::Leftover& leftover : RecordingFiles::leftovers(services.store)) {
        // An empty string when the recording no longer holds a name, for instance once it is
        // indexed.
        held.append(QFileInfo(leftover.files.reserved()).fileName());
        if (leftover.gif) {
            held.append(leftover.gif->name);
            // The recording's id tells the two cases apart: a stored record lacks only its
            // original, while without one the GIF itself still has to be recorded.
            if (services.store.item(leftover.files.id()))
                keepRecordedOriginal(services, leftover);
            else
                recoverGif(services, leftover);
        } else {
            // Also taken by a GIF recording whose GIF was never completed, since its plan is
            // dropped when the leftover is read.
            recoverMovie(services, leftover);
        }
    }
    // Returned while the recoveries are still running, so these names may have no record yet.
    return held;
}

} // namespace kivano::RecordingDelivery
