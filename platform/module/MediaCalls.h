#pragma once

#include "platform/media/AudioMixdown.h"
#include "platform/media/FrameSampler.h"
#include "platform/media/GIFMaker.h"
#include "platform/media/GifEstimate.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MovieClock.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/MovieReader.h"
#include "platform/media/MovieRemux.h"
#include "platform/media/ScreenRecorder.h"
#include "platform/media/ScreenStream.h"
#include "platform/media/SoundCapture.h"
#include "platform/media/VideoExporter.h"
#include "platform/vision/SubjectSegmenter.h"
#include "platform/vision/TextRecognizer.h"

namespace kivano {

// The OCR, vision and media calls the rest of the program makes, each the call of the same name in
// platform/media or platform/vision. The program makes them through the media module
// (MediaModule::calls()), tests through the code linked into them (InProcessMediaCalls).
class MediaCalls {
public:
    // The calls of a program whose media module could not be loaded: each answers as its own
    // failure, saying that the module is missing where the call tells a reason.
    static std::unique_ptr<MediaCalls> unavailable();

    virtual ~MediaCalls() = default;

    // Whether movies can be read at all: not in a program whose media module could not be loaded,
    // where every read finds nothing, whatever the file holds.
    virtual bool readsMovies() = 0;

    virtual std::optional<QString> mixIfNeeded(const QString& path, std::optional<qint64> byteLimit) = 0;
    virtual std::unique_ptr<FrameSampler> openFrameSampler(const QString& path, int maxWidth) = 0;
    virtual Expected<QSize, GIFMaker::GIFError> makeGif(const GIFMaker::Request& request) = 0;
    virtual std::optional<std::int64_t> estimateGif(const QString& movie, double start, double duration, int fps,
                                                    int maxWidth, const std::atomic<bool>* cancelled) = 0;
    virtual double gifDuration(const QString& path) = 0;
    virtual QImage posterFrame(const QString& path) = 0;
    virtual std::unique_ptr<MovieClock> makeMovieClock(bool wantsSound) = 0;
    virtual std::unique_ptr<MovieDecoder> openMovieDecoder(const QString& path) = 0;
    virtual std::optional<MovieReader::Info> probeMovie(const QString& path) = 0;
    virtual bool faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit) = 0;
    virtual Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
    makeScreenRecorder(const Screen& screen, const QRectF& rect, const ScreenRecorder::Options& options,
                       const QString& outputURL, ScreenRecorder::Seams seams) = 0;
    virtual qint64 streamNow() = 0;
    virtual bool microphoneAvailable() = 0;
    virtual std::shared_ptr<const SubjectSegmenter> standardSegmenter() = 0;
    virtual void recognizeImage(const QImage& image, TextRecognizer::Completion completion) = 0;
    virtual void recognizeFile(const QString& path, TextRecognizer::Completion completion) = 0;
    virtual Expected<VideoExporter::Output, VideoExporter::ExportError>
    exportMovie(const VideoExporter::Request& request) = 0;
};

} // namespace kivano
