/*
 * Drives a CaptureService through capture(), save() and drainPendingSaves() and checks what comes
 * out: stored items and files, toasts, shutter calls, settings and the hidden state of the stack.
 * The base fixture builds the real store, settings, overlay, timer and scrolling capture over a
 * temporary home, and make() joins them to an environment of lambdas that record each call or
 * answer from the fixture's fields. Still requests are answered at once by answer(), or held until
 * a test calls it. Derived fixtures swap in a PNG writer that blocks, a tiny disk that fills up,
 * or a shell script in place of the screen-capture tool. A test that needs other hooks, or another
 * store, has to make a new service after the change.
 */
#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/capture/ScrollCapture.h"
#include "app/capture/SelfTimer.h"
#include "app/capture/SelectionView.h"
#include "app/capture/WallpaperProvider.h"
#include "app/recording/RecordingController.h"
#include "app/services/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "app/services/Settings.h"
#include "app/services/Toast.h"
#include "app/widgets/HUDPanel.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/files/FileFaults.h"
#include "platform/imageio/PngWriter.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/module/MediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Screens.h"
#include "support/FakeKeyGrabber.h"
#include "support/TempHome.h"
#include "support/ImageFiles.h"
#include "support/XSession.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <nlohmann/json.hpp>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace kivano;
using StillDisplay = ScreenSnapshotter::Display;

namespace {

// One call of the toast hook. The calls are kept in order, so a test can check both how many there
// were and what each one said.
struct ToastSeen {
    QString text;
    QString symbol;
    double seconds;
};

// Each pixel's colour comes from its position, so a crop from the wrong place or a mirrored still
// compares unequal. Red and green repeat after 256 pixels and blue after 200: (44, 10) gives 44,
// 10, 54, while (300, 10) gives 44, 10, 110, so blue tells those two columns apart.
QImage pattern(QSize size)
{
    // QImage compares unequal when the formats differ, so tests convert a file they read back to
    // this same format before comparing.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 200));
    return image;
}

// Where a worker thread waits until the test opens it.
class Gate {
public:
    // Notes the arrival before waiting, so a test can poll reached() and know that the worker
    // stands here. The wait gives the mutex up, which lets open() and reached() take it meanwhile.
    void pass()
    {
        std::unique_lock lock(mutex_);
        reached_ = true;
        // Testing the flag covers a gate opened before the worker came, and a wakeup without a
        // notify.
        opened_.wait(lock, [this] { return open_; });
    }
    // Nothing closes the gate again: later passes go straight through, and opening it twice does
    // no harm. That lets a test and its TearDown both call it.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // Stays true once a thread has come, also after the gate is open.
    bool reached()
    {
        std::lock_guard lock(mutex_);
        return reached_;
    }

private:
    // Guards both flags, which the test's thread and the worker share.
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    bool reached_ = false;
};

// A capture service over a private store and settings, with stills, toasts, the shutter and the
// clock under the test's hand.
class CaptureServiceTest : public ::testing::Test {
protected:
    // Built in order of need: each object takes references to ones made before it, and the
    // service, which takes nearly all of them, comes last.
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(QStringLiteral("test.capture"), home.configHome());
        settings = std::make_unique<Settings>(*defaults, QStringLiteral("ai.tamberlin.kivano"), center);
        CaptureStore::Environment storeEnvironment;
        storeEnvironment.notifications = &center;
        store = std::make_unique<CaptureStore>(home.dataHome() + QStringLiteral("/Kivano"), storeEnvironment);
        wallpapers = std::make_unique<WallpaperProvider>();
        cover = std::make_unique<DesktopCover>(*wallpapers);
        hotKeys = std::make_unique<HotKeyCenter>(std::make_unique<test::FakeKeyGrabber>());
        // The tests cancel the timer during its countdown, so no functions are given for taking
        // the still or saving it.
        selfTimer = std::make_unique<SelfTimer>(
            SelfTimer::Services{*settings, *cover, *hotKeys},
            SelfTimer::Environment{.takeStill = {}, .save = {}, .toast = [](const QString&, const QString&, double) {},
                                   .desktopShowsIcons = [] { return false; }});
        ScrollCaptureEnvironment frames;
        // The frame source drops its completion without calling it, so a scrolling session that
        // starts here gets no frame and stays open until a test cancels it.
        frames.prepare = [](const Screen&, const QRectF&) {
            return ScrollCaptureEnvironment::Frames{[](RegionCapturer::Completion) {}, {}};
        };
        frames.setStackHidden = [](bool) {};
        scrollCapture = std::make_unique<ScrollCapture>(*hotKeys, frames);
        screen = Screens::list().first();
        service = make({});
    }

    // Ends whatever a test left running while the objects involved still exist.
    void TearDown() override
    {
        selfTimer->cancel();
        // There is no session unless a scrolling capture was started and has not been let go yet.
        if (scrollCapture->session())
            scrollCapture->session()->cancel();
        overlay.finish(SelectionOutcome::cancelled());
        // The shared controller lives as long as the process, so a phase left set here would make
        // the service refuse captures in the tests that follow.
        RecordingController::shared().setPhase(RecordingController::Phase::idle);
    }

