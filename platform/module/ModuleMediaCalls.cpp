// The program's media calls: each goes to the media module, or answers as the unavailable calls do.
#include "platform/module/MediaCalls.h"
#include "platform/module/MediaFunctions.h"
#include "platform/module/MediaModule.h"

namespace kivano {

namespace {

class ModuleMediaCalls final : public MediaCalls {
public:
    bool readsMovies() override { return module() != nullptr; }

    std::optional<QString> mixIfNeeded(const QString& path, std::optional<qint64> byteLimit) override
    {
        return module() ? module()->mixIfNeeded(path, byteLimit) : unavailable_->mixIfNeeded(path, byteLimit);
    }

    std::unique_ptr<FrameSampler> openFrameSampler(const QString& path, int maxWidth) override
    {
        return module() ? module()->openFrameSampler(path, maxWidth) : unavailable_->openFrameSampler(path, maxWidth);
    }

    Expected<QSize, GIFMaker::GIFError> makeGif(const GIFMaker::Request& request) override
    {
        return module() ? module()->makeGif(request) : unavailable_->makeGif(request);
    }

    std::optional<std::int64_t> estimateGif(const QString& movie, double start, double duration, int fps, int maxWidth,
                                            const std::atomic<bool>* cancelled) override
    {
        return module() ? module()->estimateGif(movie, start, duration, fps, maxWidth, cancelled)
                        : unavailable_->estimateGif(movie, start, duration, fps, maxWidth, cancelled);
    }

    double gifDuration(const QString& path) override
    {
        return module() ? module()->gifDuration(path) : unavailable_->gifDuration(path);
    }

    QImage posterFrame(const QString& path) override
    {
        return module() ? module()->posterFrame(path) : unavailable_->posterFrame(path);
    }

    std::unique_ptr<MovieClock> makeMovieClock(bool wantsSound) override
    {
        return module() ? module()->makeMovieClock(wantsSound) : unavailable_->makeMovieClock(wantsSound);
    }

    std::unique_ptr<MovieDecoder> openMovieDecoder(const QString& path) override
    {
        return module() ? module()->openMovieDecoder(path) : unavailable_->openMovieDecoder(path);
    }

    std::optional<MovieReader::Info> probeMovie(const QString& path) override
    {
        return module() ? module()->probeMovie(path) : unavailable_->probeMovie(path);
    }

    bool faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit) override
    {
        return module() ? module()->faststart(from, to, error, byteLimit)
                        : unavailable_->faststart(from, to, error, byteLimit);
    }

    Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
    makeScreenRecorder(const Screen& screen, const QRectF& rect, const ScreenRecorder::Options& options,
                       const QString& outputURL, ScreenRecorder::Seams seams) override
    {
        if (!module())
            return unavailable_->makeScreenRecorder(screen, rect, options, outputURL, std::move(seams));
        return module()->makeScreenRecorder(screen, rect, options, outputURL, std::move(seams));
    }

    qint64 streamNow() override { return module() ? module()->streamNow() : unavailable_->streamNow(); }

    bool microphoneAvailable() override
    {
        return module() ? module()->microphoneAvailable() : unavailable_->microphoneAvailable();
    }

    std::shared_ptr<const SubjectSegmenter> standardSegmenter() override
    {
        return module() ? module()->standardSegmenter() : unavailable_->standardSegmenter();
    }

    void recognizeImage(const QImage& image, TextRecognizer::Completion completion) override
    {
        if (module())
            module()->recognizeImage(image, std::move(completion));
        else
            unavailable_->recognizeImage(image, std::move(completion));
    }

    void recognizeFile(const QString& path, TextRecognizer::Completion completion) override
    {
        if (module())
            module()->recognizeFile(path, std::move(completion));
        else
            unavailable_->recognizeFile(path, std::move(completion));
    }

    Expected<VideoExporter::Output, VideoExporter::ExportError> exportMovie(const VideoExporter::Request& request) override
    {
        if (!module())
            return unavailable_->exportMovie(request);
        return module()->exportMovie(request);
    }

private:
    static const MediaFunctions* module() { return MediaModule::functions(); }

    const std::unique_ptr<MediaCalls> unavailable_ = MediaCalls::unavailable();
};

} // namespace

MediaCalls& MediaModule::calls()
{
    static ModuleMediaCalls calls;
    return calls;
}

} // namespace kivano
