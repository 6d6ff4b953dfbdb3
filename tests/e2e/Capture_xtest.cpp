/*
 * Drives the capture service within the test process on an X display with two monitors side by
 * side, using xdotool for pointer and keys. The root window shows a known picture, so a stored
 * file can be compared pixel for pixel with a cut from it. A test requests a capture, drags if an
 * area is wanted, waits for the store to reach an item count and only then reads the file, its
 * record and the last selection. Pointer positions and picture cuts are in native pixels, while
 * stored selections are in points.
 */
#include "app/capture/CaptureService.h"
#include "app/capture/SelectionOverlay.h"
#include "app/capture/SelectionView.h"
#include "app/services/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/HUDPanel.h"
#include "app/services/Settings.h"
#include "app/services/Toast.h"
#include "core/capture/Displays.h"
#include "platform/screens/ScreenGrabber.h"
#include "support/PulseServer.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QImageReader>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;

namespace {

void xdo(const QStringList& arguments)
{
    // A fatal failure leaves only this helper: the test is marked as failed, but its body runs on.
    // The same holds for the other helpers here that use ASSERT.
    ASSERT_EQ(test::runTool(QStringList{"xdotool"} + arguments).exitCode, 0) << arguments.join(' ').toStdString();
}

// A private home, the two monitors with known pixels and the shared capture service.
class CaptureOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        // options() is virtual, so a derived fixture changes the display while keeping this
        // set-up.
        test::startXApplication(options());
        home = std::make_unique<test::TempHome>();
        ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    }

    virtual test::XSessionOptions options() const { return {.monitors = 2}; }
    static CaptureService& service() { return CaptureService::shared(); }
    static CaptureStore& store() { return CaptureStore::shared(); }

    QImage stored(int index) const
    {
        // Equality of two QImages includes their format, so the file is brought to RGB32 before it
        // is compared with the picture.
        const QString path = store().files().fileURL(store().items().at(index));
        return QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
    }

    bool waitForItems(int count) const
    {
        // Waits for exactly this count; a store that has gone past it does not satisfy the wait.
        return test::waitUntil([&] { return store().items().size() == count; }, 8000);
    }

    // Opens the area overlay with the pointer at a place and waits until it holds the input.
    void openOverlay(QPoint pointer)
    {
        xdo({"mousemove", QString::number(pointer.x()), QString::number(pointer.y())});
        service().capture(CaptureMode::area);
        // One window for each monitor. They must exist before the loop below can wait for their
        // exposure, and input sent earlier could miss them.
        ASSERT_TRUE(test::waitUntil([] { return SelectionOverlay::shared().windows().size() == 2; }));
        for (SelectionView* view : SelectionOverlay::shared().windows())
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }

    // Keys go down before the button and come up after it, so a modifier is still held when the
    // release settles the selection.
    void dragTo(QPoint from, QPoint to, const QStringList& heldKeys = {})
    {
        xdo({"mousemove", QString::number(from.x()), QString::number(from.y())});
        for (const QString& key : heldKeys)
            xdo({"keydown", key});
        xdo({"mousedown", "1"});
        // Going by way of the middle gives the drag more than one motion step: {300, 200} to {500,
        // 350} passes {400, 275}.
        const QPoint middle = (from + to) / 2;
        xdo({"mousemove", QString::number(middle.x()), QString::number(middle.y())});
        xdo({"mousemove", QString::number(to.x()), QString::number(to.y())});
        // Runs the event loop for a moment so that the last move can be handled before the
        // release.
        QTest::qWait(50);
        xdo({"mouseup", "1"});
        for (const QString& key : heldKeys)
            xdo({"keyup", key});
    }

    test::NoPulseServer noSound; // no sound server: the shutter stays silent
    QImage picture = test::twoMonitorPicture();
    std::unique_ptr<test::TempHome> home;
};

// The same at a device pixel ratio of 2: points and native pixels part ways.
class CaptureOnHighDensityX : public CaptureOnX {
protected:
    // 192 dpi is twice the usual 96, which gives the ratio of 2.
    test::XSessionOptions options() const override { return {.monitors = 2, .dpi = 192}; }
};

QImage grabbed(const QRect& native)
{
    // Reads the live screen, so overlays and toasts show up in the result, unlike in picture.
    return ScreenGrabber().grab(native).image;
}

} // namespace

