#pragma once

#include <QImage>

namespace kivano {

// A soft shadow's blur: three box passes in each direction over an alpha mask, close to a
// Gaussian of the given sigma. Deterministic and without Qt's private blur.
struct AlphaBlur {
    // Blurs a Format_Alpha8 image in place; sigma in its pixels (nothing happens below 0.5).
    static void blur(QImage& alpha, double sigma);
};

} // namespace kivano
