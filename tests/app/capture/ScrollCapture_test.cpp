/*
 * Drives a scrolling capture with scripted frames and checks its status text, saved image, toasts,
 * grabbed keys and stack hiding. The fixture swaps the outside effects for lambdas that record
 * their arguments, and feeds frames from a queue. When the queue runs dry the pending completion
 * is parked, which tells a test that the earlier frames have been handled. A test queues its
 * frames before starting, waits, ends the session by key, button, call or failing grab, and then
 * reads the recorded lists. The expected texts are Korean because the fixture sets that default
 * locale.
 */
#include "app/capture/ScrollCapture.h"
#include "app/widgets/HUDPanel.h"
#include "app/widgets/OverlayButton.h"
#include "app/widgets/RegionBorderWindow.h"
#include "core/capture/Stitcher.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "support/CapturedOutput.h"
#include "support/FakeKeyGrabber.h"
#include "support/Language.h"
#include "support/LayoutFaults.h"
#include "support/XSession.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;

namespace {

const Hotkey kEscape(53, {});
const Hotkey kReturn(36, {});

// A page of unique rows, so every scroll offset is told apart.
QImage page(int width, int height)
{
    // The fixed seed draws the same page in every run, so a stitching failure can be repeated.
    QRandomGenerator random(17);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 8) {
            // One grey value covers a block of eight pixels, so a row of 320 holds 40 random
            // values. The std::min below keeps the last block inside a width that eight does not
            // divide.
            const int grey = int(random.bounded(256));
            for (int i = x; i < std::min(width, x + 8); ++i)
                image.setPixel(i, y, qRgb(grey, grey, grey));
        }
    return image;
}

const QImage kPage = page(320, 2000);

// What the region shows after scrolling down by offset rows; the empty second member means no
// error. Frames are 400 rows high, so a seamless stitch from offset 0 ends up as high as the last
// offset plus 400. Offsets above 1600 would reach past the page.
ScreenGrabber::Grab view(int offset)
{
    return {kPage.copy(0, offset, 320, 400), {}};
}

struct Saved {
    QImage image;
    double scale = 0;
    std::optional<QString> sourceApp;
};

// The scrolling capture with its frames, store, toasts and stack in the test's hand.
class ScrollCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
        auto keys = std::make_unique<test::FakeKeyGrabber>();
        // The raw pointer is taken before ownership moves to the HotKeyCenter, and stays usable
        // only as long as that object lives.
        grabber = keys.get();
        hotKeys = std::make_unique<HotKeyCenter>(std::move(keys));
        ScrollCaptureEnvironment environment;
        environment.prepare = [this](const Screen&, const QRectF& rect) {
            prepared.append(rect);
            // With an error text set, the result carries no frame source, which stands for a
            // capture that fails before its first frame.
            return ScrollCaptureEnvironment::Frames{prepareError.isEmpty() ? take() : nullptr, prepareError};
        };
        environment.save = [this](const QImage& image, double scale, const std::optional<QString>& sourceApp) {
            saved.append({image, scale, sourceApp});
        };
        environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
            // Joined as text|symbol|seconds so one string comparison checks all three; 1.6 prints
            // as "1.6" and 3.0 as "3".
            toasts.append(QStringLiteral("%1|%2|%3").arg(text, symbol).arg(seconds));
        };
        environment.setStackHidden = [this](bool hidden) { stackHidden.append(hidden); };
        environment.keepToastsOut = [this](const std::optional<QRect>& region) { keepOut.append(region); };
        // A null image stands for failed memory. With the limit at 450, a 400-row image is made
        // and a 500-row one is not.
        environment.allocate = [this](QSize size, QImage::Format format) {
            return size.height() > tallImageLimit ? QImage() : QImage(size, format);
        };
        environment.firstFrameDelayMs = 0;
        capture = std::make_unique<ScrollCapture>(*hotKeys, environment);
        screen = Screens::list().first();
    }

    void TearDown() override
    {
        // The recorded lists are declared after capture and so destroyed before it. An open
        // session is cancelled here, while the lists its hooks write to still exist.
        if (capture->session())
            capture->session()->cancel();
        // The default locale belongs to the whole process, so it must not leak into other tests.
        QLocale::setDefault(QLocale::c());
    }

    // Answers each frame request with the next queued frame; holds the request when none is left.
    std::function<void(RegionCapturer::Completion)> take()
    {
        return [this](RegionCapturer::Completion done) {
            ++requests;
            if (frames.isEmpty()) {
                held = std::move(done);
                return;
            }
            // The answer comes from the event loop, not from inside the request. The frame leaves
            // the queue at once, so the queue can be empty while the last frame is still on its
            // way.
            QTimer::singleShot(0, [done, grab = frames.takeFirst()] { done(grab); });
        };
    }

    void start() { capture->start(screen, region, QStringLiteral("Browser")); }

    // Waits until every queued frame went through the stitcher and the next one is asked for.
    bool waitForFrames()
    {
        // An empty queue alone is too early, because the last frame may not be delivered yet. The
        // request that follows it fills held, so both together mean it was handled. A held left
        // from an earlier session would break this, so tests that start again or answer by hand
        // clear it first.
        return test::waitUntil([&] { return frames.isEmpty() && held; }, 10000);
    }

    bool waitForEnd()
    {
        return test::waitUntil([&] { return !capture->session(); }, 10000);
    }

    test::FakeKeyGrabber* grabber = nullptr;
    std::unique_ptr<HotKeyCenter> hotKeys;
    std::unique_ptr<ScrollCapture> capture;
    Screen screen;
    const QRectF region{200, 300, 320, 400};

    QList<ScreenGrabber::Grab> frames;
    QString prepareError;
    int tallImageLimit = 100000; // images higher than this cannot be allocated
    QList<QRectF> prepared;
    RegionCapturer::Completion held;
    int requests = 0;
    QList<Saved> saved;
    QStringList toasts;
    QList<bool> stackHidden;
    // An empty entry means the region was given back to the toasts.
    QList<std::optional<QRect>> keepOut;
};

} // namespace