    // A service whose text the test reads, or, with `readers` set, those media calls.
    std::unique_ptr<CaptureService> make(CaptureService::Environment environment,
                                         RecordingController* recording = nullptr)
    {
        // A takeStills or a tool path given by the test is kept, and writePng and
        // composingWindowShot pass through untouched. The other hooks named here are overwritten,
        // except that the two recognisers are left alone when `readers` is set.
        if (!environment.takeStills)
            environment.takeStills = [this](const QList<StillDisplay>& displays, const QSet<quint32>&,
                                            ScreenSnapshotter::Completion done, ScreenSnapshotter::Frozen) {
                // Both fields are set before answering, because answer() reads the last request
                // and the pending completion.
                requested.append(displays);
                pending = done;
                // The answer comes inside the call, so by the time capture() returns an overlay is
                // already open or a full-screen save has begun.
                if (autoAnswer)
                    answer();
            };
        // The lambdas read the fixture's fields when they are called, so a test can change
        // `permitted`, `clock` or `recognition` without making a new service.
        environment.ensurePermission = [this] { return permitted; };
        environment.frontmostAppName = [] { return std::optional<QString>(QStringLiteral("Editor")); };
        environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
            toasts.append({text, symbol, seconds});
        };
        environment.playShutter = [this] { ++shutters; };
        environment.now = [this] { return clock; };
        environment.desktopShowsIcons = [] { return false; };
        environment.copyToClipboard = [this](const QUuid& id) { copied.append(id); };
        // A path with no file behind it makes the tool's start fail, so no real tool runs in a
        // test that did not set one up.
        if (environment.screencaptureTool.isEmpty())
            environment.screencaptureTool = home.path() + QStringLiteral("/no-such-tool");
        environment.displayNumberUnderMouse = [] { return std::optional<int>(); };
        environment.setCaptureInProgress = [this](bool value) { stackHidden.append(value); };
        // Answers within the call. The image is null unless a test sets one.
        environment.wallpaperUnderPointer = [this](std::function<void(const QImage&)> done) { done(wallpaper); };
        // Leaving both recognisers empty sends the reading to the media calls handed over below,
        // which is how a test sees the service without its media module.
        if (!readers) {
            environment.recognizeImage = [this](const QImage& image, TextRecognizer::Completion done) {
                recognisedSizes.append(image.size());
                done(recognition);
            };
            environment.recognizeFile = [this](const QString& path, TextRecognizer::Completion done) {
                recognisedFiles.append(path);
                done(recognition);
            };
        }
        environment.showRecognized = [this](const QString& text) { shownTexts.append(text); };
        // The service works on the fixture's own store and settings, not on copies made here. A
        // test that replaces either one drops the service first and makes a new one afterwards.
        return std::make_unique<CaptureService>(
            CaptureService::Services{*store, *settings, overlay, *cover,
                                     recording ? *recording : RecordingController::shared(), activeScreen,
                                     *selfTimer, *scrollCapture, readers ? *readers : media},
            environment);
    }

    // Answers the last still request with a still of each display, or with an error.
    void answer(const QString& error = {})
    {
        // Needs a request still waiting for its answer. With an error the result carries no
        // images; without one, each requested display gets the same still.
        ScreenSnapshotter::Result result;
        result.error = error;
        if (error.isEmpty())
            for (const StillDisplay& display : requested.last())
                result.images.insert(display.id, still);
        // Emptied before the call, so a request made from within the completion is not wiped out,
        // and a set `pending` means that a new request has come in.
        auto done = std::exchange(pending, nullptr);
        done(result);
    }

    // Waits for exactly this count. When the store already holds more, the wait runs out and gives
    // false.
    bool waitForItems(int count)
    {
        return test::waitUntil([&] { return store->items().size() == count; }, 5000);
    }

    // Names are sorted and hidden files count, so a leftover temporary file shows up too. An index
    // past the end gives an empty string, which tests read as "no such file".
    QString capturesEntry(int index) const
    {
        return QDir(store->files().capturesDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name).value(index);
    }

    // Members are destroyed in the reverse of this order: the service goes before the overlay,
    // store and settings it was handed, and the temporary home goes last of all.
    test::TempHome home;
    NotificationCenter center;
    InProcessMediaCalls media;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<CaptureStore> store;
    std::unique_ptr<WallpaperProvider> wallpapers;
    std::unique_ptr<DesktopCover> cover;
    std::unique_ptr<HotKeyCenter> hotKeys;
    std::unique_ptr<SelfTimer> selfTimer;
    std::unique_ptr<ScrollCapture> scrollCapture;
    SelectionOverlay overlay;
    ActiveScreen activeScreen;
    Screen screen;
    std::unique_ptr<CaptureService> service;

    // File names are made from this time, so tests move it by a second when they want the next
    // capture to get a name without a number.
    QDateTime clock = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    bool permitted = true;
    // When false, a request stays unanswered until the test calls answer(), which holds the
    // service in its busy state.
    bool autoAnswer = true;
    // As large as the first screen in native pixels, so a rectangle chosen on that screen can be
    // cut from it directly at scale 1.
    QImage still = pattern(Screens::list().first().nativeGeometry.size());
    // One entry for each still request, holding the displays it asked for. Its size tells how many
    // requests got past the service's checks.
    QList<QList<StillDisplay>> requested;
    ScreenSnapshotter::Completion pending;
    QList<ToastSeen> toasts;
    QList<QUuid> copied;
    int shutters = 0;
    // The values in call order. A run of the tool should leave true and then false, whichever way
    // it ends.
    QList<bool> stackHidden;
    QImage wallpaper;
    TextRecognizer::Result recognition{QStringLiteral("인식된 글자")};
    // Not owned. It has to be set before make() runs, since that is where it is read.
    MediaCalls* readers = nullptr;
    QList<QSize> recognisedSizes;
    QStringList recognisedFiles;
    QStringList shownTexts;
};

} // namespace

TEST_F(CaptureServiceTest, RequestsWhileBusyAreDroppedSilently)
{
    autoAnswer = false;
    service->capture(CaptureMode::fullscreen); // the still has not arrived yet
    EXPECT_TRUE(service->isCapturing());
    for (CaptureMode mode : {CaptureMode::area, CaptureMode::fullscreen, CaptureMode::previousArea,
                             CaptureMode::selfTimer})
        service->capture(mode);
    // One request, from the first capture: none of the four made while it waited got as far as
    // asking for a still.
    EXPECT_EQ(requested.size(), 1);
    answer();
    // The service is free as soon as a full-screen still has arrived. No event has been handled
    // since, so it does not wait for the file to be stored.
    EXPECT_FALSE(service->isCapturing());

    service->capture(CaptureMode::area); // the overlay opens and stays open
    // answer() emptied this, so a value here shows that the area capture was accepted and the
    // service really was free.
    ASSERT_TRUE(pending);
    answer();
    ASSERT_TRUE(overlay.isOpen());
    EXPECT_TRUE(service->isCapturing()) << "held while the overlay is open";
    service->capture(CaptureMode::area);
    service->capture(CaptureMode::fullscreen);
    // The full-screen capture and the first area; the two requests made over the open overlay
    // added nothing.
    EXPECT_EQ(requested.size(), 2);
    EXPECT_TRUE(toasts.isEmpty());
    overlay.finish(SelectionOutcome::cancelled());
    EXPECT_FALSE(service->isCapturing());
}

// A running capture swallows further requests in silence, while a recording answers each one with
// its own toast and asks for no still.
TEST_F(CaptureServiceTest, EveryRequestDuringARecordingIsRefusedWithAToast)
{
    for (auto phase : {RecordingController::Phase::preparing, RecordingController::Phase::countdown,
                       RecordingController::Phase::recording, RecordingController::Phase::paused}) {
        RecordingController::shared().setPhase(phase);
        // Cleared for each phase, so the count of two below belongs to this phase alone.
        toasts.clear();
        service->capture(CaptureMode::area);
        service->capture(CaptureMode::previousArea);
        ASSERT_EQ(toasts.size(), 2);
        EXPECT_EQ(toasts[0].text, QStringLiteral("녹화 중에는 캡처할 수 없습니다. 먼저 녹화를 정지하세요"));
        EXPECT_EQ(toasts[0].symbol, QStringLiteral("record.circle"));
        EXPECT_EQ(toasts[0].seconds, 2.5);
    }
    EXPECT_TRUE(requested.isEmpty());
}

TEST_F(CaptureServiceTest, WithoutPermissionNothingStartsAndNoScreenIsNoted)
{
    // The permission check comes first: the refusal shows no toast from the service and leaves the
    // active screen unset.
    permitted = false;
    service->capture(CaptureMode::area);
    service->capture(CaptureMode::window);
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(activeScreen.number(), std::nullopt);
    EXPECT_FALSE(overlay.isOpen());
}

