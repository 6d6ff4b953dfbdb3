#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

namespace kivano {

// Reads the text of an image off the GUI thread: its lines in reading order joined by line
// feeds. At most two recognitions run at once, each on an engine of its own that is kept for
// the next one. Every completion runs once, on the GUI thread.
class TextRecognizer {
public:
    struct Result {
        // Empty when nothing was recognised or the image could not be read.
        QString text;
        // False when the language data are missing: no text could have been found at all.
        bool engineAvailable = true;
    };
    using Completion = std::function<void(const Result&)>;

    static void recognize(const QImage& image, Completion completion);
    // The first image of a file, upright.
    static void recognize(const QString& path, Completion completion);
    // On the calling thread.
    static Result recognizeSync(const QImage& image);
    static Result recognizeFileSync(const QString& path);
};

} // namespace kivano
