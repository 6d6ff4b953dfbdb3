#include "app/editor/BackgroundRemover.h"

#include "platform/imageio/ImageWriter.h"
#include "platform/log/Log.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>

namespace kivano::BackgroundRemover {

namespace {

// Set when the program quits, so removals still running stop at their next step and the pool
// can be drained quickly.
std::atomic<bool> quitting{false};

void stopWhenQuitting()
{
    static const bool connected = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { quitting = true; });
        return true;
    }();
    Q_UNUSED(connected);
}

// An RGB source keeps its colour space; anything else (grey, CMYK, untagged) is shown as sRGB.
// CMYK files arrive converted to RGB with the profile Qt could not parse, so without a valid space.
QColorSpace outputColorSpace(const QImage& source)
{
    const bool rgb = source.pixelFormat().colorModel() != QPixelFormat::Grayscale;
    return rgb && source.colorSpace().isValid() ? source.colorSpace() : QColorSpace(QColorSpace::SRgb);
}

Outcome removeSync(const QImage& source, const SubjectSegmenter& segmenter)
{
    SubjectSegmenter::Result result = segmenter.cutOut(source, quitting);
    switch (result.status) {
    case SubjectSegmenter::Status::subjects:
        result.image.setColorSpace(outputColorSpace(source));
        return {Outcome::Kind::image, result.image};
    case SubjectSegmenter::Status::noSubject:
        return {Outcome::Kind::noSubject, {}};
    case SubjectSegmenter::Status::failed:
        break;
    }
    if (!result.error.isEmpty())
        qCCritical(Log::capture).noquote() << QStringLiteral("background removal failed: %1").arg(result.error);
    return {};
}

} // namespace

void removeBackground(const QString& path, Completion completion, std::shared_ptr<const SubjectSegmenter> segmenter)
{
    stopWhenQuitting();
    QThreadPool::globalInstance()->start([path, completion = std::move(completion), segmenter = std::move(segmenter)] {
        const QImage source = ImageWriter::loadImage(path);
        const Outcome outcome = source.isNull() ? Outcome{} : removeSync(source, *segmenter);
        QMetaObject::invokeMethod(qApp, [completion, outcome] { completion(outcome); }, Qt::QueuedConnection);
    });
}

} // namespace kivano::BackgroundRemover
