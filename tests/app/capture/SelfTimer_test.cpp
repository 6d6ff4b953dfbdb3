/*
 * Runs the self timer from countdown to stored still and checks what it shows, requests and cleans
 * up. The fixture's takeStill hook records the request and parks its completion, so a test can
 * look at the state while the still is outstanding and then answer with an image or an error.
 * Settings live in a temporary home, and saves and toasts only go into lists. The usual order is
 * to set the seconds, start, wait out the countdown, answer and inspect. Countdowns run in real
 * time, so the tests use short ones.
 */
#include "app/capture/DesktopCover.h"
#include "app/capture/SelfTimer.h"
#include "app/capture/WallpaperProvider.h"
#include "app/services/Settings.h"
#include "app/widgets/HUDPanel.h"
#include "app/widgets/RegionBorderWindow.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/FakeKeyGrabber.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;

namespace {

struct Shot {
    QRectF rect;
    bool showsCursor = false;
    QSet<quint32> keeping;
    // Counted inside the takeStill hook, because the request is gone again once the still has been
    // answered.
    int coverRequests = 0; // open cover requests while the still was taken
};

struct Saved {
    QImage image;
    double scale = 0;
    std::optional<QString> sourceApp;
};

const Hotkey kEscape(53, {});

// A self timer over private settings and cover, with the still, the store and the toasts in
// the test's hand.
class SelfTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(QStringLiteral("test.selftimer"), home.configHome());
        settings = std::make_unique<Settings>(*defaults, QStringLiteral("ai.tamberlin.kivano"), center);
        cover = std::make_unique<DesktopCover>(wallpapers);
        auto keys = std::make_unique<test::FakeKeyGrabber>();
        grabber = keys.get();
        hotKeys = std::make_unique<HotKeyCenter>(std::move(keys));
        SelfTimer::Environment environment;
        environment.takeStill = [this](const Screen&, const QRectF& rect, bool showsCursor,
                                       const QSet<quint32>& keeping, RegionCapturer::Completion done) {
            // The cover is asked at this very moment, as a check after the answer would come too
            // late.
            shots.append({rect, showsCursor, keeping, cover->requests().temporaryCount()});
            // Holding the completion keeps the timer in its busy state until answer() is called.
            pending = std::move(done);
        };
        environment.save = [this](const QImage& image, double scale, const std::optional<QString>& sourceApp) {
            saved.append({image, scale, sourceApp});
        };
        environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
            toasts.append(QStringLiteral("%1|%2|%3").arg(text, symbol).arg(seconds));
        };
        // The desktop is said to have icons, so there is something to cover.
        environment.desktopShowsIcons = [] { return true; };
        timer = std::make_unique<SelfTimer>(SelfTimer::Services{*settings, *cover, *hotKeys}, environment);
        screen = Screens::list().first();
    }

    // A test may end in mid-countdown; the timer must not reach the hooks while the fixture is
    // being taken down.
    void TearDown() override { timer->cancel(); }

    void start() { timer->start(screen, region, QStringLiteral("Browser")); }

    // The numbers the panel shows until the still is asked for.
    QStringList countdown()
    {
        // Each text is noted once however often it is polled. On the empty list the index is -1,
        // for which value() gives an empty string, so the first number is taken too.
        QStringList shown;
        test::waitUntil(
            [&] {
                if (timer->countLabel() && shown.value(shown.size() - 1) != timer->countLabel()->text())
                    shown.append(timer->countLabel()->text());
                // A shot left from an earlier run would end the wait at once, so callers clear
                // shots before starting again. The timeout of 40 seconds leaves room for the
                // longest countdown of 30.
                return !shots.isEmpty();
            },
            40000);
        return shown;
    }

    void answer(const ScreenGrabber::Grab& grab)
    {
        // Emptied before the call, so one request cannot be answered twice.
        auto done = std::exchange(pending, nullptr);
        done(grab);
    }

    // The order matters: settings is built from defaults and center, and timer from settings,
    // cover and hotKeys. Members are destroyed in reverse, so users go before what they use.
    test::TempHome home;
    NotificationCenter center;
    WallpaperProvider wallpapers;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<DesktopCover> cover;
    test::FakeKeyGrabber* grabber = nullptr;
    std::unique_ptr<HotKeyCenter> hotKeys;
    std::unique_ptr<SelfTimer> timer;
    Screen screen;
    const QRectF region{100, 80, 300, 200};

    QList<Shot> shots;
    RegionCapturer::Completion pending;
    QList<Saved> saved;
    QStringList toasts;
};

} // namespace

