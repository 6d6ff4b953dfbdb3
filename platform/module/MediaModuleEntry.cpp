// The media module's one exported function (every other symbol stays inside the module).
#include "platform/media/FFmpegLog.h"
#include "platform/module/MediaFunctions.h"
#include "platform/module/ModuleFiles.h"

namespace kivano {

namespace {

MediaFunctions table()
{
    using Completion = TextRecognizer::Completion;
    return {
        ModuleFiles::kBuild,
        sizeof(MediaFunctions),
        &AudioMixdown::mixIfNeeded,
        &FrameSampler::open,
        &GIFMaker::make,
        &GifEstimate::bytes,
        &MediaInfo::gifDuration,
        &MediaInfo::posterFrame,
        &MovieClock::make,
        &MovieDecoder::open,
        &MovieReader::probe,
        &MovieRemux::faststart,
        &ScreenRecorder::make,
        &ScreenStream::now,
        &SoundCapture::microphoneAvailable,
        &SubjectSegmenter::standard,
        [](const QImage& image, Completion completion) { TextRecognizer::recognize(image, std::move(completion)); },
        [](const QString& path, Completion completion) { TextRecognizer::recognize(path, std::move(completion)); },
        &VideoExporter::exportMovie,
    };
}

} // namespace

} // namespace kivano

extern "C" __attribute__((visibility("default"))) const kivano::MediaFunctions* kivano_media_functions()
{
    static const kivano::MediaFunctions functions = [] {
        kivano::FFmpegLog::install();
        return kivano::table();
    }();
    return &functions;
}
