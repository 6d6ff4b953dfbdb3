/*
 * Declares the MediaCalls implementation that reaches the media code through the function pointers
 * of a MediaFunctions table. Callers use it through the base class; the table is supplied once, at
 * construction, and serves every later call.
 */
#pragma once

#include "platform/module/MediaCalls.h"

namespace kivano {

// A declaration is enough here because the class only holds a reference; code that calls the
// entries needs MediaFunctions.h.
struct MediaFunctions;

// The media calls made through a table of the media code's entry points: the media module's, or
// the one of the media code linked into the process. The table outlives the calls.
class FunctionTableMediaCalls : public MediaCalls {
public:
    explicit FunctionTableMediaCalls(const MediaFunctions& functions);

    // The one override answered without the table: it is true for any object of this class.
    bool readsMovies() override;
    std::optional<QString> mixIfNeeded(const QString& path, std::optional<qint64> byteLimit) override;
    std::unique_ptr<FrameSampler> openFrameSampler(const QString& path, int maxWidth) override;
    Expected<QSize, GIFMaker::GIFError> makeGif(const GIFMaker::Request& request) override;
    std::optional<std::int64_t> estimateGif(const QString& movie, double start, double duration, int fps, int maxWidth,
                                            const std::atomic<bool>* cancelled) override;
    double gifDuration(const QString& path) override;
    QImage posterFrame(const QString& path) override;
    std::unique_ptr<MovieClock> makeMovieClock(bool wantsSound) override;
    std::unique_ptr<MovieDecoder> openMovieDecoder(const QString& path) override;
    std::optional<MovieReader::Info> probeMovie(const QString& path) override;
    bool faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit) override;
    Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
    makeScreenRecorder(const Screen& screen, const QRectF& rect, const ScreenRecorder::Options& options,
                       const QString& outputURL, ScreenRecorder::Seams seams) override;
    qint64 streamNow() override;
    bool microphoneAvailable() override;
    std::shared_ptr<const SubjectSegmenter> standardSegmenter() override;
    void recognizeImage(const QImage& image, TextRecognizer::Completion completion) override;
    void recognizeFile(const QString& path, TextRecognizer::Completion completion) override;
    Expected<VideoExporter::Output, VideoExporter::ExportError> exportMovie(const VideoExporter::Request& request) override;

private:
    // Not owned. Being a reference, it cannot be pointed at another table later, which also leaves
    // objects of this class without assignment; const means the entries are called but never
    // replaced through it.
    const MediaFunctions& functions_;
};

} // namespace kivano