TEST_F(CaptureServiceTest, SystemSelectionSendsAreaAndTextToTheToolButNotTheOtherModes)
{
    // The tool's path leads nowhere, so the toast about a failed start is the sign that a mode
    // took the tool's road. Window captures take it with or without this setting.
    settings->setUseSystemSelection(true);
    for (CaptureMode mode : {CaptureMode::area, CaptureMode::text, CaptureMode::window}) {
        toasts.clear();
        service->capture(mode);
        // The failed start can be reported after capture() has returned, so the toast has to be
        // waited for.
        ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_TRUE(toasts[0].text.startsWith(QStringLiteral("캡처를 시작하지 못했습니다: "))) << toasts[0].text.toStdString();
        EXPECT_EQ(toasts[0].seconds, 3);
    }
    EXPECT_TRUE(requested.isEmpty());
    // The self-timer keeps to the app's own overlay in spite of the setting, and its screen is
    // noted as the active one.
    service->capture(CaptureMode::selfTimer);
    EXPECT_TRUE(overlay.isOpen());
    EXPECT_EQ(activeScreen.number(), screen.displayNumber);
}

TEST_F(CaptureServiceTest, FullScreenStoresTheStillWithItsScaleAndSource)
{
    service->capture(CaptureMode::fullscreen);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0], (QList<StillDisplay>{StillDisplay::of(screen)}));
    ASSERT_TRUE(waitForItems(1));
    const CaptureItem item = store->items().first();
    // Built from the fixed clock. At scale 1 no "@2x" is added.
    EXPECT_EQ(item.fileName, QStringLiteral("Kivano 2026-03-05 at 14.07.09.png"));
    EXPECT_EQ(item.sourceApp, QStringLiteral("Editor"));
    EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), still.size());
    EXPECT_EQ(QImage(store->files().fileURL(item)).convertToFormat(QImage::Format_RGB32), still);
    EXPECT_EQ(shutters, 1);
    // A full-screen shot has no chosen rectangle, so there is nothing for the previous-area mode
    // to repeat.
    EXPECT_EQ(settings->lastSelection(), std::nullopt);
    EXPECT_TRUE(copied.isEmpty());
}

TEST_F(CaptureServiceTest, CopyAfterCaptureCopiesTheNewCapture)
{
    settings->setCopyAfterCapture(true);
    service->capture(CaptureMode::fullscreen);
    ASSERT_TRUE(waitForItems(1));
    // Exactly one copy, with the stored item's own id. The capture also stays on the stack.
    EXPECT_EQ(copied, (QList<QUuid>{store->items().first().id}));
    EXPECT_TRUE(store->items().first().isOnStack);
}

// The overlay shows a frozen still, so without one these three modes cannot go on. They end with a
// toast instead of turning into some other capture.
TEST_F(CaptureServiceTest, FreezingFailsWithoutAFullScreenShotInPlaceOfATimerOrARecording)
{
    autoAnswer = false;
    for (CaptureMode mode : {CaptureMode::selfTimer, CaptureMode::scrolling, CaptureMode::recording}) {
        toasts.clear();
        service->capture(mode);
        answer(QStringLiteral("no display"));
        // Already free when answer() returns, so the next mode in the loop is not dropped as busy.
        EXPECT_FALSE(service->isCapturing());
        EXPECT_FALSE(overlay.isOpen());
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].text, QStringLiteral("캡처를 시작하지 못했습니다: no display"));
        EXPECT_EQ(toasts[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
    }
    // an area falls back to the system tool, missing here
    toasts.clear();
    service->capture(CaptureMode::area);
    answer(QStringLiteral("no display"));
    EXPECT_TRUE(service->isCapturing()) << "the tool's run has begun";
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    // The freeze error is not what the user sees: the area went on to the tool, and the toast
    // tells of the tool's own failed start.
    EXPECT_NE(toasts[0].text, QStringLiteral("캡처를 시작하지 못했습니다: no display"));
    // Lets queued work run, so that a capture stored by mistake would show up before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(CaptureServiceTest, AnAreaIsStoredAndRemembered)
{
    service->capture(CaptureMode::area);
    ASSERT_TRUE(overlay.isOpen());
    SelectionView* view = overlay.windows().first();
    // The view has to be on screen before mouse events are sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 30));
    // Made by hand to carry the left button as held down, which is what makes the move part of a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 80), view->mapToGlobal(QPointF(140, 80)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(140, 80));
    ASSERT_TRUE(waitForItems(1));
    // The view counts y down from the top, the stored selection counts it up from the bottom. The
    // drag from (40, 30) to (140, 80) is 100 by 50, and its lower edge at 80 becomes height - 80;
    // on a screen 1080 high that is y = 1000.
    const double height = screen.size().height();
    EXPECT_EQ(settings->lastSelection(), (StoredSelection{screen.displayNumber, QRectF(40, height - 80, 100, 50)}));
    EXPECT_EQ(QImage(store->files().fileURL(store->items().first())).convertToFormat(QImage::Format_RGB32),
              still.copy(40, 30, 100, 50));

    // the previous area cuts the same rectangle out of a fresh still
    still = pattern(still.size()).mirrored(true, false);
    // A second later, so the two files do not compete for one name.
    clock = clock.addSecs(1);
    service->capture(CaptureMode::previousArea);
    ASSERT_TRUE(waitForItems(2));
    // The still was mirrored in between, so the match shows that the pixels came from a new still
    // and not from the first one.
    EXPECT_EQ(QImage(store->files().fileURL(store->items().last())).convertToFormat(QImage::Format_RGB32),
              still.copy(40, 30, 100, 50));
}

namespace {

// Drags from (10, 10) to (60, 60) on the first overlay window.
void dragOnOverlay(SelectionOverlay& overlay)
{
    // Needs an open overlay. The events are delivered directly, so the selection has been made and
    // acted on when this returns, and callers check the result without waiting.
    SelectionView* view = overlay.windows().first();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), view->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 60));
}

} // namespace

