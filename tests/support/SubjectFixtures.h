#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace kivano::test {

// Pictures with one textured subject whose exact mask is known, drawn from fixed seeds.
// `texture` is a woven cloth; `photo` is a grainy picture of a scene (sky over ground, soft
// blotches, fine detail), the grain over the subject too, as a camera leaves it.
enum class Backdrop { flat, gradient, noise, userInterface, texture, photo };

struct SubjectFixture {
    QImage image;
    // Grayscale8: 255 on the subject, 0 elsewhere.
    QImage mask;
    // The subject's bounding box.
    QRect extent;
};

// Everything scales with `size`; the layout is the one of a 240×160 picture.
SubjectFixture subjectFixture(Backdrop backdrop, QSize size = QSize(240, 160));
// The same backdrop with nothing on it.
QImage backdropOnly(Backdrop backdrop, QSize size = QSize(240, 160));

// A red disc of radius 280 with a dark outline 8 wide in the middle of a 1600×1000 picture, all
// scaled to `size`'s width: on flat grey, on a gradient, or on a plasma fractal (random corner
// colours, each rectangle's midpoints displaced by less the smaller it gets, every channel on its
// own) that is either left sharp under grey uniform noise or blurred (sigma 8, scaled too) under
// Gaussian colour noise.
enum class DiscBackdrop { flatGrey, gradient, plasmaWithGreyNoise, blurredPlasmaWithGaussianNoise };

SubjectFixture discFixture(DiscBackdrop backdrop, QSize size);

// Intersection over union of the cut-out's alpha (≥ 128, placed at `origin`) and the mask.
double intersectionOverUnion(const QImage& cutOut, QPoint origin, const QImage& mask);

} // namespace kivano::test
