#include "app/stack/PinController.h"
#include "app/stack/PinPanel.h"
#include "app/stack/PinView.h"
#include "app/store/CaptureStore.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/ImageFiles.h"
#include "support/Pointer.h"
#include "support/TempHome.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// A store with one capture, and a pin controller over the screen's usable area.
struct PinRig {
    PinRig()
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(home.dataHome() + "/Kivano", std::move(environment));
        controller = std::make_unique<PinController>(PinController::Environment{
            store.get(), [] { return QGuiApplication::primaryScreen()->availableGeometry(); },
            [this](const QUuid& id) { copied << id; }, [](const QUuid&) {}});
    }

    QUuid addShot(const QString& name, QSize size, int pixelsPerMetre = 2835)
    {
        const QString path = store->files().capturesDirectory() + "/" + name;
        writeFile(path, pngWithPixelsPerMetre(encoded(solidImage(size, QColor(200, 60, 40)), "png"), pixelsPerMetre));
        return store->intake().add(path, QStringLiteral("Terminal"))->id;
    }

    TempHome home;
    NotificationCenter center;
    std::unique_ptr<CaptureStore> store;
    std::unique_ptr<PinController> controller;
    QList<QUuid> copied;
};

PinPanel* openPin(PinRig& rig, const QUuid& id)
{
    rig.controller->pin(id);
    PinPanel* panel = rig.controller->panels().value(rig.controller->panels().size() - 1);
    EXPECT_TRUE(panel);
    if (panel)
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
    return panel;
}

void key(const char* keys)
{
    runServing({"xdotool", "key", keys});
}

} // namespace

