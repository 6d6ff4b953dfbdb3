#pragma once

#include "platform/vision/SubjectSegmenter.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

namespace kivano::BackgroundRemover {

// What a removal found.
struct Outcome {
    enum class Kind {
        // `image` holds the subjects on transparency (RGBA8), cropped to them.
        image,
        // The analysis ran but found no subject.
        noSubject,
        // The file was unreadable, or the analysis or the composing failed.
        failed,
    };
    Kind kind = Kind::failed;
    QImage image;
};

using Completion = std::function<void(const Outcome&)>;

// Cuts the subjects out of the image file at `path` off the GUI thread with `segmenter`. Returns
// at once; `completion` runs exactly once, later, on the GUI thread. Removals may overlap.
void removeBackground(const QString& path, Completion completion, std::shared_ptr<const SubjectSegmenter> segmenter);

} // namespace kivano::BackgroundRemover
