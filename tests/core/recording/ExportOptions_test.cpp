/*
 * Checks the arithmetic that turns a recording's pixel size and screen scale into export sizes for
 * video and GIF, and the names the options are stored under. Sizes are worked out from plain
 * numbers, so each table row is a complete example.
 */
#include "core/recording/ExportOptions.h"

#include <gtest/gtest.h>

using namespace kivano;
using Size = ExportOptions::VideoSize;

TEST(ExportOptions, VideoPixelSizeWorkedValues)
{
    // oneX divides by the scale and rounds down to even: 1001x601 at 2 is 500.5x300.5, giving
    // 500x300. hd720 fits the picture into 1280x720, turned for portrait, and never enlarges:
    // 2880x1800 shrinks by 0.4 to 1152x720. A side does not fall below 16, as 3000x40 shows.
    const struct {
        Size size;
        QSizeF source;
        qint64 scale;
        QSizeF expected;
    } cases[] = {
        {Size::oneX, {2880, 1800}, 2, {1440, 900}},
        {Size::hd720, {2880, 1800}, 2, {1152, 720}},
        {Size::hd720, {1920, 1080}, 1, {1280, 720}},
        {Size::hd720, {1080, 1920}, 1, {720, 1280}},
        {Size::hd720, {1000, 1000}, 1, {720, 720}},
        {Size::hd720, {1280, 720}, 1, {1280, 720}},
        {Size::hd720, {1279, 719}, 1, {1279, 719}},
        {Size::oneX, {1001, 601}, 2, {500, 300}},
        {Size::oneX, {33, 33}, 2, {16, 16}},
        {Size::hd720, {3000, 40}, 1, {1280, 16}},
        {Size::oneX, {1920, 1080}, 1, {1920, 1080}},
        {Size::oneX, {1921, 1081}, 0, {1921, 1081}}, // factor 1: not rounded to even
        {Size::oneX, {1920, 1080}, 2, {960, 540}},
        {Size::original, {1921, 1081}, 2, {1921, 1081}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportOptions::videoPixelSize(c.size, c.source, c.scale), c.expected)
            << ExportOptions::name(c.size).toStdString() << " " << c.source.width() << "x" << c.source.height();
}

TEST(ExportOptions, GifWidthCountsInPointsExceptForTheOriginalWidth)
{
    // The source width is first divided by the scale, then capped by the chosen width: 1600 at 2
    // is 800, below 1280. A choice of zero or less keeps the source's pixels, a scale of 0 counts
    // as 1, and 20 at 2 is raised from 10 to 16.
    const struct {
        int gifWidth;
        int sourceWidth;
        qint64 scale;
        int expected;
    } cases[] = {
        {1280, 2880, 2, 1280}, {0, 2880, 2, 2880}, {480, 20, 2, 16}, {1280, 1600, 2, 800},
        {640, 1920, 1, 640},   {-5, 300, 2, 300},  {1280, 1000, 0, 1000}, {800, 34, 2, 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportOptions::gifMaxWidth(c.gifWidth, c.sourceWidth, c.scale), c.expected)
            << c.gifWidth << " of " << c.sourceWidth << "@" << c.scale;
}

TEST(ExportOptions, NamesRoundTripAndOthersAreRefused)
{
    for (auto format : ExportOptions::allFormats)
        EXPECT_EQ(ExportOptions::formatNamed(ExportOptions::name(format)), format);
    for (auto size : ExportOptions::allVideoSizes)
        EXPECT_EQ(ExportOptions::videoSizeNamed(ExportOptions::name(size)), size);
    // Names match by case, so near misses give no value.
    EXPECT_FALSE(ExportOptions::formatNamed(QStringLiteral("MP4")));
    EXPECT_FALSE(ExportOptions::videoSizeNamed(QStringLiteral("onex")));
}