TEST(PinOnX, ALargeDoubleDensityCapturePinsCentredAboveOnEveryDesktop)
{
    startXApplication({.width = 1440, .height = 900, .windowManager = true});
    PinRig rig;
    // 144 pixels an inch: a double-density capture, 1500 by 1000 points.
    const QUuid id = rig.addShot("big.png", {3000, 2000}, 5669);
    ASSERT_EQ(rig.store->item(id)->scale, 2);
    PinPanel* panel = openPin(rig, id);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->geometry(), QRect(315, 180, 810, 540)) << "fitted into 60 % of 1440 by 900, centred";

    X11Probe probe;
    const auto window = uint32_t(panel->winId());
    EXPECT_TRUE(waitUntil([&] { return probe.hasState(window, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(probe.hasState(window, "_NET_WM_STATE_SKIP_TASKBAR"));
    // Openbox keeps a sticky window as one on every desktop and drops the STICKY atom itself.
    EXPECT_EQ(probe.cardinal(window, "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    panel->grab().save(outputFolder("PinOnX") + "/pinned.png");

    // One wheel notch down over the pin: 90 % opacity, written for the compositor.
    const QPoint centre = panel->geometry().center();
    runServing({"xdotool", "mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "5"});
    auto opacity = [&] { return probe.cardinal(window, "_NET_WM_WINDOW_OPACITY").value_or(0xffffffffu) / 4294967295.0; };
    EXPECT_TRUE(waitUntil([&] { return std::abs(opacity() - 0.9) < 1e-6; })) << opacity();
    EXPECT_EQ(panel->findChild<QLabel*>("opacityLabel")->text(), "90%");

    // The pin has the keyboard: Ctrl+C copies, Ctrl+W closes.
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == window || panel->isActiveWindow(); }));
    key("ctrl+c");
    EXPECT_TRUE(waitUntil([&] { return rig.copied == QList<QUuid>{id}; }));
    QPointer<PinPanel> closing(panel);
    key("ctrl+w");
    EXPECT_TRUE(waitUntil([&] { return !closing; })) << "closed and gone";
    EXPECT_TRUE(rig.controller->panels().isEmpty());
}

TEST(PinOnX, PinsCascadeAndKeepTheirAspectWhenResized)
{
    startXApplication({.width = 1440, .height = 900, .windowManager = true});
    PinRig rig;
    const QUuid id = rig.addShot("small.png", {40, 20});
    PinPanel* first = openPin(rig, id);
    PinPanel* second = openPin(rig, id);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), QSize(60, 40)) << "both minimums";
    EXPECT_EQ(second->geometry().topLeft(), first->geometry().topLeft() + QPoint(24, 24));

    // Wheel with Ctrl zooms about the centre, keeping 60 : 40.
    const QPoint centre = second->geometry().center();
    runServing({"xdotool", "mousemove", QString::number(centre.x()), QString::number(centre.y()), "keydown", "ctrl",
                "click", "4", "click", "4", "keyup", "ctrl"});
    EXPECT_TRUE(waitUntil([&] { return second->width() >= 72; })) << second->width();
    EXPECT_NEAR(double(second->width()) / second->height(), 1.5, 0.05);
    EXPECT_NEAR(second->geometry().center().x(), centre.x(), 2);
}

// Qt writes WM_NORMAL_HINTS afresh when it maps a window and when it moves or resizes one; the
// pin's aspect must be in them after each, or a resize by the window manager snaps back.
TEST(PinOnX, TheAspectStaysInTheSizeHintsAfterShowingAndMoving)
{
    startXApplication({.width = 1440, .height = 900, .windowManager = true});
    PinRig rig;
    PinPanel* panel = openPin(rig, rig.addShot("shot.png", {400, 300}));
    ASSERT_TRUE(panel);
    X11Probe probe;
    const auto id = uint32_t(panel->winId());
    EXPECT_TRUE(waitUntil([&] { return probe.aspect(id) == QSize(400, 300); })) << "after showing";

    const QPoint moved = panel->pos() + QPoint(40, 30);
    panel->move(moved);
    ASSERT_TRUE(waitUntil([&] { return panel->pos() == moved; }));
    // The widget takes its new place at once; Qt rewrites the hints when the move reaches the
    // window, and the panel adds the aspect back on the move event that follows.
    EXPECT_TRUE(waitUntil([&] { return probe.aspect(id) == QSize(400, 300); })) << "after moving";

    panel->resize(panel->width() + 40, panel->height() + 30);
    ASSERT_TRUE(waitUntil([&] { return panel->width() == 440; }));
    EXPECT_TRUE(waitUntil([&] { return probe.aspect(id) == QSize(400, 300); })) << "after resizing";
}

// A drag moves the pin through the window manager; a click is no move, and leaves no move
// running for the first Esc to end.
TEST(PinOnX, ADragMovesThePinAndEscAfterAClickClosesIt)
{
    startXApplication({.width = 1440, .height = 900, .windowManager = true});
    PinRig rig;
    QPointer<PinPanel> panel = openPin(rig, rig.addShot("shot.png", {400, 300}));
    ASSERT_TRUE(panel);
    const QRect before = panel->geometry();
    ASSERT_TRUE(dragWithPointer(before.center(), before.center() + QPoint(120, 80)));
    // The window manager moves it from where the pointer was when the move began, past the
    // first few pixels of the drag.
    EXPECT_TRUE(waitUntil([&] { return panel->x() >= before.x() + 90 && panel->y() >= before.y() + 60; }))
        << "the drag moved it";

    const QPoint centre = panel->geometry().center();
    runServing({"xdotool", "mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    key("Escape");
    EXPECT_TRUE(waitUntil([&] { return !panel; }, 3000)) << "the first Esc closes the pin";
}

TEST(PinOnX, CapsLockLeavesCtrlWAlone)
{
    startXApplication({.width = 1440, .height = 900, .windowManager = true});
    PinRig rig;
    PinPanel* panel = openPin(rig, rig.addShot("shot.png", {400, 300}));
    ASSERT_TRUE(panel);
    X11Probe probe;
    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    key("Caps_Lock");
    key("ctrl+w");
    QTest::qWait(300);
    EXPECT_TRUE(panel->isVisible()) << "Ctrl+W with Caps Lock is not the pin's";
    key("Caps_Lock");
    QPointer<PinPanel> closing(panel);
    key("Escape");
    EXPECT_TRUE(waitUntil([&] { return !closing; }));
}

TEST(PinOnX, WithoutAWindowManagerThePinAsksForAboveAndStickyAndMovesByHand)
{
    startXApplication({.width = 1440, .height = 900});
    PinRig rig;
    PinPanel* panel = openPin(rig, rig.addShot("shot.png", {400, 300}));
    ASSERT_TRUE(panel);
    X11Probe probe;
    const auto window = uint32_t(panel->winId());
    EXPECT_TRUE(probe.hasState(window, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(probe.hasState(window, "_NET_WM_STATE_STICKY"));
    EXPECT_EQ(probe.cardinal(window, "_NET_WM_DESKTOP"), 0xFFFFFFFFu);

    const QPoint start = panel->geometry().center();
    const QPoint before = panel->pos();
    ASSERT_TRUE(dragWithPointer(start, start + QPoint(100, 50)));
    // The drag ends 5 right and 2 down of its target.
    EXPECT_TRUE(waitUntil([&] { return panel->pos() == before + QPoint(105, 52); })) << panel->pos().x();
}
