#include "platform/media/InProcessMediaCalls.h"

namespace kivano {

bool InProcessMediaCalls::readsMovies()
{
    return true;
}

std::optional<QString> InProcessMediaCalls::mixIfNeeded(const QString& path, std::optional<qint64> byteLimit)
{
    return AudioMixdown::mixIfNeeded(path, byteLimit);
}

std::unique_ptr<FrameSampler> InProcessMediaCalls::openFrameSampler(const QString& path, int maxWidth)
{
    return FrameSampler::open(path, maxWidth);
}

Expected<QSize, GIFMaker::GIFError> InProcessMediaCalls::makeGif(const GIFMaker::Request& request)
{
    return GIFMaker::make(request);
}

std::optional<std::int64_t> InProcessMediaCalls::estimateGif(const QString& movie, double start, double duration,
                                                             int fps, int maxWidth, const std::atomic<bool>* cancelled)
{
    return GifEstimate::bytes(movie, start, duration, fps, maxWidth, cancelled);
}

double InProcessMediaCalls::gifDuration(const QString& path)
{
    return MediaInfo::gifDuration(path);
}

QImage InProcessMediaCalls::posterFrame(const QString& path)
{
    return MediaInfo::posterFrame(path);
}

std::unique_ptr<MovieClock> InProcessMediaCalls::makeMovieClock(bool wantsSound)
{
    return MovieClock::make(wantsSound);
}

std::unique_ptr<MovieDecoder> InProcessMediaCalls::openMovieDecoder(const QString& path)
{
    return MovieDecoder::open(path);
}

std::optional<MovieReader::Info> InProcessMediaCalls::probeMovie(const QString& path)
{
    return MovieReader::probe(path);
}

bool InProcessMediaCalls::faststart(const QString& from, const QString& to, QString* error,
                                    std::optional<qint64> byteLimit)
{
    return MovieRemux::faststart(from, to, error, byteLimit);
}

Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
InProcessMediaCalls::makeScreenRecorder(const Screen& screen, const QRectF& rect, const ScreenRecorder::Options& options,
                                        const QString& outputURL, ScreenRecorder::Seams seams)
{
    return ScreenRecorder::make(screen, rect, options, outputURL, std::move(seams));
}

qint64 InProcessMediaCalls::streamNow()
{
    return ScreenStream::now();
}

bool InProcessMediaCalls::microphoneAvailable()
{
    return SoundCapture::microphoneAvailable();
}

std::shared_ptr<const SubjectSegmenter> InProcessMediaCalls::standardSegmenter()
{
    return SubjectSegmenter::standard();
}

void InProcessMediaCalls::recognizeImage(const QImage& image, TextRecognizer::Completion completion)
{
    TextRecognizer::recognize(image, std::move(completion));
}

void InProcessMediaCalls::recognizeFile(const QString& path, TextRecognizer::Completion completion)
{
    TextRecognizer::recognize(path, std::move(completion));
}

Expected<VideoExporter::Output, VideoExporter::ExportError>
InProcessMediaCalls::exportMovie(const VideoExporter::Request& request)
{
    return VideoExporter::exportMovie(request);
}

} // namespace kivano