TEST_F(ScrollCaptureTest, StitchesTheFramesAndStoresTheTallImageOnReturn)
{
    // Each frame shares 200 rows with the one before, so the result is 400 + 3 × 200 = 1000 rows.
    frames = {view(0), view(200), view(400), view(600)};
    start();
    ScrollCaptureSession* session = capture->session();
    ASSERT_TRUE(session);
    EXPECT_EQ(prepared, QList<QRectF>{region}) << "room below: the whole region is taken";
    EXPECT_EQ(session->info(), QStringLiteral("영역 안에서 천천히 아래로 스크롤하세요"));
    EXPECT_EQ(stackHidden, QList<bool>{true});
    EXPECT_EQ(keepOut, (QList<std::optional<QRect>>{screen.toGlobal(region).toRect()}));
    EXPECT_TRUE(grabber->grabbed.contains(kEscape) && grabber->grabbed.contains(kReturn));
    ASSERT_TRUE(waitForFrames());
    EXPECT_EQ(session->info(), QStringLiteral("4장 · 높이 1,000px"));

    grabber->press(kReturn);
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(saved.size(), 1);
    // Equality with the first 1000 rows of the page shows that no row was lost, doubled or shifted
    // at a seam.
    EXPECT_EQ(saved[0].image, kPage.copy(0, 0, 320, 1000));
    EXPECT_EQ(saved[0].scale, screen.scale);
    EXPECT_EQ(saved[0].sourceApp, QStringLiteral("Browser"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("스크롤 캡처 완료 · 높이 1,000px|arrow.down.to.line|1.6")});
    EXPECT_EQ(stackHidden, (QList<bool>{true, false}));
    EXPECT_EQ(keepOut.last(), std::nullopt);
    EXPECT_TRUE(grabber->grabbed.isEmpty()) << "Esc and Return are free again";
}

TEST_F(ScrollCaptureTest, AJumpTooFarIsReportedAndTheNextOverlappingFrameGoesOn)
{
    // Only rows 390 to 399 are in both frames. That overlap is too small, so the second frame is
    // not added and the height stays 400.
    frames = {view(0), view(390)};
    start();
    ASSERT_TRUE(waitForFrames());
    EXPECT_EQ(capture->session()->info(), QStringLiteral("1장 · 높이 400px · 너무 빨라요, 천천히 스크롤하세요"));
    frames = {view(100)};
    // held is emptied before the call, so the wait below sees the new request and not the old one.
    // The frame at 100 shares 300 rows with the one at 0 and adds 100, giving 500.
    auto next = std::exchange(held, nullptr);
    next(frames.takeFirst());
    ASSERT_TRUE(waitForFrames());
    EXPECT_EQ(capture->session()->info(), QStringLiteral("2장 · 높이 500px"));
}

// A line for every frame is more than a user wants to read: the stitcher's lines show only when
// the logging rules ask for debug lines.
TEST_F(ScrollCaptureTest, TheStitchersLinesAreDebugLines)
{
    for (const bool asked : {false, true}) {
        // Clears the rules at the end of each pass, also when an ASSERT leaves the test early.
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules({}); });
        if (asked)
            QLoggingCategory::setFilterRules(QStringLiteral("ai.tamberlin.kivano.capture.debug=true"));
        const test::LoggedLines logged;
        // A strip placed, then a jump too far.
        frames = {view(0), view(200), view(590)};
        start();
        ASSERT_TRUE(waitForFrames());
        capture->session()->cancel();
        ASSERT_TRUE(waitForEnd());
        const QStringList stitched = logged.lines().filter(QStringLiteral("stitch "));
        EXPECT_EQ(stitched.size(), asked ? 2 : 0) << asked << ": " << stitched.join(' ').toStdString();
        // The cancelled session's completion would make the next pass's waitForFrames return too
        // soon.
        held = nullptr;
    }
}

