// The media calls of a program whose media module could not be loaded.
#include "platform/module/MediaCalls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kivano {

namespace {

// Made on each call, not kept in a static: these calls answer workers still running at exit.
QString unavailableText()
{
    return QStringLiteral("the media module could not be loaded");
}

// Finds nothing: the segmenter of a program whose module could not be loaded.
class UnavailableSegmenter final : public SubjectSegmenter {
public:
    Result cutOut(const QImage&, const std::atomic<bool>&) const override
    {
        return {Status::failed, {}, {}, unavailableText()};
    }
};

// A recognition that could not run, told on the GUI thread after this call returns, as a
// recognition's completion always is.
void notRecognized(TextRecognizer::Completion completion)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion)] { completion({QString(), TextRecognizer::Engine::unavailable}); },
        Qt::QueuedConnection);
}

class UnavailableMediaCalls final : public MediaCalls {
public:
    bool readsMovies() override { return false; }

    std::optional<QString> mixIfNeeded(const QString&, std::optional<qint64>) override { return unavailableText(); }

    std::unique_ptr<FrameSampler> openFrameSampler(const QString&, int) override { return nullptr; }

    Expected<QSize, GIFMaker::GIFError> makeGif(const GIFMaker::Request&) override
    {
        return unexpected(GIFMaker::GIFError::cannotWrite);
    }

    std::optional<std::int64_t> estimateGif(const QString&, double, double, int, int, const std::atomic<bool>*) override
    {
        return std::nullopt;
    }

    double gifDuration(const QString&) override { return 0; }

    QImage posterFrame(const QString&) override { return {}; }

    std::unique_ptr<MovieClock> makeMovieClock(bool) override { return nullptr; }

    std::unique_ptr<MovieDecoder> openMovieDecoder(const QString&) override { return nullptr; }

    std::optional<MovieReader::Info> probeMovie(const QString&) override { return std::nullopt; }

    bool faststart(const QString&, const QString&, QString* error, std::optional<qint64>) override
    {
        *error = unavailableText();
        return false;
    }

    Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
    makeScreenRecorder(const Screen&, const QRectF&, const ScreenRecorder::Options&, const QString&,
                       ScreenRecorder::Seams) override
    {
        return unexpected(ScreenRecorder::RecorderError{ScreenRecorder::RecorderError::Kind::writer, unavailableText()});
    }

    // The stream's clock is CLOCK_MONOTONIC, Qt's steady clock on Linux.
    qint64 streamNow() override { return QDeadlineTimer::current().deadlineNSecs(); }

    bool microphoneAvailable() override { return false; }

    std::shared_ptr<const SubjectSegmenter> standardSegmenter() override
    {
        return std::make_shared<const UnavailableSegmenter>();
    }

    void recognizeImage(const QImage&, TextRecognizer::Completion completion) override
    {
        notRecognized(std::move(completion));
    }

    void recognizeFile(const QString&, TextRecognizer::Completion completion) override
    {
        notRecognized(std::move(completion));
    }

    Expected<VideoExporter::Output, VideoExporter::ExportError> exportMovie(const VideoExporter::Request&) override
    {
        return unexpected(VideoExporter::ExportError{VideoExporter::ExportError::Kind::failed, unavailableText(), std::nullopt});
    }
};

} // namespace

std::unique_ptr<MediaCalls> MediaCalls::unavailable()
{
    return std::make_unique<UnavailableMediaCalls>();
}

} // namespace kivano