TEST_F(CaptureServiceTest, TextLeavesThePreviousAreaAlone)
{
    service->capture(CaptureMode::text);
    ASSERT_TRUE(overlay.isOpen());
    dragOnOverlay(overlay);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("인식된 글자")}) << "the area's text, read";
    // The recogniser gets the 50 by 50 cut-out and not the whole still.
    EXPECT_EQ(recognisedSizes, QList<QSize>{QSize(50, 50)});
    // A late write to the store or the settings gets its chance to happen before the next two
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->lastSelection(), std::nullopt);
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(CaptureServiceTest, TheSelfTimerAndTheScrollingCaptureHoldTheServiceWhileTheyRun)
{
    const double height = screen.size().height();
    service->capture(CaptureMode::selfTimer);
    dragOnOverlay(overlay);
    ASSERT_TRUE(selfTimer->target().has_value());
    // The same turn of the y axis as for a stored area: the drag's lower edge at 60 becomes height
    // - 60.
    EXPECT_EQ(selfTimer->target()->rect, QRectF(10, height - 60, 50, 50));
    EXPECT_EQ(selfTimer->target()->sourceApp, QStringLiteral("Editor"));
    service->capture(CaptureMode::area);
    service->capture(CaptureMode::fullscreen);
    // The one request is the timer's own. The overlay has closed by now, so it is the running
    // timer that keeps the service busy.
    EXPECT_EQ(requested.size(), 1) << "ignored while counting down";
    selfTimer->cancel();

    service->capture(CaptureMode::scrolling);
    dragOnOverlay(overlay);
    ASSERT_TRUE(scrollCapture->session());
    service->capture(CaptureMode::area);
    service->capture(CaptureMode::selfTimer);
    EXPECT_EQ(requested.size(), 2) << "ignored while scrolling";
    scrollCapture->session()->cancel();
    // Handles queued events so that the cancelled session can be let go before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(scrollCapture->session());
    service->capture(CaptureMode::fullscreen);
    // A third request shows that the service is free again after both the timer and the scrolling
    // capture.
    EXPECT_EQ(requested.size(), 3);
    EXPECT_EQ(settings->lastSelection(), std::nullopt);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CaptureServiceTest, PreviousAreaEdgeCases)
{
    // Nothing is stored yet, so the mode has no area to repeat and says so.
    service->capture(CaptureMode::previousArea);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].symbol, QStringLiteral("rectangle.dashed"));
    EXPECT_EQ(toasts[0].seconds, 2.5);

    // A display number that no attached screen has, as after a monitor was unplugged.
    settings->setLastSelection(StoredSelection{12345, QRectF(0, 0, 10, 10)});
    service->capture(CaptureMode::previousArea);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[1].text, QStringLiteral("이전 영역이 있던 화면을 찾지 못했습니다"));
    EXPECT_EQ(toasts[1].symbol, QStringLiteral("display.trianglebadge.exclamationmark"));

    // partly outside: clipped to the screen (a shrunk resolution)
    const QSizeF size = screen.size();
    // Across, 30 of the 100 units lie on the screen; upwards, the area runs from -20 to 30, so 30
    // of its 50 remain. The stored picture is therefore 30 by 30.
    settings->setLastSelection(StoredSelection{screen.displayNumber, QRectF(size.width() - 30, -20, 100, 50)});
    service->capture(CaptureMode::previousArea);
    ASSERT_TRUE(waitForItems(1));
    const CaptureItem item = store->items().first();
    EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), QSize(30, 30));

    // wholly outside: nothing, silently
    settings->setLastSelection(StoredSelection{screen.displayNumber, QRectF(size.width() + 10, 0, 100, 50)});
    service->capture(CaptureMode::previousArea);
    // Time for a capture or a toast to turn up, since the check is that neither does.
    QTest::qWait(50);
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_EQ(toasts.size(), 2);

    autoAnswer = false;
    service->capture(CaptureMode::previousArea);
    // Unlike a new area, a previous area whose still fails does not fall back to the tool. It ends
    // with a toast and frees the service.
    answer(QStringLiteral("gone"));
    ASSERT_EQ(toasts.size(), 3);
    EXPECT_EQ(toasts[2].text, QStringLiteral("캡처하지 못했습니다: gone"));
    EXPECT_EQ(toasts[2].seconds, 3);
    EXPECT_FALSE(service->isCapturing());
}

TEST_F(CaptureServiceTest, SavesInOneSecondGetNumberedNamesAndDoubleScaleIsMarked)
{
    service->save(pattern({40, 20}), 1, std::nullopt);
    // The first save has taken the plain name at this same second, so the second gets "(2)", with
    // the scale mark after the number.
    service->save(pattern({40, 20}), 2, std::nullopt);
    ASSERT_TRUE(waitForItems(2));
    QStringList names;
    for (const CaptureItem& item : store->items())
        names.append(item.fileName);
    // The order in the store is left open, so the names are sorted. The numbered one comes first
    // because a space sorts before a full stop.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Kivano 2026-03-05 at 14.07.09 (2)@2x.png", "Kivano 2026-03-05 at 14.07.09.png"}));
    const CaptureItem doubled = store->items().first().scale == 2 ? store->items().first() : store->items().last();
    EXPECT_EQ(doubled.scale, 2);
    // Scale 2 is written as twice 72 dots per inch: 144 / 0.0254 is about 5669 dots per metre.
    EXPECT_EQ(QImageReader(store->files().fileURL(doubled)).read().dotsPerMeterX(), 5669);
}

TEST_F(CaptureServiceTest, AFailedWriteLeavesNothingAndSaysSo)
{
    CaptureService::Environment failing;
    failing.writePng = [](const QImage&, const QString&, double) { return false; };
    service = make(failing);
    settings->setPlaySound(true);
    service->save(pattern({10, 10}), 1, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts[0].text, QStringLiteral("캡처를 저장하지 못했습니다"));
    EXPECT_EQ(toasts[0].seconds, 1.6);
    // Hidden files count here too, so the name taken for the save is gone as well when the write
    // has failed.
    EXPECT_EQ(capturesEntry(0), QString());
    EXPECT_EQ(shutters, 1) << "the shutter plays whatever the outcome";

    settings->setPlaySound(false);
    service->save(pattern({10, 10}), 1, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return toasts.size() == 2; }));
    // Still one after the second failure: with the sound turned off the shutter stays quiet.
    EXPECT_EQ(shutters, 1);
}

// Saves whose PNG write waits until the test opens the gate, as a slow disk would.
class HeldSaves : public CaptureServiceTest {
protected:
    void SetUp() override
    {
        // This already makes a service with the ordinary writer; it is replaced once the blocking
        // hook is ready.
        CaptureServiceTest::SetUp();
        CaptureService::Environment held;
        held.writePng = [this](const QImage& image, const QString& path, double scale) {
            // Blocks the thread that writes. The tests go on to open the gate after save() has
            // returned, so this must not run on the test's own thread.
            gate.pass();
            return PngWriter::write(image, path, scale);
        };
        service = make(held);
    }
    void TearDown() override
    {
        // A write still waiting has to be let through before the service goes. The service is
        // dropped here because its writer uses the gate, which belongs to this class and is
        // destroyed before the base's members.
        gate.open();
        service.reset();
        CaptureServiceTest::TearDown();
    }

    Gate gate;
};

TEST_F(HeldSaves, DrainWaitsForTheWriteAndIndexesTheCapture)
{
    service->save(pattern({40, 20}), 1, QStringLiteral("Editor"));
    // The drain blocks the test's thread, so another thread has to open the gate.
    std::thread disk([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.open();
    });
    const bool drained = service->drainPendingSaves();
    disk.join();
    EXPECT_TRUE(drained);
    ASSERT_EQ(store->items().size(), 1) << "added by the drain itself, before any event is handled";
    EXPECT_EQ(store->items().first().sourceApp, QStringLiteral("Editor"));
    EXPECT_TRUE(QFileInfo(store->files().fileURL(store->items().first())).size() > 0);
}

TEST_F(HeldSaves, DrainGivesUpAfterItsBudgetAndTheSaveStillEnds)
{
    service->save(pattern({40, 20}), 1, std::nullopt);
    // The gate stays shut, so 50 ms run out and the drain answers false. The save is not given up:
    // it lands in the store once the gate opens and events are handled again.
    EXPECT_FALSE(service->drainPendingSaves(std::chrono::milliseconds(50)));
    EXPECT_TRUE(store->items().isEmpty());
    gate.open();
    EXPECT_TRUE(waitForItems(1));
}