// The panel's longest text, at the height limit, shows whole on two lines in either language.
TEST_F(ScrollCaptureTest, ThePanelShowsTheLimitMessageWhole)
{
    QImage tall(320, Stitcher::kHeightLimit, QImage::Format_RGB32);
    tall.fill(Qt::gray);
    for (const bool english : {false, true}) {
        const test::ShownLanguage language(english);
        // The first frame alone already has the limit's height, and the second brings no new rows.
        frames = {{tall, {}}, {tall, {}}};
        start();
        ASSERT_TRUE(waitForFrames()) << language.name();
        ScrollCaptureSession* session = capture->session();
        EXPECT_TRUE(session->info().endsWith(english ? QStringLiteral("Press Done") : QStringLiteral("완료를 누르세요")))
            << session->info().toStdString();
        EXPECT_EQ(test::layoutFaults(*session->hud()), QStringList()) << language.name();
        session->cancel();
        ASSERT_TRUE(waitForEnd());
        held = nullptr;
    }
}

TEST_F(ScrollCaptureTest, ASecondStartDoesNothing)
{
    start();
    ScrollCaptureSession* first = capture->session();
    // A different region is passed, so a replaced session or a second prepare call would show up
    // in the checks below.
    capture->start(screen, QRectF(0, 0, 100, 100), std::nullopt);
    EXPECT_EQ(capture->session(), first);
    EXPECT_EQ(prepared.size(), 1);
}

TEST_F(ScrollCaptureTest, DoneBeforeAnyFrameStoresNothing)
{
    start();
    // With nothing queued, a parked request means the session is running and has received no
    // frame.
    ASSERT_TRUE(test::waitUntil([&] { return bool(held); }));
    capture->session()->doneButton()->click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("찍힌 화면이 없습니다|exclamationmark.triangle.fill|1.6")});
}

TEST_F(ScrollCaptureTest, ATallImageThatCannotBeMadeIsNotSaved)
{
    // The limit lies between one frame (400) and the stitched result (500). The status still
    // reaches 500px, so the failure comes out only after Return.
    tallImageLimit = 450;
    frames = {view(0), view(100)};
    start();
    ASSERT_TRUE(waitForFrames());
    EXPECT_EQ(capture->session()->info(), QStringLiteral("2장 · 높이 500px"));
    grabber->press(kReturn);
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("캡처를 저장하지 못했습니다|exclamationmark.triangle.fill|1.6")})
        << "frames were taken: not the no-frame toast";
}

TEST_F(ScrollCaptureTest, EscapeThenReturnEndsOnceByTheFirstKey)
{
    frames = {view(0), view(100)};
    start();
    // The session leaves capture on Escape but must survive the key press for the late calls
    // below. The QPointer would turn null if it were deleted too early.
    QPointer<ScrollCaptureSession> session = capture->session();
    ASSERT_TRUE(waitForFrames());
    grabber->press(kEscape);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("스크롤 캡처를 취소했습니다|xmark.circle|1.6")});
    EXPECT_FALSE(capture->session()) << "a new capture may start";
    EXPECT_TRUE(grabber->grabbed.isEmpty()) << "Esc and Return are free again";
    EXPECT_FALSE(hotKeys->isRegistered(ScrollCaptureSession::kReturnKeyID));
    ASSERT_TRUE(session);
    session->finish();
    session->cancel();
    // Gives delayed work time to run, so that a second toast or a save would be seen.
    QTest::qWait(100);
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(stackHidden, (QList<bool>{true, false}));
    // This completion belongs to the ended session, which may be deleted by now, so it must cope
    // without one.
    held(view(200));
    QTest::qWait(100);
    EXPECT_TRUE(saved.isEmpty()) << "a frame arriving afterwards is dropped";
}

TEST_F(ScrollCaptureTest, AFailingGrabEndsTheSessionWithTheReason)
{
    frames = {view(0), {QImage(), QStringLiteral("boom")}};
    start();
    // Both are fetched while the session exists, since session() is null after the end. A QPointer
    // turns null on deletion, so a deleted window passes as well as a hidden one.
    QPointer<HUDPanel> hud = capture->session()->hud();
    QPointer<RegionBorderWindow> border = capture->session()->border();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("스크롤 캡처를 시작하지 못했습니다: boom|exclamationmark.triangle.fill|3")});
    EXPECT_TRUE(!hud || !hud->isVisible());
    EXPECT_TRUE(!border || !border->isVisible());
    EXPECT_TRUE(grabber->grabbed.isEmpty());
    EXPECT_TRUE(saved.isEmpty());

    // This time prepare itself fails, so the session ends without asking for a frame.
    prepareError = QStringLiteral("no display");
    start();
    ASSERT_TRUE(waitForEnd()) << "the next capture is accepted";
    EXPECT_EQ(toasts.last(), QStringLiteral("스크롤 캡처를 시작하지 못했습니다: no display|exclamationmark.triangle.fill|3"));
}
