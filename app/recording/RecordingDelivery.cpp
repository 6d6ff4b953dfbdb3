#include "app/recording/RecordingDelivery.h"

#include "platform/media/AudioMixdown.h"
#include "app/services/Settings.h"
#include "core/recording/TrimDocument.h"
#include "platform/media/GIFMaker.h"
#include "app/services/Toast.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"
#include "core/capture/ImageImport.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/log/Log.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MovieReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kivano::RecordingDelivery {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

QString text(const char* source)
{
    return QCoreApplication::translate("RecordingController", source);
}

// What the worker made of a finished movie.
struct Finished {
    std::optional<QString> path;
    QImage poster;
};

Finished finishMovie(const RecordingFiles::Reservation& files, int audioTracks, std::optional<qint64> byteLimit)
{
    Finished finished;
    finished.path = RecordingFiles::finish(files, byteLimit);
    if (!finished.path)
        return finished;
    if (audioTracks >= 2) {
        const std::optional<QString> failure = AudioMixdown::mixIfNeeded(*finished.path);
        if (failure)
            qCWarning(Log::capture()).noquote() << "audio mixdown failed:" << *failure;
    }
    finished.poster = MediaInfo::posterFrame(*finished.path);
    return finished;
}

// What the worker made of a GIF recording: the GIF, or why not and the movie kept as an MP4.
struct GifRecording {
    QUuid id;
    std::optional<QString> gif;
    QSize pixels;
    double duration = 0;
    bool keptOriginal = false;
    QString failure;
    Finished movie; // when the GIF failed
};

GifRecording makeGif(const Services& services, const RecordingFiles::Reservation& files, const QString& gifPath,
                     const QString& originalPath, int fps, int maxWidth)
{
    const auto byteLimit = services.byteLimit;
    GifRecording made;
    const auto gif = services.makeGif({files.movie, gifPath, fps, maxWidth});
    if (!gif) {
        // The recording is never lost to a failed conversion: it is kept as an MP4 capture.
        QFile::remove(gifPath);
        made.failure = GIFMaker::description(gif.error());
        made.movie = finishMovie(files, 0, byteLimit);
        return made;
    }
    made.gif = gifPath;
    made.pixels = *gif;
    made.duration = MediaInfo::gifDuration(gifPath);
    RecordingFiles::Reservation keep = files;
    keep.reserved = originalPath;
    made.keptOriginal = RecordingFiles::finish(keep, byteLimit).has_value();
    if (made.keptOriginal)
        QFile::remove(files.reserved);
    else
        qCCritical(Log::capture()).noquote() << "keeping original failed:" << files.movie;
    return made;
}

// Off the GUI thread, then back on it while the store is still there.
template <typename Work, typename Then>
void inBackground(CaptureStore& store, Work work, Then then)
{
    QPointer<CaptureStore> guard(&store);
    QThreadPool::globalInstance()->start([guard, work, then] {
        auto made = work();
        QMetaObject::invokeMethod(qApp, [guard, then, made] {
            if (guard)
                then(made);
        }, Qt::QueuedConnection);
    });
}

CaptureItem record(const QString& path, QSize pixels, double pointWidth, double duration,
                   const std::optional<QString>& sourceApp)
{
    const Date now = Date::fromDateTime(QDateTime::currentDateTime());
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.fileName = QFileInfo(path).fileName();
    item.createdAt = now;
    item.pixelWidth = pixels.width();
    item.pixelHeight = pixels.height();
    item.scale = recordingScale(pixels.width(), pointWidth);
    item.isOnStack = true;
    item.stackedAt = now;
    item.sourceApp = sourceApp;
    item.duration = duration;
    return item;
}

void writePoster(const CaptureStore& store, const CaptureItem& item, const QImage& poster)
{
    if (!poster.isNull())
        EditedImageEncoder::write(poster, store.sidecarURL(store.postersDirectory(), item, QStringLiteral("png")),
                                  ImageImport::Types::png, 1);
}

} // namespace

Services Services::standard(CaptureStore& store)
{
    return Services{store,
                    Toast::show,
                    [] { return Settings::shared().copyAfterCapture(); },
                    [](const QUuid& id) { ItemActions::shared().copy(id, false); },
                    std::nullopt,
                    [] { return std::pair(Settings::shared().gifFPS(), Settings::shared().gifWidth()); }};
}

