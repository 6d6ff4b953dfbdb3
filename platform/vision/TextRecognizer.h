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
    // Whether any text could have been found at all.
    enum class Engine {
        ready,
        // The language data are missing.
        noLanguageData,
        // The recognition code itself could not be loaded.
        unavailable,
    };
    struct Result {
        // Empty when nothing was recognised or the image could not be read.
        QString text;
        Engine engine = Engine::ready;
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
