// The program's media calls: each goes to the media module, or answers as the unavailable calls do.
#include "platform/module/FunctionTableMediaCalls.h"
#include "platform/module/MediaFunctions.h"
#include "platform/module/MediaModule.h"

#include <mutex>

namespace kivano {

namespace {

// Forwards each media call to a single backend chosen on the first call, so a program can hold
// this object without having loaded the module. Every override goes through backend(), which picks
// once and then returns the same object for the rest of the run; arguments and results pass
// through unchanged. The once flag and the pointer it guards are the only state.
class ModuleMediaCalls final : public MediaCalls {
public:
    // Even this plain question settles the backend, so as the first call it pays for loading the
    // module.
    bool readsMovies() override { return backend().readsMovies(); }

    std::optional<QString> mixIfNeeded(const QString& path, std::optional<qint64> byteLimit) override
    {
        return backend().mixIfNeeded(path, byteLimit);
    }

    std::unique_ptr<FrameSampler> openFrameSampler(const QString& path, int maxWidth) override
    {
        return backend().openFrameSampler(path, maxWidth);
    }

    Expected<QSize, GIFMaker::GIFError> makeGif(const GIFMaker::Request& request) override
    {
        return backend().makeGif(request);
    }

    std::optional<std::int64_t> estimateGif(const QString& movie, double start, double duration, int fps, int maxWidth,
                                            const std::atomic<bool>* cancelled) override
    {
        return backend().estimateGif(movie, start, duration, fps, maxWidth, cancelled);
    }

    double gifDuration(const QString& path) override { return backend().gifDuration(path); }

    QImage posterFrame(const QString& path) override { return backend().posterFrame(path); }

    std::unique_ptr<MovieClock> makeMovieClock(bool wantsSound) override { return backend().makeMovieClock(wantsSound); }

    std::unique_ptr<MovieDecoder> openMovieDecoder(const QString& path) override
    {
        return backend().openMovieDecoder(path);
    }

    std::optional<MovieReader::Info> probeMovie(const QString& path) override { return backend().probeMovie(path); }

    bool faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit) override
    {
        return backend().faststart(from, to, error, byteLimit);
    }

    Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
    makeScreenRecorder(const Screen& screen, const QRectF& rect, const ScreenRecorder::Options& options,
                       const QString& outputURL, ScreenRecorder::Seams seams) override
    {
        // The seams came by value and are moved on; nothing here may use them afterwards.
        return backend().makeScreenRecorder(screen, rect, options, outputURL, std::move(seams));
    }

    qint64 streamNow() override { return backend().streamNow(); }

    bool microphoneAvailable() override { return backend().microphoneAvailable(); }

    std::shared_ptr<const SubjectSegmenter> standardSegmenter() override { return backend().standardSegmenter(); }

    void recognizeImage(const QImage& image, TextRecognizer::Completion completion) override
    {
        backend().recognizeImage(image, std::move(completion));
    }

    void recognizeFile(const QString& path, TextRecognizer::Completion completion) override
    {
        backend().recognizeFile(path, std::move(completion));
    }

    Expected<VideoExporter::Output, VideoExporter::ExportError> exportMovie(const VideoExporter::Request& request) override
    {
        return backend().exportMovie(request);
    }

private:
    // The calls over the module's table, or the unavailable calls when it cannot be loaded; chosen
    // on the first call, from whichever thread makes it.
    MediaCalls& backend()
    {
        // Threads that arrive during the first call wait here until the choice is made. A failed
        // load is final too: the unavailable calls are stored in its place and the module is not
        // asked again.
        std::call_once(chosen_, [this] {
            if (const MediaFunctions* functions = MediaModule::functions())
                backend_ = std::make_unique<FunctionTableMediaCalls>(*functions);
            else
                backend_ = MediaCalls::unavailable();
        });
        // Both branches above store an object, so the pointer is set by now.
        return *backend_;
    }

    std::once_flag chosen_;
    // Written once inside call_once and only read after it, which is why no lock guards later
    // calls.
    std::unique_ptr<MediaCalls> backend_;
};

} // namespace

// Gives the one forwarding object, made on the first call; making it loads nothing, and the
// reference stays valid to the end of the process.
MediaCalls& MediaModule::calls()
{
    // Never destroyed: a worker the quit did not wait for (a GIF still being made) may call in
    // while the process runs its exit.
    static ModuleMediaCalls* const calls = new ModuleMediaCalls;
    return *calls;
}

} // namespace kivano
