/*
 * Forwards OCR, vision and media calls to a table of function pointers, so that a caller holding a
 * MediaCalls need not know where the code behind it lives. Apart from readsMovies(), each override
 * calls the matching table entry, passes its arguments on in order and hands back the result
 * unchanged. Entries are called without a null test, so the table must be completely filled before
 * it is used here.
 */
#include "platform/module/FunctionTableMediaCalls.h"

#include "platform/module/MediaFunctions.h"

namespace kivano {

// Binds to the caller's table without copying it. The one kivano_media_functions() returns is a
// function-local static, so it fits this lifetime.
FunctionTableMediaCalls::FunctionTableMediaCalls(const MediaFunctions& functions)
    : functions_(functions)
{
}

bool FunctionTableMediaCalls::readsMovies()
{
    // Having a table at all means the media code is present; whether one particular file can be
    // read is left to the calls that take its path.
    return true;
}

std::optional<QString> FunctionTableMediaCalls::mixIfNeeded(const QString& path, std::optional<qint64> byteLimit)
{
    return functions_.mixIfNeeded(path, byteLimit);
}

std::unique_ptr<FrameSampler> FunctionTableMediaCalls::openFrameSampler(const QString& path, int maxWidth)
{
    return functions_.openFrameSampler(path, maxWidth);
}

Expected<QSize, GIFMaker::GIFError> FunctionTableMediaCalls::makeGif(const GIFMaker::Request& request)
{
    return functions_.makeGif(request);
}

std::optional<std::int64_t> FunctionTableMediaCalls::estimateGif(const QString& movie, double start, double duration,
                                                                 int fps, int maxWidth,
                                                                 const std::atomic<bool>* cancelled)
{
    // The flag travels as a pointer, so a cancel set by another thread while the estimate runs can
    // still be seen behind the table.
    return functions_.estimateGif(movie, start, duration, fps, maxWidth, cancelled);
}

double FunctionTableMediaCalls::gifDuration(const QString& path)
{
    return functions_.gifDuration(path);
}

QImage FunctionTableMediaCalls::posterFrame(const QString& path)
{
    return functions_.posterFrame(path);
}

std::unique_ptr<MovieClock> FunctionTableMediaCalls::makeMovieClock(bool wantsSound)
{
    return functions_.makeMovieClock(wantsSound);
}

std::unique_ptr<MovieDecoder> FunctionTableMediaCalls::openMovieDecoder(const QString& path)
{
    return functions_.openMovieDecoder(path);
}

std::optional<MovieReader::Info> FunctionTableMediaCalls::probeMovie(const QString& path)
{
    return functions_.probeMovie(path);
}

bool FunctionTableMediaCalls::faststart(const QString& from, const QString& to, QString* error,
                                        std::optional<qint64> byteLimit)
{
    return functions_.faststart(from, to, error, byteLimit);
}

Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
FunctionTableMediaCalls::makeScreenRecorder(const Screen& screen, const QRectF& rect,
                                            const ScreenRecorder::Options& options, const QString& outputURL,
                                            ScreenRecorder::Seams seams)
{
    // Both this parameter and the entry's are by value, so the move spares a second copy of the
    // seams.
    return functions_.makeScreenRecorder(screen, rect, options, outputURL, std::move(seams));
}

qint64 FunctionTableMediaCalls::streamNow()
{
    return functions_.streamNow();
}

bool FunctionTableMediaCalls::microphoneAvailable()
{
    return functions_.microphoneAvailable();
}

std::shared_ptr<const SubjectSegmenter> FunctionTableMediaCalls::standardSegmenter()
{
    return functions_.standardSegmenter();
}

void FunctionTableMediaCalls::recognizeImage(const QImage& image, TextRecognizer::Completion completion)
{
    // The entry returns nothing, so the result can come back only through the completion, which is
    // handed over here and must not be used afterwards.
    functions_.recognizeImage(image, std::move(completion));
}

void FunctionTableMediaCalls::recognizeFile(const QString& path, TextRecognizer::Completion completion)
{
    functions_.recognizeFile(path, std::move(completion));
}

Expected<VideoExporter::Output, VideoExporter::ExportError>
FunctionTableMediaCalls::exportMovie(const VideoExporter::Request& request)
{
    return functions_.exportMovie(request);
}

} // namespace kivano