TEST_F(CaptureOnX, FullScreenOfTheSecondMonitorIsThatMonitorPixelForPixel)
{
    // A toast on that very monitor must not show in the still.
    xdo({"mousemove", "2600", "500"});
    // The pointer has just been moved to x = 2600, inside the monitor that begins at 1920; the
    // toast and the still are both expected there.
    ActiveScreen::shared().noteActiveScreen();
    Toast::show(QStringLiteral("여기 토스트"), QStringLiteral("checkmark.circle.fill"), 20);
    const QRect right(1920, 0, 1920, 1080);
    // Visible is not enough: the grab must differ from the picture, which proves the toast is
    // painted. Otherwise the equality checked after the capture would pass without anything having
    // been hidden.
    ASSERT_TRUE(test::waitUntil([&] {
        return Toast::panel() && Toast::panel()->isVisible()
            && ScreenGrabber().grab(right).image != picture.copy(right);
    })) << "the toast shows on the second monitor";

    service().capture(CaptureMode::fullscreen);
    ASSERT_TRUE(waitForItems(1));
    const CaptureItem item = store().items().first();
    EXPECT_EQ(item.pixelWidth, 1920);
    EXPECT_EQ(item.pixelHeight, 1080);
    EXPECT_EQ(item.scale, 1);
    EXPECT_EQ(stored(0), picture.copy(1920, 0, 1920, 1080));
    EXPECT_TRUE(Toast::panel()->isVisible()) << "the toast comes back after the still";
}

TEST_F(CaptureOnX, DraggedAreaIsStoredExactlyAndThePreviousAreaRepeatsIt)
{
    openOverlay({300, 200});
    // a second request while the overlay is open does nothing
    service().capture(CaptureMode::area);
    service().capture(CaptureMode::fullscreen);
    EXPECT_EQ(SelectionOverlay::shared().windows().size(), 2);

    dragTo({300, 200}, {500, 350});
    ASSERT_TRUE(waitForItems(1));
    EXPECT_FALSE(SelectionOverlay::shared().isOpen());
    EXPECT_EQ(stored(0), picture.copy(300, 200, 200, 150));
    const auto left = Displays::displayNumber(QStringLiteral("LEFT"));
    // The selection is kept with y measured upwards from the bottom of the monitor: the lower edge
    // lies 350 down, so y is 1080 - 350 = 730.
    EXPECT_EQ(Settings::shared().lastSelection(), (StoredSelection{left, QRectF(300, 1080 - 350, 200, 150)}));

    QTest::qWait(1100); // a new second, a new name
    service().capture(CaptureMode::previousArea);
    ASSERT_TRUE(waitForItems(2));
    EXPECT_EQ(stored(1), picture.copy(300, 200, 200, 150));
}

TEST_F(CaptureOnX, ShiftMakesASquareOnTheSecondMonitor)
{
    openOverlay({2100, 100});
    // The drag is 60 wide and 200 high. Shift takes the longer side, so the square runs to 2300,
    // 300, beyond where the pointer stopped.
    dragTo({2100, 100}, {2160, 300}, {"shift"});
    ASSERT_TRUE(waitForItems(1));
    EXPECT_EQ(stored(0), picture.copy(2100, 100, 200, 200));
}

// The keyboard is grabbed by the window of the first monitor; the drag runs on the second.
TEST_F(CaptureOnX, ShiftPressedMidDragOnTheOtherMonitorSquaresWithoutAMove)
{
    openOverlay({300, 200});
    xdo({"mousemove", "2100", "100", "mousedown", "1"});
    xdo({"mousemove", "2130", "200", "mousemove", "2160", "300"});
    SelectionView* right = nullptr;
    for (SelectionView* view : SelectionOverlay::shared().windows())
        if (view->target().screen.nativeGeometry.contains(2100, 100))
            right = view;
    ASSERT_NE(right, nullptr);
    // Waiting for the height of 200 makes sure the last move has arrived while the width is still
    // 60. A width of 200 afterwards can then come only from the key, as the pointer no longer
    // moves.
    ASSERT_TRUE(test::waitUntil([&] { return right->selection() && right->selection()->height() == 200; }));
    xdo({"keydown", "shift"});
    EXPECT_TRUE(test::waitUntil([&] { return right->selection() && right->selection()->width() == 200; }));
    // The button comes up first; releasing Shift before it could undo the square.
    xdo({"mouseup", "1"});
    xdo({"keyup", "shift"});
    ASSERT_TRUE(waitForItems(1));
    EXPECT_EQ(stored(0), picture.copy(2100, 100, 200, 200));
}

