/*
 * Gathers the entry points of the media code into one table of function pointers, headed by the
 * build identifier and the table's size.
 */
#include "platform/media/MediaFunctionTable.h"

#include "platform/module/ModuleFiles.h"

namespace kivano {

MediaFunctions mediaFunctionTable()
{
    using Completion = TextRecognizer::Completion;
    // Entries are matched to the fields by position, so their order must follow the declaration of
    // MediaFunctions. The two lambdas pick the image and the path overload of recognize.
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

} // namespace kivano