TEST_F(CaptureServiceTest, DrainRetriesAFailedIndexSave)
{
    service->save(pattern({10, 10}), 1, std::nullopt);
    ASSERT_TRUE(waitForItems(1));
    {
        // The fault is in force for this block. Closing the item changes the list, the write of
        // the index fails with a full disk, and the change is left in memory as unsaved.
        const FileFaults::Injected injected({FileFaults::Step::write, 0, ENOSPC});
        store->close(store->items().first().id);
    }
    ASSERT_TRUE(store->hasUnsavedChanges());
    // No picture is pending here; what the drain has to finish is the index, and the disk works
    // again.
    EXPECT_TRUE(service->drainPendingSaves());
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(CaptureServiceTest, ANameThatCannotBeReservedFailsTheSaveAtOnce)
{
    bool written = false;
    CaptureService::Environment watched;
    // Records the call and reports success in one expression, so a write that did happen would not
    // be taken for the failure under test.
    watched.writePng = [&](const QImage&, const QString&, double) { return written = true; };
    service = make(watched);
    // With the folder gone there is nowhere to take a name, and the save ends before the PNG
    // writer is reached.
    ASSERT_TRUE(QDir(store->files().capturesDirectory()).removeRecursively());
    service->save(pattern({10, 10}), 1, std::nullopt);
    // Checked without waiting: this failure is reported from within save().
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QStringLiteral("캡처를 저장하지 못했습니다"));
    // The failed save left nothing pending that could hold up a drain.
    EXPECT_TRUE(service->drainPendingSaves());
    EXPECT_FALSE(written);
}

// The store and the settings on a tmpfs of their own that the test fills. Mounting needs root,
// which the test runs have; elsewhere the tests are skipped.
class FullDisk : public CaptureServiceTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "not root: cannot mount the small tmpfs this test fills";
        CaptureServiceTest::SetUp();
        disk = home.path() + "/disk";
        QDir().mkpath(disk);
        // One megabyte is 256 pages of 4096 bytes, so the test can fill it quickly.
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
        // The service goes first because the settings and the store it works with are about to be
        // replaced by ones on the small disk.
        service.reset();
        defaults = std::make_unique<UserDefaults>(QStringLiteral("test.capture"), disk + "/config");
        settings = std::make_unique<Settings>(*defaults, QStringLiteral("ai.tamberlin.kivano"), center);
        relaunchStore();
        // Puts a known value into the settings file while there is still room, for the test to
        // find unchanged later.
        settings->setHistoryDays(30);
    }
    void TearDown() override
    {
        service.reset();
        store.reset();
        // The service and the store are closed before this. Detaching takes the mount away even if
        // some file on it is still open.
        if (mounted)
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
        CaptureServiceTest::TearDown();
    }
    // Opens a new store on the same folder, so its items come from the index on disk and not from
    // memory, as at a new launch. The settings object is kept.
    void relaunchStore()
    {
        service.reset();
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(disk + "/Kivano", environment);
        service = make({});
    }
    // Fills the disk a page at a time; the last `freePages` pages are given back.
    void fill(int freePages)
    {
        QFile filler(disk + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray page(4096, 'x');
        // Written through the handle, past QFile's buffer, so the full disk shows at once. The
        // loop ends with the first write that does not take a whole page.
        while (::write(filler.handle(), page.constData(), size_t(page.size())) == page.size()) {
        }
        ASSERT_EQ(errno, ENOSPC);
        // Cuts whole pages off the filler: fill(0) leaves no room and fill(1) leaves 4096 bytes.
        ASSERT_EQ(::ftruncate(filler.handle(), filler.size() - qint64(freePages) * page.size()), 0);
    }
    QByteArray settingsBytes() const { return readFile(defaults->filePath()); }
    QByteArray indexBytes() const { return readFile(store->files().indexURL()); }
    // A file that cannot be opened reads as empty, so the test first makes sure that its starting
    // contents are not.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Reads the app's real toast panel, because the store's warning does not pass through the hook
    // that fills `toasts`. Empty when there is no panel, no label or nothing showing.
    static QString toastText()
    {
        auto* label = Toast::panel() ? Toast::panel()->findChild<QLabel*>(QStringLiteral("toastText")) : nullptr;
        return label && Toast::panel()->isVisible() ? label->text() : QString();
    }

    QString disk;
    bool mounted = false;
};

TEST_F(FullDisk, NothingIsLostAndTheUserIsTold)
{
    service->save(pattern({20, 20}), 1, std::nullopt);
    ASSERT_TRUE(waitForItems(1));
    const QByteArray index = indexBytes();
    const QByteArray stored = settingsBytes();
    ASSERT_FALSE(index.isEmpty());
    ASSERT_FALSE(stored.isEmpty());

    // No room at all: the capture cannot be written, and neither can a setting.
    fill(0);
    clock = clock.addSecs(1);
    service->save(pattern({20, 20}), 1, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.last().text, QStringLiteral("캡처를 저장하지 못했습니다"));
    settings->setHistoryDays(3);
    // The write failed, so the setting keeps its old value of 30 in memory and does not drift from
    // the file.
    EXPECT_EQ(settings->historyDays(), 30);
    EXPECT_EQ(settingsBytes(), stored);
    // The earlier index is still whole: a failed save leaves the old file's bytes alone.
    EXPECT_EQ(indexBytes(), index);

    // Room for the picture but not for the list: the capture stays on the stack and the user is told.
    QFile::remove(disk + "/filler");
    // A 20 by 20 picture has at most 1600 bytes of pixels at four bytes each, so its PNG fits into
    // the one free page and leaves none for a new index.
    fill(1);
    clock = clock.addSecs(1);
    service->save(pattern({20, 20}), 1, std::nullopt);
    ASSERT_TRUE(waitForItems(2));
    EXPECT_EQ(toastText(), QStringLiteral("캡처 목록을 저장하지 못했습니다"));
    EXPECT_TRUE(store->hasUnsavedChanges());
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(settingsBytes(), stored);

    // With room again, the next save writes the whole list and so brings in the item that had been
    // waiting in memory.
    QFile::remove(disk + "/filler");
    clock = clock.addSecs(1);
    service->save(pattern({20, 20}), 1, std::nullopt);
    ASSERT_TRUE(waitForItems(3));
    relaunchStore();
    // The first capture, the one whose index save failed and the last one. The capture that could
    // not be written at all is not among them.
    EXPECT_EQ(store->items().size(), 3);
    EXPECT_EQ(settings->historyDays(), 30);
}

