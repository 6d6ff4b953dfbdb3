#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace kivano::test {

// A movie made for a test with the program's own writer: H.264 frames shown from given times,
// and tone tracks.
struct MovieSpec {
    struct Frame {
        double time = 0; // seconds
        QImage image;
        bool keyFrame = false; // forced; the encoder adds its own every 2 × fps frames
    };
    struct Tone {
        int channels = 2;
        double hz = 440;
        double from = 0; // seconds of silence before it starts
        std::optional<double> to; // seconds where the track ends; the movie's end when none
    };
    QSize size{64, 48};
    int fps = 30; // the encoder's rate: a key frame every 2 × fps frames
    QList<Frame> frames;
    double end = 1; // seconds
    QList<Tone> tones;
};

// False (with a test failure) when the writer refused.
bool writeMovie(const QString& path, const MovieSpec& spec);

// A movie as the recorder leaves it: fragmented, one second of 320 × 240 at 10 frames per
// second, a colour a frame, with the given number of sound tracks (tones). False (with a test
// failure) when the writer refused.
bool writeRecording(const QString& path, int soundTracks);

// A frame filled with one colour.
QImage solidFrame(QSize size, const QColor& color);
// `count` frames from `start`, one every `step` seconds, each a different colour of a cycle.
QList<MovieSpec::Frame> colourRun(QSize size, int count, double start, double step);
// The distance of two colours: the largest difference of one channel.
int colourDistance(QRgb a, QRgb b);

} // namespace kivano::test
