/*
 * Checks, without starting a recording, the pixel size chosen for an area and scale, and the
 * Korean text an error shows.
 */
#include "platform/media/ScreenRecorder.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(ScreenRecorder, OutputSizeIsCappedEvenAndAtLeastSixteen)
{
    // Points times scale give pixels; a product above 4096 × 2304 shrinks in proportion, so 5120 ×
    // 2880 is scaled by 0.8. Sides then round down to even (960.75 gives 960), and each is raised
    // to 16 on its own.
    const struct {
        QSizeF points;
        double scale;
        QSize pixels;
    } cases[] = {
        {{4000, 3000}, 2, {3546, 2660}}, // 3547.2 × 2660.4 after the cap
        {{9, 9}, 1, {16, 16}},
        {{1512, 982}, 2, {3024, 1964}},
        {{2560, 1440}, 2, {4096, 2304}},
        {{1920, 1080}, 2, {3840, 2160}}, // 8,294,400 stays
        {{7, 30}, 1, {16, 30}},
        {{9, 9}, 2, {18, 18}},
        {{801, 601}, 1, {800, 600}},
        {{640.5, 480}, 1.5, {960, 720}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenRecorder::outputSize(c.points, c.scale), c.pixels) << c.points.width() << "x" << c.points.height();
}

TEST(ScreenRecorder, ErrorsDescribeThemselves)
{
    const ScreenRecorder::RecorderError writer{ScreenRecorder::RecorderError::Kind::writer, "disk full"};
    EXPECT_EQ(writer.description(), QString::fromUtf8("파일을 만들지 못했습니다: disk full"));
    // With an empty detail the sentence stands alone, with no trailing colon.
    const ScreenRecorder::RecorderError display{ScreenRecorder::RecorderError::Kind::displayNotFound, {}};
    EXPECT_EQ(display.description(), QString::fromUtf8("녹화할 화면을 찾지 못했습니다"));
}