namespace {

// The capture service with a stand-in for the screen-capture tool: a script that notes its
// arguments and then does what the test says with the path it was given.
class CaptureToolTest : public CaptureServiceTest {
protected:
    void useTool(const QString& action, CaptureService::Environment environment = {})
    {
        // Writes the script and makes a new service that runs it. Each run adds its arguments to a
        // file as one line, and the loop over the arguments leaves the last one, the output path,
        // in $out for the action to use.
        tool = home.path() + QStringLiteral("/fake-screencapture");
        // Giving both arguments to one arg() call replaces them in a single pass, so a percent
        // sign and digit inside the action are left as they are.
        const QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nfor out; do :; done\n%2\n")
                                   .arg(argumentsFile(), action);
        ASSERT_TRUE(test::writeFile(tool, script.toUtf8()));
        // Without the execute permission the script could not be started.
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.screencaptureTool = tool;
        service = make(environment);
    }

    QString argumentsFile() const { return home.path() + QStringLiteral("/tool-arguments"); }
    // One string for each run of the tool, its arguments joined by spaces.
    QStringList runs() const
    {
        return QString::fromUtf8(test::readFile(argumentsFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForRunEnd() { return test::waitUntil([&] { return !service->isCapturing(); }); }
    // Hidden files are listed too, so a check for an empty folder also covers temporary files left
    // behind.
    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A PNG the fake tool hands over: 300 × 200 at scale 2.
    QString shotFixture()
    {
        const QString path = home.path() + QStringLiteral("/shot.png");
        // The 144 dots per inch are what the service reads as scale 2. This is an EXPECT because a
        // fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(test::writeFile(path, test::encoded(pattern({300, 200}), "png", 144)));
        return path;
    }

    QString tool;
};

} // namespace

TEST_F(CaptureToolTest, TheToolsShotBecomesACardUnderTheNameTakenAtTheStart)
{
    useTool(QStringLiteral("cp '%1' \"$out\"").arg(shotFixture()));
    settings->setWindowBackground({CaptureBackground::Kind::none, 0, 1});
    service->capture(CaptureMode::window);
    EXPECT_TRUE(service->isCapturing());
    EXPECT_EQ(stackHidden, QList<bool>{true});
    // The clock moves on while the tool works, yet the name below keeps the time at which the
    // capture began.
    clock = clock.addSecs(30);
    ASSERT_TRUE(waitForItems(1));
    const CaptureItem item = store->items().first();
    EXPECT_EQ(item.fileName, QStringLiteral("Kivano 2026-03-05 at 14.07.09@2x.png"));
    EXPECT_EQ(item.scale, 2);
    EXPECT_EQ(item.pixelWidth, 300);
    EXPECT_EQ(item.sourceApp, QStringLiteral("Editor"));
    EXPECT_EQ(stackHidden, (QList<bool>{true, false}));
    // The tool's file has no "@2x": the scale is known only from the finished shot, so the mark is
    // added when the file moves in among the captures.
    const QString staged = store->files().toolStagingDirectory() + QStringLiteral("/Kivano 2026-03-05 at 14.07.09.png");
    EXPECT_EQ(runs(), QStringList{QStringLiteral("-i -W ") + staged});
    // Nothing remains in the staging folder once the capture is stored, neither the shot nor its
    // note.
    EXPECT_TRUE(entries(store->files().toolStagingDirectory()).isEmpty());
    EXPECT_TRUE(entries(store->files().originalsDirectory()).isEmpty()) << "no background, no kept original";
}

TEST_F(CaptureToolTest, NoFileEndsSilentlyAndTheStackComesBack)
{
    // A tool that ends without a file counts as a cancelled pick, so there is no toast even though
    // its exit code reports a failure.
    useTool(QStringLiteral("exit 1"));
    service->capture(CaptureMode::window);
    ASSERT_TRUE(waitForRunEnd());
    QCoreApplication::processEvents();
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(stackHidden, (QList<bool>{true, false}));
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(CaptureToolTest, AnUnreadableFileIsToldAndStaysOutOfTheCapturesUntilTheNextLaunch)
{
    useTool(QStringLiteral("echo garbage > \"$out\""));
    service->capture(CaptureMode::window);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts[0].text, QStringLiteral("캡처 파일을 읽지 못했습니다"));
    EXPECT_EQ(toasts[0].seconds, 1.6);
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(entries(store->files().capturesDirectory()).isEmpty());
    // The tool's file and its note, for the next launch to read again.
    EXPECT_EQ(entries(store->files().toolStagingDirectory()).size(), 2);
    // The step a launch takes, run by hand. The file is still unreadable, so it is cleared from
    // the staging folder and does not become a capture.
    store->intake().moveInToolShots();
    EXPECT_TRUE(entries(store->files().toolStagingDirectory()).isEmpty());
    EXPECT_TRUE(entries(store->files().capturesDirectory()).isEmpty());
}

TEST_F(CaptureToolTest, AMissingToolIsToldAndTheStackComesBack)
{
    settings->setPlaySound(false);
    // No script was set up, so the path from make() is used and the start fails. The stack was
    // hidden before that and has to be shown again.
    service->capture(CaptureMode::window);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_TRUE(toasts[0].text.startsWith(QStringLiteral("캡처를 시작하지 못했습니다: "))) << toasts[0].text.toStdString();
    EXPECT_EQ(toasts[0].seconds, 3);
    EXPECT_FALSE(service->isCapturing());
    EXPECT_EQ(stackHidden, (QList<bool>{true, false}));
}

TEST_F(CaptureToolTest, RequestsWhileTheToolRunsAreIgnored)
{
    const QString gate = home.path() + QStringLiteral("/gate");
    // The script waits for a file to appear and then writes no picture, so the run ends in silence
    // when the test lets it go.
    useTool(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done").arg(gate));
    service->capture(CaptureMode::window);
    // The line in the arguments file shows that the script is really running before the other
    // requests are made.
    ASSERT_TRUE(test::waitUntil([&] { return runs().size() == 1; }));
    // Full screen is among them: it needs no tool, but the running one keeps the whole service
    // busy.
    for (CaptureMode mode : {CaptureMode::window, CaptureMode::area, CaptureMode::fullscreen, CaptureMode::text})
        service->capture(mode);
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_FALSE(overlay.isOpen());
    ASSERT_TRUE(test::writeFile(gate, {}));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(runs().size(), 1);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CaptureToolTest, AWindowShotIsSetOnThePreferredBackgroundKeepingTheShotAsOriginal)
{
    const QString fixture = shotFixture();
    useTool(QStringLiteral("cp '%1' \"$out\"").arg(fixture));
    settings->setWindowBackground({CaptureBackground::Kind::solid, 2, 0});
    service->capture(CaptureMode::window);
    ASSERT_TRUE(waitForItems(1));
    const CaptureItem item = store->items().first();
    const int pad = 40; // max(0.05 · 300, 20 · 2)
    // The 40 pixels go on each side: 300 + 80 by 200 + 80 gives 380 by 280.
    EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), QSize(300 + 2 * pad, 200 + 2 * pad));
    EXPECT_EQ(item.scale, 2);
    const QImage padded(store->files().fileURL(item));
    // (2, 2) lies well inside the 40-pixel border, so it shows the background and not the shot.
    EXPECT_EQ(padded.pixel(2, 2), qRgb(0x11, 0x11, 0x11));
    // Compared byte for byte: the original is the tool's own file and not a new encoding of it.
    EXPECT_EQ(test::readFile(store->files().originalImage(item.id)), test::readFile(fixture));
    const QByteArray document = test::readFile(store->files().editDocument(item.id));
    // Compared as parsed JSON, so key order and spacing do not matter. The padding stays at the
    // chosen 0; the 40 pixels are a minimum applied when drawing.
    EXPECT_EQ(nlohmann::json::parse(document.toStdString()),
              nlohmann::json::parse(R"({"annotations": [], "background": {"kind": "solid", "preset": 2, "padding": 0}})"));
    EXPECT_TRUE(entries(store->files().toolStagingDirectory()).isEmpty());
}

// The kept files of a padded window shot fail, their folder's name taken by a plain file: the
// capture is still one, the editor's picture is the capture's own, and a relaunch finds no
// leftover shot to take for a second capture.
TEST_F(CaptureToolTest, AWindowShotWhoseKeptFilesFailIsOneCaptureAsTheEditorShowsIt)
{
    const QString fixture = shotFixture();
    // The expected size tells how far the work got. Without a kept original the shot stays
    // unpadded at 300 by 200; without an edit document the padding is drawn in for good, giving
    // 380 by 280.
    const struct {
        const char* name;
        QString blocked;
        QSize size;
    } cases[] = {
        {"the original cannot be kept: the shot as made", store->files().originalsDirectory(), {300, 200}},
        {"the edit document cannot be written: the padding drawn in", store->files().annotationsDirectory(), {380, 280}},
    };
    for (const auto& c : cases) {
        // Also gives the second round a service on the store that the first round opened anew.
        useTool(QStringLiteral("cp '%1' \"$out\"").arg(fixture));
        settings->setWindowBackground({CaptureBackground::Kind::solid, 2, 0});
        ASSERT_TRUE(QDir(c.blocked).removeRecursively());
        ASSERT_TRUE(test::writeFile(c.blocked, "not a folder"));
        service->capture(CaptureMode::window);
        ASSERT_TRUE(waitForItems(1)) << c.name;
        ASSERT_TRUE(waitForRunEnd());
        const CaptureItem item = store->items().first();
        EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), c.size) << c.name;
        // The file itself has to agree with the size in the index.
        EXPECT_EQ(QImageReader(store->files().fileURL(item)).size(), c.size) << c.name;
        // Both kept files are missing in either case: an original without its edit document is
        // taken away again, so the editor works from the capture's own picture.
        EXPECT_FALSE(QFileInfo::exists(store->files().originalImage(item.id))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(store->files().editDocument(item.id))) << c.name;
        EXPECT_TRUE(entries(store->files().toolStagingDirectory()).isEmpty()) << c.name;
        EXPECT_TRUE(toasts.isEmpty()) << c.name;

