/*
 * Draws pictures whose subject is known exactly, runs GrabCutSegmenter::cutOut on them and
 * measures the result against the drawing. The result holds a status, an image cropped to the
 * subject, and an origin that places this crop in the source picture; comparisons with the source
 * or its mask need that origin. The second argument is a cancel flag, where true stops the work. A
 * new segmenter is made for each call, so the cases share no state through it.
 */
#include "platform/vision/GrabCutSegmenter.h"
#include "tests/support/SubjectFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdio>

namespace kivano {
namespace {

using test::Backdrop;

struct FixtureCase {
    const char* name;
    Backdrop backdrop;
    QSize size;
    bool withSubject; // without one, nothing is to be found
};

// With a subject: the cut-out's alpha against the drawn subject, and its crop against the
// subject's extent. Without: no subject, whatever the grain or texture of the backdrop.
TEST(BackgroundRemoverQuality, FindsTheSubjectOnEveryBackdropAndNothingOnABareOne)
{
    // Most backdrops come with and without a subject: always reporting a subject fails the bare
    // rows, and never reporting one fails the others.
    const FixtureCase cases[] = {
        {"flat", Backdrop::flat, {240, 160}, true},
        {"flat, bare", Backdrop::flat, {240, 160}, false},
        {"gradient", Backdrop::gradient, {240, 160}, true},
        {"gradient, bare", Backdrop::gradient, {240, 160}, false},
        {"texture", Backdrop::texture, {240, 160}, true},
        {"texture, bare", Backdrop::texture, {240, 160}, false},
        {"noise", Backdrop::noise, {240, 160}, true},
        {"noise, bare", Backdrop::noise, {240, 160}, false},
        // Grain over the whole picture: its seeds were lost in the grain.
        {"photo", Backdrop::photo, {240, 160}, true},
        {"photo, bare", Backdrop::photo, {240, 160}, false},
        {"photo 480x320", Backdrop::photo, {480, 320}, true},
        {"photo 480x320, bare", Backdrop::photo, {480, 320}, false},
        {"user interface", Backdrop::userInterface, {240, 160}, true},
        // Larger than the working copy: the mask is found small and fitted at full size.
        {"gradient 1200x800", Backdrop::gradient, {1200, 800}, true},
    };
    // Stays false, so each run goes through to its end.
    const std::atomic<bool> running{false};
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.withSubject) {
            const QImage bare = test::backdropOnly(c.backdrop, c.size);
            // On a bare backdrop the status is the whole result to check; there is no mask or crop
            // to compare.
            EXPECT_EQ(GrabCutSegmenter().cutOut(bare, running).status, SubjectSegmenter::Status::noSubject);
            continue;
        }
        const test::SubjectFixture fixture = test::subjectFixture(c.backdrop, c.size);
        const SubjectSegmenter::Result result = GrabCutSegmenter().cutOut(fixture.image, running);
        EXPECT_EQ(result.status, SubjectSegmenter::Status::subjects);
        // Skips to the next case instead of ending the test, so one bad backdrop does not hide the
        // figures of the rest. Without a subject there is no cut-out to measure.
        if (result.status != SubjectSegmenter::Status::subjects)
            continue;
        EXPECT_EQ(result.image.format(), QImage::Format_RGBA8888);
        const double iou = test::intersectionOverUnion(result.image, result.origin, fixture.mask);
        // Printed for passing cases too, so that a drop in quality shows in the log before it
        // reaches the 0.9 limit.
        std::printf("IoU %-18s %.3f\n", c.name, iou);
        EXPECT_GE(iou, 0.9);
        const QRect crop(result.origin, result.image.size());
        // The tolerance grows with the picture: 3 pixels at a width of 240, 6 at 480 and 15 at
        // 1200. The multiplication must come first, as 3 / 240 is 0 in whole numbers.
        const int slack = 3 * c.size.width() / 240;
        EXPECT_LE(std::abs(crop.left() - fixture.extent.left()), slack) << crop.left();
        EXPECT_LE(std::abs(crop.top() - fixture.extent.top()), slack) << crop.top();
        EXPECT_LE(std::abs(crop.right() - fixture.extent.right()), slack) << crop.right();
        EXPECT_LE(std::abs(crop.bottom() - fixture.extent.bottom()), slack) << crop.bottom();
    }
}

// An outlined disc on backdrops of every colour, the disc's own among them: the border's colours
// then tell nothing, the outline does. Within the working side, so the graph cut sees the
// picture as it is.
TEST(BackgroundRemoverQuality, CutsAnOutlinedDiscOutOfAnyBackdrop)
{
    const std::pair<const char*, test::DiscBackdrop> cases[] = {
        {"flat grey", test::DiscBackdrop::flatGrey},
        {"gradient", test::DiscBackdrop::gradient},
        {"plasma, grey noise", test::DiscBackdrop::plasmaWithGreyNoise},
        {"blurred plasma, Gaussian noise", test::DiscBackdrop::blurredPlasmaWithGaussianNoise},
    };
    for (const auto& [name, backdrop] : cases) {
        SCOPED_TRACE(name);
        // The disc's mask has the full 480 by 300 size while the cut-out is cropped, so the
        // comparison below also takes the origin.
        const test::SubjectFixture fixture = test::discFixture(backdrop, QSize(480, 300));
        const SubjectSegmenter::Result result = GrabCutSegmenter().cutOut(fixture.image, std::atomic<bool>{false});
        ASSERT_EQ(result.status, SubjectSegmenter::Status::subjects);
        const double iou = test::intersectionOverUnion(result.image, result.origin, fixture.mask);
        std::printf("IoU %-30s %.3f\n", name, iou);
        EXPECT_GE(iou, 0.9);
    }
}

