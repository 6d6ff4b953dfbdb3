#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <atomic>
#include <memory>

namespace kivano {

// Finds the foreground subjects of an image and cuts them out onto transparency.
class SubjectSegmenter {
public:
    enum class Status { subjects, noSubject, failed };

    struct Result {
        Status status = Status::failed;
        // With `subjects`: straight RGBA8 holding only the subjects, cropped to them.
        QImage image;
        // Where the cut-out's top-left pixel sits in the source image.
        QPoint origin;
        // Why the analysis failed; empty when it did not fail or was cancelled.
        QString error;
    };

    virtual ~SubjectSegmenter() = default;

    // Blocks the calling thread. `image` is upright. When `cancelled` turns true the work stops
    // at its next step and the result is `failed` without an error.
    virtual Result cutOut(const QImage& image, const std::atomic<bool>& cancelled) const = 0;

    // The classical segmenter: colour seeds from the border, saliency seeds, graph cut on a small
    // copy, edge refined at full size. One file always gives the same cut-out.
    static std::shared_ptr<const SubjectSegmenter> standard();
};

} // namespace kivano
