#include "app/history/HistoryWindowController.h"

#include "support/Pointer.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

TEST(HistoryWindowX, ShowComesUpActiveOnThePointersScreenAndStaysPutWhileShown)
{
    startXApplication({.monitors = 2, .windowManager = true});
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    X11Probe probe;
    const QRect right(1920, 0, 1920, 1080);
    HistoryWindowController history;
    QWidget* window = history.window();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Kivano 기록"));

    movePointer({2500, 500});
    history.show();
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == uint32_t(window->winId()); }));
    ASSERT_TRUE(waitUntil([&] { return right.contains(window->frameGeometry()); }))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();

    movePointer({300, 300}); // shown windows are not moved
    history.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(right.contains(window->frameGeometry()));

    window->hide();
    history.show();
    EXPECT_TRUE(waitUntil([&] { return QRect(0, 0, 1920, 1080).contains(window->frameGeometry()); }));
}