TEST(BackgroundRemoverQuality, KeepsTheSourcePixelsWhereOpaque)
{
    const test::SubjectFixture fixture = test::subjectFixture(Backdrop::flat);
    const SubjectSegmenter::Result result = GrabCutSegmenter().cutOut(fixture.image, std::atomic<bool>{false});
    ASSERT_EQ(result.status, SubjectSegmenter::Status::subjects);
    const QImage cut = result.image;
    int opaque = 0;
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x) {
            const QColor c = cut.pixelColor(x, y);
            // Partly transparent pixels on the edge are left out; only fully opaque ones are held
            // to the source colour.
            if (c.alpha() != 255)
                continue;
            ++opaque;
            // QColor::rgb() reports an alpha of 255, so the comparison matches an opaque source
            // pixel in all four channels. Adding the origin turns crop coordinates into source
            // coordinates.
            ASSERT_EQ(c.rgb(), fixture.image.pixel(result.origin + QPoint(x, y))) << x << "," << y;
        }
    // Without this a cut-out with no opaque pixel at all would pass, as the loop would have
    // compared nothing. The count is about a tenth of a picture of 240 by 160.
    EXPECT_GT(opaque, 4000);
}

TEST(BackgroundRemoverQuality, KeepsEverySubjectOfComparableSize)
{
    // The right half is a mirror image, so the pair is symmetric about the middle. If the left
    // subject starts at x = 60, the right one ends at 479 - 60 = 419. A crop that keeps just one
    // of them misses one of the two edges by far.
    const test::SubjectFixture one = test::subjectFixture(Backdrop::flat);
    QImage two(480, 160, QImage::Format_RGB32);
    QPainter painter(&two);
    painter.drawImage(0, 0, one.image);
    painter.drawImage(240, 0, one.image.mirrored(true, false));
    // The painter must be finished before the image is handed on for reading.
    painter.end();
    const SubjectSegmenter::Result result = GrabCutSegmenter().cutOut(two, std::atomic<bool>{false});
    ASSERT_EQ(result.status, SubjectSegmenter::Status::subjects);
    const QRect crop(result.origin, result.image.size());
    EXPECT_NEAR(crop.left(), one.extent.left(), 3);
    EXPECT_NEAR(crop.right(), 479 - one.extent.left(), 3);
}

TEST(BackgroundRemoverSegmenter, FindsNoSubjectInBlankOrEvenImages)
{
    // One even picture is light and of normal size, the other is black and only 30 by 20, so
    // neither the shade nor a tiny size may produce a subject.
    QImage blank(240, 160, QImage::Format_RGB32);
    blank.fill(QColor(250, 250, 250));
    QImage black(30, 20, QImage::Format_RGB32);
    black.fill(Qt::black);
    for (const QImage& image : {blank, black})
        EXPECT_EQ(GrabCutSegmenter().cutOut(image, std::atomic<bool>{false}).status,
                  SubjectSegmenter::Status::noSubject);
}

TEST(BackgroundRemoverSegmenter, StopsWhenCancelledWithoutAnError)
{
    // The flag is set before the work starts. Cancelling gives the status failed with a null image
    // and no error text, so code that handles failed cannot count on having a message to show.
    const SubjectSegmenter::Result result =
        GrabCutSegmenter().cutOut(test::subjectFixture(Backdrop::flat).image, std::atomic<bool>{true});
    EXPECT_EQ(result.status, SubjectSegmenter::Status::failed);
    EXPECT_TRUE(result.image.isNull());
    EXPECT_TRUE(result.error.isEmpty());
}

TEST(BackgroundRemoverSegmenter, GivesTheSameCutOutEveryTime)
{
    // The picture is drawn once and used twice, so a difference can come only from the segmenter,
    // for instance from random starting values.
    const QImage image = test::subjectFixture(Backdrop::noise).image;
    const SubjectSegmenter::Result first = GrabCutSegmenter().cutOut(image, std::atomic<bool>{false});
    const SubjectSegmenter::Result second = GrabCutSegmenter().cutOut(image, std::atomic<bool>{false});
    // Two failed runs would also be equal to each other, so success is required before comparing.
    ASSERT_EQ(first.status, SubjectSegmenter::Status::subjects);
    EXPECT_EQ(first.origin, second.origin);
    EXPECT_EQ(first.image, second.image);
}

} // namespace
} // namespace kivano
