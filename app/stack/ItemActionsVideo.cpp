/*
 * Opens the trim editor for videos and trimmable GIFs, and turns a video capture into a separate
 * GIF capture. Making a GIF reserves its file up front, converts on the GifJobs pool, then returns
 * through a queued call on the application object to add the new item. The store is used only
 * before and after the worker's part, and the source video stays unchanged.
 */
#include "app/stack/ItemActions.h"

#include "app/recording/GifJobs.h"
#include "app/recording/RecordingDelivery.h"
#include "app/services/Settings.h"
#include "app/store/CaptureStore.h"
#include "core/recording/TrimDocument.h"
#include "platform/files/SafeCopy.h"
#include "platform/log/Log.h"
#include "platform/module/MediaCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <limits>

namespace kivano {

namespace {

// What the worker made of a video.
struct MadeGif {
    Expected<QSize, GIFMaker::GIFError> size = unexpected(GIFMaker::GIFError::cannotWrite);
    double duration = 0;
    bool keptMovie = false;
};

// Runs on a pool thread. Without a GIF it returns early, leaving duration 0 and keptMovie false; a
// failed copy of the movie is only logged, and the GIF still counts as made.
MadeGif convert(MediaCalls& media, const QString& video, const QString& gif, const QString& original, int fps,
                int maxWidth)
{
    MadeGif made;
    made.size = media.makeGif({video, gif, fps, maxWidth});
    if (!made.size)
        return made;
    made.duration = media.gifDuration(gif);
    // A copy, never a move: the video capture stays as it is.
    QString error;
    made.keptMovie = SafeCopy::copyRegularFile(video, original, std::numeric_limits<qint64>::max() - 1, &error)
        == SafeCopy::Result::copied;
    if (!made.keptMovie)
        qCCritical(Log::capture()).noquote() << "keeping original failed:" << error;
    return made;
}

} // namespace

void ItemActions::trim(const QUuid& id)
{
    const auto item = env_.store->item(id);
    if (!item || (item->kind() != CaptureItem::Kind::video && item->kind() != CaptureItem::Kind::gif))
        return;
    if (!env_.store->canTrim(*item)) {
        env_.toast(tr("원본 동영상이 없는 GIF는 다듬을 수 없습니다"), QStringLiteral("film"), 2.5);
        return;
    }
    if (env_.openTrimEditor)
        env_.openTrimEditor(id);
}

void ItemActions::makeGIF(const QUuid& id)
{
    const auto found = env_.store->item(id);
    if (!found || found->kind() != CaptureItem::Kind::video)
        return;
    // A copy, because the worker and the queued callback still need these values after this method
    // has returned.
    const CaptureItem video = *found;
    const auto [fps, width] = env_.gifSettings ? env_.gifSettings()
                                               : std::pair(Settings::shared().gifFPS(), Settings::shared().gifWidth());
    env_.toast(tr("GIF 만드는 중…"), QStringLiteral("hourglass"), 60);
    CaptureStore* store = env_.store;
    auto toast = env_.toast;
    auto fail = [toast](const QString& reason) {
        toast(tr("GIF를 만들지 못했습니다: %1").arg(reason), QStringLiteral("exclamationmark.triangle.fill"), 3);
    };
    // The name is taken at once, so two GIFs made within one second get a file each.
    const auto gif = store->files().reserveCapture(QDateTime::currentDateTime(), QStringLiteral("gif"));
    if (!gif) {
        fail(GIFMaker::description(GIFMaker::GIFError::cannotWrite));
        return;
    }
    CaptureItem made;
    // The id is chosen before the job starts because the path of the kept movie is derived from
    // it.
    made.id = QUuid::createUuid();
    const QString original = store->files().originalMovie(made.id);
    const int maxWidth = ExportOptions::gifMaxWidth(width, int(video.pixelWidth), video.scale);
    const QString source = store->files().fileURL(video);
    // Read only in the queued callback, on the application's thread; null there means the store is
    // gone and the result is dropped.
    QPointer<CaptureStore> guard(store);
    MediaCalls* media = env_.media;
    GifJobs::pool().start([=, gif = *gif] {
        const MadeGif result = convert(*media, source, gif, original, fps, maxWidth);
        QMetaObject::invokeMethod(qApp, [=, made = made] () mutable {
            if (!guard)
                return;
            if (!result.size) {
                // The reserved name is given up again, so a failed job leaves no file under it.
                QFile::remove(gif);
                fail(GIFMaker::description(result.size.error()));
                return;
            }
            const Date now = Date::fromDateTime(QDateTime::currentDateTime());
            // A scale below 2 counts as 1: 2880 pixels at scale 2 are 1440 points wide, at scale 1
            // they are 2880. The GIF's own scale is then worked out from its pixel width and this
            // point width.
            const double pointWidth = double(video.pixelWidth) / double(video.scale < 2 ? 1 : video.scale);
            made.fileName = QFileInfo(gif).fileName();
            made.createdAt = now;
            made.stackedAt = now;
            made.pixelWidth = result.size->width();
            made.pixelHeight = result.size->height();
            made.scale = RecordingDelivery::recordingScale(made.pixelWidth, pointWidth);
            made.isOnStack = true;
            made.sourceApp = video.sourceApp;
            made.duration = result.duration;
            if (result.keptMovie)
                made.originalScale = video.scale;
            guard->append(made);
            // The item is in the store before its trim document is written. A failed write is only
            // logged: the GIF stays and the success toast still appears.
            const auto written = guard->writeTrimDocument(made, TrimDocument::wholeGif(fps, width, video.scale));
            if (!written)
                qCCritical(Log::capture()).noquote() << "trim document failed:" << written.error().text();
            toast(tr("GIF를 만들었습니다"), QStringLiteral("checkmark.circle.fill"), 1.6);
        }, Qt::QueuedConnection);
    });
}

} // namespace kivano