        ASSERT_TRUE(QFile::remove(c.blocked));
        service.reset();
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(home.dataHome() + QStringLiteral("/Kivano"), environment);
        // The two steps by which a launch picks up stray files. The count stays at one, so neither
        // finds a leftover of this capture.
        store->intake().moveInToolShots();
        store->intake().adoptUnindexedCaptures(media);
        EXPECT_EQ(store->items().size(), 1) << c.name;
        // Leaves an empty store, so that the next case can again wait for one item.
        store->deleteItems({item.id});
        ASSERT_TRUE(store->items().isEmpty());
    }
}

TEST_F(CaptureToolTest, AnAreaThroughTheToolIsNeverPadded)
{
    useTool(QStringLiteral("cp '%1' \"$out\"").arg(shotFixture()));
    settings->setUseSystemSelection(true);
    settings->setWindowBackground({CaptureBackground::Kind::solid, 2, 0});
    service->capture(CaptureMode::area);
    ASSERT_TRUE(waitForItems(1));
    // 300 and not 380: the background is a preference for window shots and is not applied here,
    // although it is set.
    EXPECT_EQ(store->items().first().pixelWidth, 300);
    // The path follows "-i" directly, so the window flag was not passed.
    EXPECT_TRUE(runs().first().startsWith(QStringLiteral("-i /")));
}

TEST_F(CaptureToolTest, TextThroughTheToolIsReadFromAPrivateFileThatIsThenRemoved)
{
    useTool(QStringLiteral("cp '%1' \"$out\"").arg(shotFixture()));
    settings->setUseSystemSelection(true);
    // The sound is on, yet the run below still carries "-x", so in text mode that flag does not
    // depend on the sound being off.
    settings->setPlaySound(true);
    service->capture(CaptureMode::text);
    ASSERT_TRUE(test::waitUntil([&] { return !shownTexts.isEmpty(); }));
    ASSERT_EQ(recognisedFiles.size(), 1);
    const QString path = recognisedFiles.first();
    EXPECT_EQ(runs(), QStringList{QStringLiteral("-x -i -s ") + path});
    // The shot goes to a folder in the runtime directory and not to the captures or the staging
    // folder, because text capture stores no picture.
    EXPECT_EQ(QFileInfo(path).absolutePath(), home.runtimeDir() + QStringLiteral("/kivano"));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("kivano-ocr-")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("인식된 글자")});
    EXPECT_TRUE(store->items().isEmpty());
}

// Without the media module, text capture says that text recognition is not available, on the
// overlay's road and on the system tool's, and copies nothing.
TEST_F(CaptureToolTest, TextCaptureWithoutTheMediaModuleSaysRecognitionIsNotAvailable)
{
    const std::unique_ptr<MediaCalls> withoutModule = MediaCalls::unavailable();
    // Set before useTool(), which makes the service and so fixes who does the reading.
    readers = withoutModule.get();
    useTool(QStringLiteral("cp '%1' \"$out\"").arg(shotFixture()));
    for (const bool systemSelection : {false, true}) {
        SCOPED_TRACE(systemSelection);
        toasts.clear();
        settings->setUseSystemSelection(systemSelection);
        service->capture(CaptureMode::text);
        if (!systemSelection)
            dragOnOverlay(overlay);
        ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].text, QStringLiteral("텍스트 인식을 쓸 수 없습니다"));
        EXPECT_EQ(toasts[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
        EXPECT_EQ(toasts[0].seconds, 3);
        // The service has to be free before the next round, or its request would be dropped as
        // busy.
        ASSERT_TRUE(waitForRunEnd());
    }
    EXPECT_EQ(runs().size(), 1) << "the second capture went through the tool";
    EXPECT_TRUE(shownTexts.isEmpty());
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(CaptureToolTest, MissingRecognitionDataIsToldApartFromNoText)
{
    // Empty text alone would mean that nothing was found; the engine value says that the data
    // needed for reading is missing.
    recognition = {QString(), TextRecognizer::Engine::noLanguageData};
    useTool(QStringLiteral("cp '%1' \"$out\"").arg(shotFixture()));
    settings->setUseSystemSelection(true);
    service->capture(CaptureMode::text);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts[0].text, QStringLiteral("텍스트 인식 데이터(tesseract-ocr-kor, tesseract-ocr-eng)가 없습니다"));
    EXPECT_EQ(toasts[0].seconds, 3);
    EXPECT_TRUE(shownTexts.isEmpty());
}

