#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/capture/ScrollCapture.h"
#include "app/capture/SelectionOverlay.h"
#include "app/capture/SelectionView.h"
#include "app/capture/SelfTimer.h"
#include "app/recording/RecordingController.h"
#include "app/services/ActiveScreen.h"
#include "app/services/Settings.h"
#include "app/store/CaptureStore.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/screens/FrozenScreen.h"
#include "platform/screens/ScreenGrabber.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;

namespace {

// The test picture with its colours turned, so every pixel differs from the original.
QImage inverted(QImage image)
{
    image.invertPixels();
    return image;
}

QImage onScreen(const QRect& native = QRect(0, 0, 3840, 1080))
{
    return ScreenGrabber().grab(native).image;
}

// Two monitors showing the test picture, and the overlay closed after each test.
class FrozenOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::startXApplication({.monitors = 2});
        home = std::make_unique<test::TempHome>();
        ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
        ASSERT_TRUE(test::waitUntil([&] { return onScreen() == picture; }));
    }

    void TearDown() override
    {
        SelectionOverlay::shared().finish(SelectionOutcome::cancelled());
        SelectionOverlay::shared().thaw();
        QCoreApplication::processEvents();
    }

    // Copies of both monitors as they show now.
    static ScreenSnapshotter::FrozenScreens freezeNow()
    {
        ScreenSnapshotter::FrozenScreens copies;
        for (const Screen& screen : Screens::list())
            copies.insert(screen.displayNumber, FrozenScreen::take(screen.nativeGeometry));
        FrozenScreen::settle();
        return copies;
    }

    // The screen no longer shows the picture the copies hold.
    void changePicture(const QImage& next) const
    {
        ASSERT_TRUE(test::setRootPicture(test::xSession().display(), next));
    }

    QImage picture = test::twoMonitorPicture();
    std::unique_ptr<test::TempHome> home;
};

} // namespace

// The frozen copies show from the moment the windows map, and stay until the stills come: Qt
// paints nothing over them meanwhile. Thawed, the screen shows what it shows now.
TEST_F(FrozenOverlay, ShowsTheCopiesUntilThawedEvenAfterTheScreenChanged)
{
    const ScreenSnapshotter::FrozenScreens copies = freezeNow();
    changePicture(inverted(picture));
    SelectionOverlay::shared().freeze(Screens::list(), copies);
    QTest::qWait(300);
    EXPECT_EQ(onScreen(), picture);

    SelectionOverlay::shared().thaw();
    EXPECT_TRUE(test::waitUntil([&] { return onScreen() == inverted(picture); }));
}

// Kept pixmaps take each new copy: a second freeze shows the screen of its own moment.
TEST_F(FrozenOverlay, ASecondFreezeShowsItsOwnMoment)
{
    SelectionOverlay::shared().freeze(Screens::list(), freezeNow());
    SelectionOverlay::shared().thaw();
    changePicture(inverted(picture));
    ASSERT_TRUE(test::waitUntil([&] { return onScreen() == inverted(picture); }));

    const ScreenSnapshotter::FrozenScreens copies = freezeNow();
    changePicture(picture);
    SelectionOverlay::shared().freeze(Screens::list(), copies);
    QTest::qWait(300);
    EXPECT_EQ(onScreen(), inverted(picture));
}

// The stills are cut from the copies, not from the screen of a moment later: what the overlay
// shows is what the selection cuts.
TEST_F(FrozenOverlay, StillsComeFromTheCopiesShown)
{
    QList<ScreenSnapshotter::Display> displays;
    for (const Screen& screen : Screens::list())
        displays.append(ScreenSnapshotter::Display::of(screen));
    bool frozen = false;
    std::optional<ScreenSnapshotter::Result> result;
    ScreenSnapshotter::capture(
        displays, {}, [&](const ScreenSnapshotter::Result& r) { result = r; },
        [&](const ScreenSnapshotter::FrozenScreens& copies) {
            frozen = copies.size() == 2;
            FrozenScreen::settle();
            changePicture(inverted(picture));
        });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error.toStdString();
    EXPECT_TRUE(frozen);
    for (const Screen& screen : Screens::list())
        EXPECT_EQ(result->images.value(screen.displayNumber), picture.copy(screen.nativeGeometry))
            << screen.name.toStdString();
}

// A selection opened over the frozen windows paints its stills there; closed, the windows go.
TEST_F(FrozenOverlay, TheSelectionPaintsItsStillsInTheFrozenWindowsAndTakesThemAway)
{
    SelectionOverlay::shared().freeze(Screens::list(), freezeNow());
    changePicture(inverted(picture));
    // Stills unlike the copies, to tell the views' paint from the frozen background.
    const QImage stills = picture.mirrored(true, false);
    QList<SelectionOverlay::Target> targets;
    for (const Screen& screen : Screens::list())
        targets.append({screen, stills.copy(screen.nativeGeometry)});
    std::optional<SelectionOutcome> outcome;
    SelectionOverlay::shared().begin(targets, false, false, {}, [&](const SelectionOutcome& o) { outcome = o; });
    ASSERT_EQ(SelectionOverlay::shared().windows().size(), 2);
    const QRect elsewhere(2500, 600, 100, 100); // the monitor without the hint
    EXPECT_TRUE(test::waitUntil([&] { return onScreen(elsewhere) == stills.copy(elsewhere); }));

    SelectionOverlay::shared().finish(SelectionOutcome::cancelled());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(test::waitUntil([&] { return onScreen() == inverted(picture); }));
}

// When the stills cannot be read after the screens froze, the frozen windows go and the user is
// told, instead of a frozen screen that nothing ends.
TEST_F(FrozenOverlay, AFailedReadAfterTheFreezeThawsTheScreen)
{
    QStringList toasts;
    bool froze = false;
    CaptureService::Environment environment;
    environment.takeStills = [&froze](const QList<ScreenSnapshotter::Display>& displays, const QSet<quint32>& keeping,
                                      ScreenSnapshotter::Completion done, ScreenSnapshotter::Frozen frozen) {
        ScreenSnapshotter::capture(
            displays, keeping, [done](const ScreenSnapshotter::Result&) { done({{}, QStringLiteral("broken")}); },
            [&froze, frozen](const ScreenSnapshotter::FrozenScreens& copies) {
                frozen(copies);
                froze = true;
            });
    };
    environment.toast = [&](const QString& text, const QString&, double) { toasts.append(text); };
    environment.desktopShowsIcons = [] { return false; };
    InProcessMediaCalls media;
    CaptureService service({CaptureStore::shared(), Settings::shared(), SelectionOverlay::shared(),
                            DesktopCover::shared(), RecordingController::shared(), ActiveScreen::shared(),
                            SelfTimer::shared(), ScrollCapture::shared(), media},
                           environment);
    service.capture(CaptureMode::recording);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_TRUE(froze);
    changePicture(inverted(picture));
    EXPECT_TRUE(test::waitUntil([&] { return onScreen() == inverted(picture); }));
    EXPECT_FALSE(SelectionOverlay::shared().isOpen());
    EXPECT_FALSE(service.isBusy());
}
