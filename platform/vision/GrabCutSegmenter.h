#pragma once

#include "platform/vision/SubjectSegmenter.h"

namespace kivano {

// Subjects found by a graph cut on a copy at most `kWorkingSide` pixels long, seeded from that
// copy smoothed: background from the colours of the border band and the regions reached from it
// without crossing an edge, foreground from colours unlike the border's, from saliency and from
// regions closed off by edges; the mask is then scaled up and its edge fitted to the full-size
// image.
class GrabCutSegmenter final : public SubjectSegmenter {
public:
    static constexpr int kWorkingSide = 800;
    static constexpr int kIterations = 5;

    Result cutOut(const QImage& image, const std::atomic<bool>& cancelled) const override;
};

} // namespace kivano
