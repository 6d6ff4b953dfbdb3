#include "platform/vision/TextRecognizer.h"

#include "core/capture/ReadingOrder.h"
#include "platform/imageio/ImageSource.h"
#include "platform/process/PerApplication.h"
#include "platform/vision/OpenMpLimit.h"
#include "platform/vision/TesseractEngine.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace kivano {

namespace {

// Each engine takes a few hundred milliseconds and tens of megabytes to start, and lives on the
// thread that made it: two threads that never expire, owned by the application.
constexpr int kEngines = 2;

QThreadPool& pool()
{
    return PerApplication::object<QThreadPool>([] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(kEngines);
        made->setExpiryTimeout(-1);
        // Queued readings are dropped and the engines end once the readings under way are done,
        // on this thread: waiting for the pool would end its threads, whose engines would then
        // be torn down while the process exits.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, made, [made] {
            made->clear();
            TesseractEngine::endAll();
        });
        return made;
    });
}

TextRecognizer::Result resultOf(const QImage& image)
{
    const auto lines = TesseractEngine::readLines(image);
    if (!lines)
        return {QString(), TextRecognizer::Engine::noLanguageData};
    return {ReadingOrder::joined(ReadingOrder::sorted(*lines))};
}

void run(std::function<TextRecognizer::Result()> work, TextRecognizer::Completion completion)
{
    pool().start([work = std::move(work), completion = std::move(completion)] {
        OpenMpLimit::holdThisThread();
        const TextRecognizer::Result result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion, result] { completion(result); }, Qt::QueuedConnection);
    });
}

} // namespace

TextRecognizer::Result TextRecognizer::recognizeSync(const QImage& image)
{
    return resultOf(image);
}

TextRecognizer::Result TextRecognizer::recognizeFileSync(const QString& path)
{
    const std::optional<ImageSource> source = ImageSource::open(path);
    const QImage image = source ? source->uprightImage() : QImage();
    if (image.isNull())
        return {};
    return resultOf(image);
}

void TextRecognizer::recognize(const QImage& image, Completion completion)
{
    run([image] { return recognizeSync(image); }, std::move(completion));
}

void TextRecognizer::recognize(const QString& path, Completion completion)
{
    run([path] { return recognizeFileSync(path); }, std::move(completion));
}

} // namespace kivano
