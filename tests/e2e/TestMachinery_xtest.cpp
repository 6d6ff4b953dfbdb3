#include "support/XSession.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace kivano::test;

TEST(TestMachinery, TwoMonitorsAndWindowManager)
{
    startXApplication({.monitors = 2, .windowManager = true, .dbus = true});
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    QList<QRect> geometries;
    for (QScreen* screen : QGuiApplication::screens())
        geometries.append(screen->geometry());
    std::sort(geometries.begin(), geometries.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    EXPECT_EQ(geometries[0], QRect(0, 0, 1920, 1080));
    EXPECT_EQ(geometries[1], QRect(1920, 0, 1920, 1080));
    EXPECT_FALSE(xSession().dbusAddress().isEmpty());
    EXPECT_EQ(runTool({"xdotool", "getmouselocation"}).exitCode, 0);
}
