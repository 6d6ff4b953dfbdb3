// The program's side of the OCR, vision and media entry points: each call goes to the media module,
// loaded on the first one. When the module cannot be loaded, each answers as its own failure.
#include "platform/module/MediaFunctions.h"
#include "platform/module/MediaModule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kivano {

namespace {

const QString kUnavailable = QStringLiteral("the media module could not be loaded");

const MediaFunctions* module()
{
    return MediaModule::functions();
}

// Finds nothing: the segmenter of a program whose module could not be loaded.
class UnavailableSegmenter final : public SubjectSegmenter {
public:
    Result cutOut(const QImage&, const std::atomic<bool>&) const override
    {
        return {Status::failed, {}, {}, kUnavailable};
    }
};

// A recognition that could not run, told on the GUI thread after this call returns, as a
// recognition's completion always is.
void unavailable(TextRecognizer::Completion completion)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion)] { completion({QString(), false}); },
        Qt::QueuedConnection);
}

} // namespace

std::optional<QString> AudioMixdown::mixIfNeeded(const QString& path, std::optional<qint64> byteLimit)
{
    return module() ? module()->mixIfNeeded(path, byteLimit) : std::optional(kUnavailable);
}

std::unique_ptr<FrameSampler> FrameSampler::open(const QString& path, int maxWidth)
{
    return module() ? module()->openFrameSampler(path, maxWidth) : nullptr;
}

Expected<QSize, GIFMaker::GIFError> GIFMaker::make(const Request& request)
{
    if (!module())
        return unexpected(GIFError::cannotWrite);
    return module()->makeGif(request);
}

std::optional<std::int64_t> GifEstimate::bytes(const QString& movie, double start, double duration, int fps,
                                                int maxWidth, const std::atomic<bool>* cancelled)
{
    return module() ? module()->estimateGif(movie, start, duration, fps, maxWidth, cancelled) : std::nullopt;
}

double MediaInfo::gifDuration(const QString& path)
{
    return module() ? module()->gifDuration(path) : 0;
}

QImage MediaInfo::posterFrame(const QString& path)
{
    return module() ? module()->posterFrame(path) : QImage();
}

std::unique_ptr<MovieClock> MovieClock::make(bool wantsSound)
{
    return module() ? module()->makeMovieClock(wantsSound) : nullptr;
}

std::unique_ptr<MovieDecoder> MovieDecoder::open(const QString& path)
{
    return module() ? module()->openMovieDecoder(path) : nullptr;
}

bool MovieReader::available()
{
    return module() != nullptr;
}

std::optional<MovieReader::Info> MovieReader::probe(const QString& path)
{
    return module() ? module()->probeMovie(path) : std::nullopt;
}

bool MovieRemux::faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit)
{
    if (module())
        return module()->faststart(from, to, error, byteLimit);
    *error = kUnavailable;
    return false;
}

Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
ScreenRecorder::make(const Screen& screen, const QRectF& rect, const Options& options, const QString& outputURL,
                     Seams seams)
{
    if (!module())
        return unexpected(RecorderError{RecorderError::Kind::writer, kUnavailable});
    return module()->makeScreenRecorder(screen, rect, options, outputURL, seams);
}

qint64 ScreenStream::now()
{
    // The stream's clock is CLOCK_MONOTONIC, Qt's steady clock on Linux.
    return module() ? module()->streamNow() : QDeadlineTimer::current().deadlineNSecs();
}

bool SoundCapture::microphoneAvailable()
{
    return module() && module()->microphoneAvailable();
}

std::shared_ptr<const SubjectSegmenter> SubjectSegmenter::standard()
{
    return module() ? module()->standardSegmenter() : std::make_shared<const UnavailableSegmenter>();
}

void TextRecognizer::recognize(const QImage& image, Completion completion)
{
    if (module())
        module()->recognizeImage(image, std::move(completion));
    else
        unavailable(std::move(completion));
}

void TextRecognizer::recognize(const QString& path, Completion completion)
{
    if (module())
        module()->recognizeFile(path, std::move(completion));
    else
        unavailable(std::move(completion));
}

Expected<VideoExporter::Output, VideoExporter::ExportError> VideoExporter::exportMovie(const Request& request)
{
    if (!module())
        return unexpected(ExportError{ExportError::Kind::failed, kUnavailable, std::nullopt});
    return module()->exportMovie(request);
}

} // namespace kivano