namespace {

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
CaptureItem storeMovie(const Services& services, const ScreenRecorder::Result& recorded, const QString& path,
                       const QImage& poster, QSizeF pointSize, const std::optional<QString>& sourceApp)
{
    CaptureStore& store = services.store;
    const CaptureItem item = record(path, recorded.pixelSize, pointSize.width(), recorded.duration, sourceApp);
    writePoster(store, item, poster);
    store.append(item);
    logRecorded(item, recorded);
    return item;
}

void announce(const Services& services, const CaptureItem& item)
{
    services.toast(text("녹화 완료 · %1").arg(item.durationText().value_or(QString())), QStringLiteral("record.circle"),
                   1.6);
    if (services.copyAfterCapture())
        services.copy(item.id);
}

void deliverGif(const Services& services, const ScreenRecorder::Result& recorded,
                const RecordingFiles::Reservation& files, QSizeF pointSize, const std::optional<QString>& sourceApp,
                std::function<void()> done)
{
    services.toast(text("GIF 만드는 중…"), QStringLiteral("hourglass"), 60);
    CaptureStore& store = services.store;
    const auto [fps, width] = services.gifSettings();
    const qint64 scale = recordingScale(recorded.pixelSize.width(), pointSize.width());
    const int maxWidth = ExportOptions::gifMaxWidth(width, recorded.pixelSize.width(), scale);
    const std::optional<QString> gifPath =
        reserveUniqueURL(store.capturesDirectory(), CaptureStore::fileDateText(QDateTime::currentDateTime()),
                         QStringLiteral("gif"));
    const QUuid id = QUuid::createUuid();
    const QString original =
        store.originalsDirectory() + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
    inBackground(
        store,
        [services, files, gifPath, original, fps, maxWidth, id] {
            GifRecording made;
            if (gifPath) {
                made = makeGif(services, files, *gifPath, original, fps, maxWidth);
            } else {
                made.failure = GIFMaker::description(GIFMaker::GIFError::cannotWrite);
                made.movie = finishMovie(files, 0, services.byteLimit);
            }
            made.id = id;
            return made;
        },
        [services, recorded, pointSize, sourceApp, done, fps, width, scale](const GifRecording& made) {
            if (!made.gif) {
                services.toast(text("GIF를 만들지 못했습니다: %1").arg(made.failure), kWarning, 3);
                if (made.movie.path)
                    storeMovie(services, recorded, *made.movie.path, made.movie.poster, pointSize, sourceApp);
            } else {
                CaptureStore& store = services.store;
                CaptureItem item = record(*made.gif, made.pixels, pointSize.width(), made.duration, sourceApp);
                item.id = made.id;
                if (made.keptOriginal)
                    item.originalScale = scale;
                store.append(item);
                if (!store.writeTrimDocument(item, TrimDocument::wholeGif(fps, width, scale)))
                    qCWarning(Log::capture()).noquote() << "trim document failed:" << std::strerror(errno);
                logRecorded(item, recorded);
                announce(services, item);
            }
            if (done)
                done();
        });
}

} // namespace

qint64 recordingScale(qint64 pixelWidth, double pointWidth)
{
    return std::max<qint64>(1, std::llround(double(pixelWidth) / std::max(1.0, pointWidth)));
}

void deliver(const Services& services, const std::optional<ScreenRecorder::Result>& result,
             const RecordingFiles::Reservation& files, RecordingFormat format, QSizeF pointSize,
             const std::optional<QString>& sourceApp, std::function<void()> done)
{
    if (!result) {
        RecordingFiles::discard(files);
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
    const auto byteLimit = services.byteLimit;
    inBackground(
        services.store, [files, recorded, byteLimit] { return finishMovie(files, recorded.audioTrackCount, byteLimit); },
        [services, recorded, pointSize, sourceApp, done](const Finished& finished) {
            if (!finished.path) {
                services.toast(text("캡처를 저장하지 못했습니다"), kWarning, 1.6);
            } else {
                announce(services, storeMovie(services, recorded, *finished.path, finished.poster, pointSize, sourceApp));
            }
            if (done)
                done();
        });
}

void recover(const Services& services)
{
    for (const RecordingFiles::Leftover& leftover : RecordingFiles::leftovers(services.store)) {
        const auto byteLimit = services.byteLimit;
        inBackground(
            services.store,
            [leftover, byteLimit]() -> std::pair<Finished, std::optional<MovieReader::Info>> {
                const std::optional<MovieReader::Info> info = MovieReader::probe(leftover.files.movie);
                if (!info || info->count(MovieReader::Track::Kind::video) == 0
                    || MediaInfo::posterFrame(leftover.files.movie).isNull()) {
                    // Cut off before its first frame: there is nothing to keep.
                    RecordingFiles::discard(leftover.files);
                    return {};
                }
                return {finishMovie(leftover.files, info->count(MovieReader::Track::Kind::audio), byteLimit), info};
            },
            [services, leftover](const std::pair<Finished, std::optional<MovieReader::Info>>& made) {
                const auto& [finished, info] = made;
                if (!finished.path || !info)
                    return;
                const MovieReader::Track& video = *std::find_if(info->tracks.begin(), info->tracks.end(), [](const auto& t) {
                    return t.kind == MovieReader::Track::Kind::video;
                });
                const std::optional<MovieReader::Info> final = MovieReader::probe(*finished.path);
                CaptureStore& store = services.store;
                CaptureItem item = record(*finished.path, QSize(video.width, video.height), leftover.pointWidth,
                                          final ? final->duration : info->duration, leftover.sourceApp);
                item.isOnStack = false;
                item.closedAt = item.createdAt;
                writePoster(store, item, finished.poster);
                store.append(item);
                qCInfo(Log::capture()).noquote() << "recovered recording" << item.fileName;
            });
    }
}

} // namespace kivano::RecordingDelivery
