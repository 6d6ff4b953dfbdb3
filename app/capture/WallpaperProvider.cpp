/*
 * Answers from a cache per display while the entry is fresh; otherwise a pool thread reads the
 * picture and a queued call brings it back to the GUI thread, where the cache is filled. Requests
 * made before the first read ends each start a read of their own.
 */
#include "app/capture/WallpaperProvider.h"

#include "platform/imageio/ImageWriter.h"
#include "platform/process/PerApplication.h"
#include "platform/screens/Wallpaper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace kivano {

namespace {

constexpr qint64 kCacheSeconds = 60;

} // namespace

WallpaperProvider::WallpaperProvider()
    : WallpaperProvider(Environment{})
{
}

WallpaperProvider::WallpaperProvider(Environment environment)
    : environment_(std::move(environment))
{
    if (!environment_.rootPicture)
        environment_.rootPicture = Wallpaper::rootPicture;
    if (!environment_.configuredPictureFile)
        environment_.configuredPictureFile = Wallpaper::configuredPictureFile;
    if (!environment_.loadImage)
        environment_.loadImage = ImageWriter::loadImage;
}

WallpaperProvider& WallpaperProvider::shared()
{
    return PerApplication::object<WallpaperProvider>([] { return new WallpaperProvider; });
}

void WallpaperProvider::image(const Screen& screen, Completion done)
{
    const quint32 display = screen.displayNumber;
    // An entry 59 seconds old is used; at 60 the picture is read again.
    if (const auto cached = cache_.constFind(display);
        cached != cache_.constEnd() && cached->date.secsTo(environment_.now()) < kCacheSeconds) {
        done(cached->image);
        return;
    }
    // The worker uses a copy of the environment, so it does not touch the provider.
    QThreadPool::globalInstance()->start([this, self = QPointer(this), environment = environment_,
                                          native = screen.nativeGeometry, display, done] {
        QImage image = environment.rootPicture(native);
        if (image.isNull())
            if (const std::optional<QString> file = environment.configuredPictureFile())
                image = environment.loadImage(*file);
        // Posted to the application, so `done` runs even if the provider is gone.
        QMetaObject::invokeMethod(
            qApp,
            [this, self, display, image, done] {
                // Null images are not cached, so the next request tries again.
                if (self && !image.isNull())
                    cache_.insert(display, {image, environment_.now()});
                done(image);
            },
            Qt::QueuedConnection);
    });
}

} // namespace kivano
