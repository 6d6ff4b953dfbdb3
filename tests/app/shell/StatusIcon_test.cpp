#include "app/shell/StatusIcon.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(StatusIcon, UpdateDotIsCutIntoTheUpperRightCorner)
{
    QImage base(40, 40, QImage::Format_ARGB32_Premultiplied);
    base.fill(QColor(0, 0, 0, 255));
    const QImage dotted = StatusIcon::withUpdateDot(base);
    ASSERT_EQ(dotted.size(), base.size());
    // d = round(40 × 0.35) = 14: the dot spans x 26..40, y 0..14.
    EXPECT_EQ(qAlpha(dotted.pixel(33, 7)), 255);
    // The transparent ring just outside the dot, on its left and below it.
    EXPECT_EQ(qAlpha(dotted.pixel(25, 7)), 0);
    EXPECT_EQ(qAlpha(dotted.pixel(33, 14)), 0);
    // The rest of the image is untouched.
    EXPECT_EQ(qAlpha(dotted.pixel(5, 35)), 255);
    EXPECT_EQ(qAlpha(dotted.pixel(22, 7)), 255);
}

TEST(StatusIcon, ImagesByState)
{
    const QColor tint(10, 20, 30);
    const QImage idle = StatusIcon::image(StatusIcon::State::idle, 32, tint);
    const QImage waiting = StatusIcon::image(StatusIcon::State::updateWaiting, 32, tint);
    const QImage recording = StatusIcon::image(StatusIcon::State::recording, 32, tint);
    ASSERT_EQ(idle.size(), QSize(32, 32));
    ASSERT_EQ(waiting.size(), QSize(32, 32));
    // The stack symbol takes the tint; the update dot changes the corner only.
    EXPECT_EQ(QColor(idle.pixel(16, 4)).rgb(), tint.rgb());
    EXPECT_NE(idle, waiting);
    EXPECT_EQ(idle.copy(0, 16, 16, 16), waiting.copy(0, 16, 16, 16));
    // Recording: red whatever the tint.
    const QColor edge = recording.pixelColor(4, 16);
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.green(), 100);
    EXPECT_EQ(recording.pixelColor(16, 16), QColor(Qt::white));
}

TEST(StatusIcon, ToolTips)
{
    EXPECT_EQ(StatusIcon::toolTip(StatusIcon::State::idle), QString("Kivano"));
    EXPECT_EQ(StatusIcon::toolTip(StatusIcon::State::updateWaiting), QString::fromUtf8("Kivano (업데이트 있음)"));
    EXPECT_EQ(StatusIcon::toolTip(StatusIcon::State::recording), QString::fromUtf8("Kivano 녹화 중"));
}
