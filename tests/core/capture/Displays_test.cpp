/*
 * Tests display numbers, which are hashes of the name, and the shared order of monitors. Both take
 * plain values, so no screen is needed.
 */
#include "core/capture/Displays.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(Displays, NumberIsFnv1aOfTheUtf8Name)
{
    EXPECT_EQ(Displays::displayNumber(QString()), 0x811c9dc5u);
    EXPECT_EQ(Displays::displayNumber(QStringLiteral("a")), 0xe40c292cu);
    EXPECT_EQ(Displays::displayNumber(QStringLiteral("foobar")), 0xbf9cf968u);
    EXPECT_NE(Displays::displayNumber(QStringLiteral("HDMI-1")), Displays::displayNumber(QStringLiteral("HDMI-2")));
    // The same name from a literal and from its UTF-8 bytes must give one number.
    EXPECT_EQ(Displays::displayNumber(QStringLiteral("모니터")),
              Displays::displayNumber(QString::fromUtf8("\xeb\xaa\xa8\xeb\x8b\x88\xed\x84\xb0")));
}

TEST(Displays, SharedOrderPutsThePrimaryFirstThenXThenYThenName)
{
    // P leads despite the largest x. D is above A and B, which share a position and go by name; C
    // has y 0 but a larger x, so it comes last.
    const QList<MonitorInfo> monitors = {
        {"C", QRect(1920, 0, 1920, 1080), false},
        {"B", QRect(0, 1080, 1920, 1080), false},
        {"A", QRect(0, 1080, 1920, 1080), false},
        {"P", QRect(3840, 0, 1920, 1080), true},
        {"D", QRect(0, 0, 1920, 1080), false},
    };
    QStringList names;
    for (const MonitorInfo& m : Displays::inSharedOrder(monitors))
        names << m.name;
    EXPECT_EQ(names, (QStringList{"P", "D", "A", "B", "C"}));
}
