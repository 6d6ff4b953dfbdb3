/*
 * Supplies the grid's pictures from memory or from the store, and decodes the rest on a small
 * thread pool. load() registers a request under a key made from the record and the pixel size, and
 * starts a worker when one is needed. The worker takes a job from the queue, decodes it and posts
 * the image back to the application's thread, where finish() caches it and calls everyone waiting
 * for that key. The cache and the requests are touched only outside the workers, which share just
 * the queue.
 */
#include "app/history/HistoryThumbnails.h"

#include "app/store/CaptureStore.h"
#include "core/history/HistoryThumbnailSize.h"
#include "platform/dispatch/QualityOfService.h"
#include "platform/imageio/ImageSource.h"
#include "platform/process/PerApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace kivano {

namespace {

// The largest scale is used so that one picture is sharp on every screen: scales of 1 and 1.5 give
// 1.5. With no screen at all, 2 is assumed.
double largestScreenScale()
{
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return 2;
    double scale = 0;
    for (const QScreen* screen : screens)
        scale = std::max(scale, screen->devicePixelRatio());
    return scale;
}

} // namespace

HistoryThumbnails::HistoryThumbnails(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
    pool_.setMaxThreadCount(kWorkers);
    pool_.setObjectName(QStringLiteral("ai.tamberlin.kivano.history-thumbnails"));
}

HistoryThumbnails::~HistoryThumbnails()
{
    shutDown();
}

HistoryThumbnails& HistoryThumbnails::shared()
{
    return PerApplication::object<HistoryThumbnails>([] {
        auto* made = new HistoryThumbnails({&CaptureStore::shared(), &largestScreenScale, &decodeFile});
        // Workers post their results to qApp, so they are stopped before the application object
        // goes away.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, &HistoryThumbnails::shutDown);
        return made;
    });
}

QImage HistoryThumbnails::decodeFile(const QString& path, int maxPixelSize)
{
    // The bounded path: a tall capture is reduced while it is read, never decoded whole.
    const auto source = ImageSource::open(path);
    return source ? source->thumbnail(maxPixelSize) : QImage();
}

QString HistoryThumbnails::key(const CaptureItem& item) const
{
    // load() derives size and key in the same way. The two have to agree, or a finished picture
    // would be cached under a key that is never looked up.
    const int size = HistoryThumbnailSize::maxPixelSize(item.pixelWidth, item.pixelHeight, HistoryThumbnailSize::kBox,
                                                        env_.scale());
    return HistoryThumbnailSize::key(item, size);
}

std::optional<QImage> HistoryThumbnails::cached(const CaptureItem& item)
{
    // The cheapest source comes first. Text and links are then drawn by the store on the spot, and
    // for other kinds nullopt tells the caller that a load() is needed.
    if (const QImage* image = cache_.object(key(item)))
        return *image;
    if (auto stored = env_.store->cachedThumbnail(item.id))
        return stored;
    if (item.isTextual())
        return env_.store->thumbnail(item);
    return std::nullopt;
}

QString HistoryThumbnails::sourcePath(const CaptureItem& item) const
{
    // A video is represented by its poster picture, because the image decoder cannot read the
    // video file itself.
    if (item.kind() == CaptureItem::Kind::video)
        return env_.store->files().poster(item.id);
    return env_.store->files().fileURL(item);
}

void HistoryThumbnails::load(const CaptureItem& item, Priority priority, Completion completion)
{
    const int size = HistoryThumbnailSize::maxPixelSize(item.pixelWidth, item.pixelHeight, HistoryThumbnailSize::kBox,
                                                        env_.scale());
    const ThumbnailQueue::Job job{HistoryThumbnailSize::key(item, size), sourcePath(item), size,
                                  item.pixelWidth * item.pixelHeight};
    if (requests_.load(job, priority, std::move(completion)))
        startWorker();
}

void HistoryThumbnails::startWorker()
{
    // One worker per queued decode; each takes whichever waiting decode is best when it starts,
    // and finds nothing to do when its decode was cancelled meanwhile.
    QPointer<HistoryThumbnails> self(this);
    // The worker uses the queue through a plain pointer, which holds because shutDown() waits for
    // the pool before the members are destroyed. The decode function is copied for the worker, so
    // it never reads env_.
    ThumbnailQueue* queue = &queue_;
    const auto decode = env_.decode;
    pool_.start([self, queue, decode] {
        QualityOfService::markUserInitiated();
        const auto job = queue->take();
        if (!job)
            return;
        const QImage image = decode(job->path, job->maxPixelSize);
        // Posted to qApp, not to this object, and self is tested only when the call runs there.
        // Testing it on the worker could race with the object's deletion.
        QMetaObject::invokeMethod(
            qApp,
            [self, key = job->key, image] {
                if (self)
                    self->finish(key, image);
            },
            Qt::QueuedConnection);
    });
}

void HistoryThumbnails::finish(const QString& key, const QImage& image)
{
    // No entry means that the request is no longer wanted, and the image is dropped uncached.
    const auto completions = requests_.finish(key);
    if (!completions)
        return;
    // The cost is the size in bytes at four per pixel, so 200 by 100 counts as 80,000. A failed
    // decode is not cached and can be tried again, but those waiting still receive the null image.
    if (!image.isNull())
        cache_.insert(key, new QImage(image), std::max<qsizetype>(1, qsizetype(image.width()) * image.height() * 4));
    for (const Completion& completion : *completions)
        completion(image);
}

void HistoryThumbnails::prefetch(const QList<CaptureItem>& items)
{
    for (const CaptureItem& item : items) {
        if (cache_.contains(key(item)) || env_.store->cachedThumbnail(item.id))
            continue;
        if (item.isTextual() && env_.store->thumbnail(item))
            continue;
        load(item, ThumbnailRequests::normal, nullptr);
    }
}

void HistoryThumbnails::cancelPrefetch(const QList<CaptureItem>& items)
{
    for (const CaptureItem& item : items)
        requests_.cancelPrefetch(key(item));
}

void HistoryThumbnails::deprioritize(const CaptureItem& item)
{
    requests_.deprioritize(key(item));
}

void HistoryThumbnails::shutDown()
{
    // Waiting jobs go first, so a worker just starting finds none; then unstarted workers are
    // dropped and running decodes are waited for. A second call, from the destructor after
    // quitting, finds nothing left to do.
    queue_.clear();
    pool_.clear();
    pool_.waitForDone();
}

} // namespace kivano