TEST_F(CaptureOnX, EscapeStoresNothing)
{
    openOverlay({800, 600});
    xdo({"mousemove", "820", "620"});
    xdo({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([] { return !SelectionOverlay::shared().isOpen(); }));
    EXPECT_FALSE(service().isCapturing());
    // Leaves time for a late save to show itself before the store is found empty.
    QTest::qWait(200);
    EXPECT_TRUE(store().items().isEmpty());
    EXPECT_EQ(Settings::shared().lastSelection(), std::nullopt);
}

TEST_F(CaptureOnX, OverlayShowsTheFrozenStillAndDimsAroundTheDrag)
{
    openOverlay({300, 200});
    const QRect elsewhere(2500, 600, 100, 100); // the other monitor: no loupe, no hint
    EXPECT_TRUE(test::waitUntil([&] { return grabbed(elsewhere) == picture.copy(elsewhere); }));

    xdo({"mousedown", "1"});
    xdo({"mousemove", "400", "260"});
    xdo({"mousemove", "500", "350"});
    const QRect inside(310, 210, 100, 50);
    // The point 700, 700 is on the dragged monitor but outside the selection, so a change there
    // shows that the dimming has been painted.
    ASSERT_TRUE(test::waitUntil([&] { return grabbed(QRect(700, 700, 1, 1)) != picture.copy(700, 700, 1, 1); }));
    EXPECT_EQ(grabbed(inside), picture.copy(inside));
    const QRgb original = picture.pixel(700, 700);
    const QRgb dimmed = grabbed(QRect(700, 700, 1, 1)).pixel(0, 0);
    // Dimming keeps 60 percent of each channel: 200 becomes 120, and 118.5 to 121.5 passes to
    // allow for rounding.
    EXPECT_NEAR(qRed(dimmed), qRed(original) * 0.6, 1.5);
    EXPECT_NEAR(qGreen(dimmed), qGreen(original) * 0.6, 1.5);
    // Escape goes before the release, which would otherwise finish the drag and store an area.
    xdo({"key", "Escape"});
    xdo({"mouseup", "1"});
    ASSERT_TRUE(test::waitUntil([] { return !SelectionOverlay::shared().isOpen(); }));
    EXPECT_TRUE(store().items().isEmpty());
}

TEST_F(CaptureOnHighDensityX, AreaInPointsIsCutInNativePixels)
{
    openOverlay({400, 300});
    const SelectionView* left = SelectionOverlay::shared().windows().first();
    ASSERT_EQ(left->scale(), 2);
    dragTo({400, 300}, {600, 400});
    ASSERT_TRUE(waitForItems(1));
    EXPECT_EQ(stored(0), picture.copy(400, 300, 200, 100));
    const CaptureItem item = store().items().first();
    EXPECT_EQ(item.scale, 2);
    EXPECT_TRUE(item.fileName.endsWith(QStringLiteral("@2x.png"))) << item.fileName.toStdString();
    // 540 points high: the drag's top edge, 150 points down, is 390 points up from the bottom
    const auto number = Displays::displayNumber(QStringLiteral("LEFT"));
    // In points the drag spans 200 to 300 across and 150 to 200 down. The lower edge gives y = 540
    // - 200 = 340, and adding the height of 50 leads to the 390 above.
    EXPECT_EQ(Settings::shared().lastSelection(), (StoredSelection{number, QRectF(200, 540 - 200, 100, 50)}));

    QTest::qWait(1100);
    xdo({"mousemove", "2600", "300"});
    service().capture(CaptureMode::fullscreen);
    ASSERT_TRUE(waitForItems(2));
    // The ratio does not change the cut: the second monitor still yields its full 1920 x 1080
    // native pixels.
    EXPECT_EQ(stored(1), picture.copy(1920, 0, 1920, 1080));
    EXPECT_EQ(store().items().at(1).scale, 2);
}
