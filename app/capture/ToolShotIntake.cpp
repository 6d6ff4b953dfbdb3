#include "app/capture/ToolShotIntake.h"

#include "app/capture/WallpaperProvider.h"
#include "app/store/CaptureStore.h"
#include "core/capture/BackgroundRenderer.h"
#include "platform/files/SafeFile.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/PngWriter.h"
#include "platform/log/Log.h"
#include "platform/screens/Screens.h"

#include <QFile>
#include <QPointer>
#include <nlohmann/json.hpp>
#include <utility>

namespace kivano {

namespace {

double scaleOf(const ImageSource& source)
{
    const double dpi = source.info().dpi.value_or(72);
    return dpi > 0 ? dpi / 72 : 1;
}

// The shot on its background, written over the reserved `padded` file.
bool writeComposed(const ToolShotIntake::Shot& shot, const QImage& wallpaper, const QString& padded)
{
    const std::optional<ImageSource> source = ImageSource::open(shot.file);
    const QImage image = source ? source->uprightImage() : QImage();
    const double scale = source ? scaleOf(*source) : 1;
    const std::optional<QImage> composed =
        image.isNull() ? std::nullopt : BackgroundRenderer::compose(image, shot.background, scale, wallpaper);
    return composed && PngWriter::write(*composed, padded, scale);
}

ToolShotIntake::Environment completed(ToolShotIntake::Environment environment)
{
    if (!environment.wallpaperUnderPointer)
        environment.wallpaperUnderPointer = [](std::function<void(const QImage&)> done) {
            const std::optional<Screen> screen = Screens::underMouse();
            if (screen)
                WallpaperProvider::shared().image(*screen, std::move(done));
            else
                done({});
        };
    return environment;
}

} // namespace

ToolShotIntake::ToolShotIntake(CaptureStore& store, Environment environment)
    : store_(store), environment_(completed(std::move(environment)))
{
}

void ToolShotIntake::take(const Shot& shot)
{
    // An unreadable file stays in the staging folder, where the next launch reads it again.
    if (!ImageSource::open(shot.file)) {
        environment_.cannotTake();
        return;
    }
    if (shot.background.kind == CaptureBackground::Kind::none) {
        takeAsMade(shot);
        return;
    }
    const int id = ++lastShot_;
    awaitingWallpaper_.insert(id, shot);
    environment_.wallpaperUnderPointer([self = QPointer(this), id](const QImage& wallpaper) {
        // A drain may have composed the shot without its wallpaper already.
        if (self && self->awaitingWallpaper_.contains(id))
            self->compose(self->awaitingWallpaper_.take(id), wallpaper);
    });
}

void ToolShotIntake::compose(const Shot& shot, const QImage& wallpaper)
{
    const QString padded = store_.files().reserveCapture(shot.baseName, QStringLiteral("png")).value_or(QString());
    composes_.start([this, shot, wallpaper, padded, composing = environment_.composing] {
        if (composing)
            composing();
        const bool written = !padded.isEmpty() && writeComposed(shot, wallpaper, padded);
        {
            QMutexLocker lock(&composedMutex_);
            composed_.append({shot, padded, written});
        }
        QMetaObject::invokeMethod(this, &ToolShotIntake::composeDidFinish, Qt::QueuedConnection);
    });
}

void ToolShotIntake::composeDidFinish()
{
    if (!environment_.holdsComposed || !environment_.holdsComposed())
        finishComposes();
}

void ToolShotIntake::finishComposes()
{
    QList<Composed> finished;
    {
        QMutexLocker lock(&composedMutex_);
        finished.swap(composed_);
    }
    for (const Composed& composed : finished) {
        if (composed.written) {
            takePadded(composed.shot, composed.padded);
            continue;
        }
        if (!composed.padded.isEmpty())
            QFile::remove(composed.padded);
        Shot plain = composed.shot;
        plain.background = {};
        takeAsMade(plain);
    }
}

bool ToolShotIntake::drain(QDeadlineTimer deadline)
{
    for (const Shot& shot : std::exchange(awaitingWallpaper_, {}))
        compose(shot, QImage());
    const bool done = composes_.waitForDone(int(deadline.remainingTime()));
    if (!done)
        qCWarning(Log::capture()) << "quit: a window shot was still being set on its background";
    finishComposes();
    return done;
}

void ToolShotIntake::takeAsMade(const Shot& shot)
{
    const QString moved = store_.files().moveInAsCapture(shot.file, shot.baseName, QStringLiteral("png"));
    const std::optional<CaptureItem> item = moved.isEmpty() ? std::nullopt : store_.intake().add(moved, shot.sourceApp);
    if (item) {
        environment_.didCapture(*item);
        return;
    }
    if (!moved.isEmpty())
        SafeFile::moveNoReplace(moved, shot.file);
    environment_.cannotTake();
}

void ToolShotIntake::takePadded(const Shot& shot, const QString& padded)
{
    const std::optional<CaptureItem> item = store_.intake().add(padded, shot.sourceApp);
    if (!item) {
        QFile::remove(padded);
        environment_.cannotTake();
        return;
    }
    // The unpadded shot becomes the kept original and the background an edit the editor can
    // change or remove; both are in place before any event can open the editor. The editor takes
    // a kept original as the picture without its background, so the document goes first.
    const QString original = store_.files().originalImage(item->id);
    const QString document = store_.files().editDocument(item->id);
    const nlohmann::json edit = {{"annotations", nlohmann::json::array()}, {"background", shot.background.toJson()}};
    if (!SafeFile::atomicWrite(document, QByteArray::fromStdString(edit.dump(2)))) {
        // The capture keeps its background as drawn, and the editor shows it so: a shot left
        // beside it would come back at the next launch as a capture of its own.
        qCWarning(Log::capture()) << "window background could not be kept as an edit";
        QFile::remove(shot.file);
    } else if (!SafeFile::moveNoReplace(shot.file, original)) {
        qCWarning(Log::capture()) << "window shot could not be kept as an original; the capture is the shot as made";
        QFile::remove(document);
        keepAsMade(*item, shot);
    }
    environment_.didCapture(store_.item(item->id).value_or(*item));
}

// Puts the shot in place of its padded picture, so nothing is left behind for the next launch to
// take for a capture of its own.
void ToolShotIntake::keepAsMade(const CaptureItem& item, const Shot& shot)
{
    if (SafeFile::replace(shot.file, store_.files().fileURL(item)))
        store_.itemDidChangeImage(item.id);
    else
        QFile::remove(shot.file);
}

} // namespace kivano