TEST_F(SelfTimerTest, CountsDownFromTheStoredSecondsBetweenOneAndThirty)
{
    settings->setHideDesktopIconsWhileCapturing(false);
    // 3 counts down as stored, while 0 and -2 are both raised to 1 and so show a single number.
    const struct {
        int stored;
        QStringList shown;
    } cases[] = {
        {3, {"3", "2", "1"}},
        {0, {"1"}},
        {-2, {"1"}},
    };
    for (const auto& c : cases) {
        shots.clear();
        settings->setSelfTimerSeconds(c.stored);
        start();
        EXPECT_EQ(countdown(), c.shown) << c.stored;
        ASSERT_EQ(shots.size(), 1) << c.stored;
        answer({QImage(600, 400, QImage::Format_RGB32), {}});
        EXPECT_FALSE(timer->target().has_value());
    }
    // saved is not cleared in the loop, so it holds one still from each of the three cases.
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].image.size(), QSize(600, 400));
    EXPECT_EQ(saved[0].scale, screen.scale);
    EXPECT_EQ(saved[0].sourceApp, QStringLiteral("Browser"));
    EXPECT_TRUE(toasts.isEmpty());

    // 45 is lowered to 30. The label is read straight after the start, which spares waiting half a
    // minute, and TearDown cancels the countdown.
    settings->setSelfTimerSeconds(45);
    start();
    EXPECT_EQ(timer->countLabel()->text(), QStringLiteral("30"));
    EXPECT_EQ(timer->remaining(), 30);
}

TEST_F(SelfTimerTest, ShowsTheOutlineAndThePanelOverTheRegionWhileCounting)
{
    start();
    ASSERT_TRUE(timer->hud() && timer->border());
    const QRectF global = screen.toGlobal(region);
    // The outline lies around the region, not on it: four more on every side turns 300 by 200 into
    // 308 by 208.
    EXPECT_EQ(timer->border()->geometry(), global.toRect().adjusted(-4, -4, 4, 4));
    EXPECT_EQ(timer->hud()->size(), QSize(128, 150));
    EXPECT_EQ(timer->hud()->geometry().center(), global.toRect().center());
    EXPECT_TRUE(timer->hud()->isVisible());
    EXPECT_TRUE(hotKeys->isRegistered(SelfTimer::kEscapeKeyID));
    EXPECT_TRUE(grabber->grabbed.contains(kEscape));
}

TEST_F(SelfTimerTest, EscapeWhileCountingCancelsWithAToastAndStoresNothing)
{
    settings->setSelfTimerSeconds(1);
    start();
    grabber->press(kEscape);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("셀프 타이머를 취소했습니다|timer|1.6")});
    EXPECT_FALSE(timer->target().has_value());
    EXPECT_FALSE(timer->hud());
    EXPECT_FALSE(timer->border());
    EXPECT_FALSE(hotKeys->isRegistered(SelfTimer::kEscapeKeyID));
    EXPECT_TRUE(grabber->grabbed.isEmpty()) << "Esc is free again";
    // Waits past the one-second countdown, so a timer that kept running after Escape would have
    // asked for its still by now.
    QTest::qWait(1500);
    EXPECT_TRUE(shots.isEmpty());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(cover->requests().temporaryCount(), 0);
}

TEST_F(SelfTimerTest, TheShotHoldsTheTargetAndReleasesTheCoverWhateverComesOfIt)
{
    settings->setSelfTimerSeconds(1);
    // One still succeeds and one fails with a null image and a reason. Both must leave the timer
    // idle and the cover released, and only the first is saved.
    const struct {
        bool includeCursor;
        ScreenGrabber::Grab grab;
        int saves;
        QStringList toasts;
    } cases[] = {
        {true, {QImage(600, 400, QImage::Format_RGB32), {}}, 1, {}},
        {false, {QImage(), QStringLiteral("gone")}, 0,
         {QStringLiteral("캡처하지 못했습니다: gone|exclamationmark.triangle.fill|3")}},
    };
    for (const auto& c : cases) {
        shots.clear();
        saved.clear();
        toasts.clear();
        settings->setIncludeCursorInTimer(c.includeCursor);
        start();
        // Called only to wait for the still request; the numbers shown do not matter here.
        countdown();
        ASSERT_EQ(shots.size(), 1);
        EXPECT_EQ(shots[0].rect, region);
        EXPECT_EQ(shots[0].showsCursor, c.includeCursor);
        EXPECT_EQ(shots[0].coverRequests, 1) << "icons covered for the still";
        EXPECT_EQ(shots[0].keeping, cover->windowIDs());
        // The panel and the Escape key are already gone at this point, but the target stays set
        // until the answer, which marks the timer as busy.
        EXPECT_TRUE(timer->target().has_value()) << "busy until the still is stored";
        EXPECT_FALSE(timer->hud());
        EXPECT_FALSE(hotKeys->isRegistered(SelfTimer::kEscapeKeyID)) << "Esc no longer cancels";
        answer(c.grab);
        EXPECT_EQ(saved.size(), c.saves);
        EXPECT_EQ(toasts, c.toasts);
        // The count was 1 during the still, so 0 shows that the request was given back after a
        // failure as well as after a save.
        EXPECT_EQ(cover->requests().temporaryCount(), 0);
        EXPECT_FALSE(timer->target().has_value());
    }
}