namespace {

// A window shot set on a background, held at one stage between the tool and the store until the
// test opens the gate: the tool waits for the gate file, the compose for the gate itself.
class WindowShotAtQuit : public CaptureToolTest {
protected:
    void SetUp() override
    {
        CaptureToolTest::SetUp();
        fixture = shotFixture();
        gateFile = home.path() + QStringLiteral("/gate");
        CaptureService::Environment held;
        // Runs when the shot is about to be set on its background. make() leaves this hook alone,
        // so it reaches the service.
        held.composingWindowShot = [this] { gate.pass(); };
        // The tool says the window is picked, then works until the gate opens.
        useTool(QStringLiteral("echo picked\nwhile [ ! -e '%1' ]; do sleep 0.05; done\ncp '%2' \"$out\"").arg(gateFile, fixture),
                held);
        settings->setWindowBackground({CaptureBackground::Kind::solid, 2, 0});
    }
    void TearDown() override
    {
        // Whatever stage is being held has to go on before the service is dropped, and the service
        // has to go before the gate its hook uses.
        openGate();
        service.reset();
        CaptureToolTest::TearDown();
    }
    // Opens both barriers, so it works for either stage and can be called again in TearDown.
    void openGate()
    {
        gate.open();
        test::writeFile(gateFile, {});
    }
    // The quit's drain, with the gate opened from elsewhere while it waits.
    bool quitOpeningTheGate()
    {
        // The drain keeps the test's thread, so the gate has to be opened from another one. The
        // delay makes it likely that the drain is already waiting by then.
        std::thread opener([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            openGate();
        });
        const bool drained = service->drainPendingSaves();
        opener.join();
        return drained;
    }
    // What the next launch finds: the shot on the stack, padded, its original kept.
    void expectTakenIn()
    {
        // Checks what is on disk through a newly opened store. No intake step is run here, so the
        // drain itself must have put the shot into the index.
        service.reset();
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(home.dataHome() + QStringLiteral("/Kivano"), environment);
        ASSERT_EQ(store->items().size(), 1);
        const CaptureItem item = store->items().first();
        EXPECT_TRUE(item.isOnStack);
        EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), QSize(380, 280));
        EXPECT_EQ(test::readFile(store->files().originalImage(item.id)), test::readFile(fixture));
        EXPECT_TRUE(entries(store->files().toolStagingDirectory()).isEmpty());
    }

    QString fixture;
    QString gateFile;
    Gate gate;
};

} // namespace

TEST_F(WindowShotAtQuit, TheToolStillRunning)
{
    service->capture(CaptureMode::window);
    // The tool has started and cannot finish, because its gate file does not exist yet.
    ASSERT_TRUE(test::waitUntil([&] { return runs().size() == 1; }));
    EXPECT_TRUE(quitOpeningTheGate());
    expectTakenIn();
}

TEST_F(WindowShotAtQuit, TheToolDoneAndTheComposeRunning)
{
    // Made before the capture so that the tool does not wait, which leaves the compose as the
    // stage that is held.
    test::writeFile(gateFile, {});
    service->capture(CaptureMode::window);
    ASSERT_TRUE(test::waitUntil([&] { return gate.reached(); }));
    EXPECT_TRUE(quitOpeningTheGate());
    expectTakenIn();
}

TEST_F(WindowShotAtQuit, TheComposeDoneAndTheMovePending)
{
    test::writeFile(gateFile, {});
    service->capture(CaptureMode::window);
    ASSERT_TRUE(test::waitUntil([&] { return gate.reached(); }));
    openGate();
    // No event is handled from here on: the move waits in the queue.
    const QString padded = store->files().capturesDirectory() + QLatin1Char('/') + capturesEntry(0);
    // Sleeps without handling events, for at most 500 times 10 ms. A new QFileInfo each time reads
    // the size afresh; the file exists empty from when its name was taken and grows once the
    // compose has written it.
    for (int tries = 0; tries < 500 && QFileInfo(padded).size() == 0; ++tries)
        QThread::msleep(10);
    ASSERT_GT(QFileInfo(padded).size(), 0);
    // The finished compose is still waiting in the queue, so the drain has to carry out the move
    // itself.
    EXPECT_TRUE(service->drainPendingSaves());
    expectTakenIn();
}

// A tool that has not said a window is picked has nothing to hand over: the quit ends it at once
// rather than wait out its budget.
TEST_F(CaptureToolTest, AQuitEndsAToolStillWaitingForAPick)
{
    const QString gate = home.path() + QStringLiteral("/gate");
    const QString ended = home.path() + QStringLiteral("/ended");
    const QString trapped = home.path() + QStringLiteral("/trapped");
    // The script sets its trap before it creates the `trapped` file, so that file shows it is
    // ready for the signal. It prints nothing about a pick, and since nobody creates the gate file
    // it would not end by itself.
    useTool(QStringLiteral("trap 'echo terminated > \"%1\"; exit 1' TERM\n: > '%4'\n"
                           "while [ ! -e '%2' ]; do sleep 0.05; done\ncp '%3' \"$out\"")
                .arg(ended, gate, shotFixture(), trapped));
    service->capture(CaptureMode::window);
    // The quit comes once the tool listens for it, as a real tool does from its start.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(trapped); }));
    // The budget is far longer than needed. The shell runs its trap once the current sleep of 0.05
    // seconds is over, so a true result shows that the tool was ended and not waited out.
    EXPECT_TRUE(service->drainPendingSaves(std::chrono::seconds(30))) << "the tool ended within the drain";
    EXPECT_EQ(test::readFile(ended), "terminated\n");
    EXPECT_FALSE(service->isCapturing());
    // The stack is shown again even though the run was cut short by the quit.
    EXPECT_EQ(stackHidden, (QList<bool>{true, false}));
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CaptureServiceTest, TheRecordingRoadPreparesTheChosenArea)
{
    HotKeyCenter keys(std::make_unique<test::FakeKeyGrabber>());
    RecordingController::Environment environment;
    environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
        toasts.append({text, symbol, seconds});
    };
    environment.setCaptureInProgress = [](bool) {};
    environment.setActiveScreen = [](quint32) {};
    environment.coversDesktop = [] { return false; };
    // A controller of the test's own, so the shared one and its phase are left alone.
    RecordingController recording(*settings, keys, media, environment);
    service = make({}, &recording);
    service->capture(CaptureMode::recording);
    ASSERT_TRUE(overlay.isOpen());
    dragOnOverlay(overlay);
    // Choosing the area brings the recording as far as preparing; it does not start by itself.
    EXPECT_EQ(recording.phase(), RecordingController::Phase::preparing);
    EXPECT_EQ(recording.rect().size(), QSizeF(50, 50));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(settings->lastSelection(), std::nullopt) << "a recording leaves the previous area alone";
    // Ends the preparation while the controller and its keys still exist.
    recording.cancel();
    EXPECT_EQ(recording.phase(), RecordingController::Phase::idle);
}
