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

#include <cstddef>

namespace kivano {

// The entry points of the OCR, vision and media code, which is built as a module of its own and
// loaded on first use: the libraries it needs (FFmpeg, OpenCV, Tesseract, Qt Multimedia) are then
// no part of the program's start. Objects the module makes are reached through their virtual
// functions.
struct MediaFunctions {
    // The build that made the module: the program takes only a module of its own build.
    const char* build;
    std::size_t size;

    decltype(&AudioMixdown::mixIfNeeded) mixIfNeeded;
    decltype(&FrameSampler::open) openFrameSampler;
    decltype(&GIFMaker::make) makeGif;
    decltype(&GifEstimate::bytes) estimateGif;
    decltype(&MediaInfo::gifDuration) gifDuration;
    decltype(&MediaInfo::posterFrame) posterFrame;
    decltype(&MovieClock::make) makeMovieClock;
    decltype(&MovieDecoder::open) openMovieDecoder;
    decltype(&MovieReader::probe) probeMovie;
    decltype(&MovieRemux::faststart) faststart;
    decltype(&ScreenRecorder::make) makeScreenRecorder;
    decltype(&ScreenStream::now) streamNow;
    decltype(&SoundCapture::microphoneAvailable) microphoneAvailable;
    decltype(&SubjectSegmenter::standard) standardSegmenter;
    void (*recognizeImage)(const QImage& image, TextRecognizer::Completion completion);
    void (*recognizeFile)(const QString& path, TextRecognizer::Completion completion);
    decltype(&VideoExporter::exportMovie) exportMovie;
};

} // namespace kivano

// The one function the module exports, by this name.
extern "C" const kivano::MediaFunctions* kivano_media_functions();
