#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/capture/SelectionView.h"
#include "app/capture/WallpaperProvider.h"
#include "app/recording/RecordingController.h"
#include "app/services/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "app/services/Settings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Screens.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "support/FakeKeyGrabber.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QImageReader>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;
using StillDisplay = ScreenSnapshotter::Display;

namespace {

struct ToastSeen {
    QString text;
    QString symbol;
    double seconds;
};

QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 200));
    return image;
}

// A capture service over a private store and settings, with stills, toasts, the shutter and the
// clock under the test's hand.
class CaptureServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(QStringLiteral("test.capture"), home.configHome());
        settings = std::make_unique<Settings>(*defaults, QStringLiteral("ai.tamberlin.kivano"), center);
        CaptureStore::Environment storeEnvironment;
        storeEnvironment.notifications = &center;
        store = std::make_unique<CaptureStore>(home.dataHome() + QStringLiteral("/Kivano"), storeEnvironment);
        wallpapers = std::make_unique<WallpaperProvider>();
        cover = std::make_unique<DesktopCover>(*wallpapers);
        screen = Screens::list().first();
        service = make({});
    }

    void TearDown() override
    {
        overlay.finish(SelectionOutcome::cancelled());
        RecordingController::shared().setPhase(RecordingController::Phase::idle);
    }

    std::unique_ptr<CaptureService> make(CaptureService::Environment environment,
                                         RecordingController* recording = nullptr)
    {
        if (!environment.takeStills)
            environment.takeStills = [this](const QList<StillDisplay>& displays, const QSet<quint32>&,
                                            ScreenSnapshotter::Completion done) {
                requested.append(displays);
                pending = done;
                if (autoAnswer)
                    answer();
            };
        environment.ensurePermission = [this] { return permitted; };
        environment.frontmostAppName = [] { return std::optional<QString>(QStringLiteral("Editor")); };
        environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
            toasts.append({text, symbol, seconds});
        };
        environment.playShutter = [this] { ++shutters; };
        environment.now = [this] { return clock; };
        environment.desktopShowsIcons = [] { return false; };
        environment.copyToClipboard = [this](const QUuid& id) { copied.append(id); };
        return std::make_unique<CaptureService>(
            CaptureService::Services{*store, *settings, overlay, *cover,
                                     recording ? *recording : RecordingController::shared(), activeScreen},
            environment);
    }

    // Drags a 50-point square on the first overlay window.
    void dragFrom10To60()
    {
        SelectionView* view = overlay.windows().first();
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), view->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 60));
    }

    // Answers the last still request with a still of each display, or with an error.
    void answer(const QString& error = {})
    {
        ScreenSnapshotter::Result result;
        result.error = error;
        if (error.isEmpty())
            for (const StillDisplay& display : requested.last())
                result.images.insert(display.id, still);
        auto done = std::exchange(pending, nullptr);
        done(result);
    }

    bool waitForItems(int count)
    {
        return test::waitUntil([&] { return store->items().size() == count; }, 5000);
    }

    QString capturesEntry(int index) const
    {
        return QDir(store->capturesDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name).value(index);
    }

    test::TempHome home;
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<CaptureStore> store;
    std::unique_ptr<WallpaperProvider> wallpapers;
    std::unique_ptr<DesktopCover> cover;
    SelectionOverlay overlay;
    ActiveScreen activeScreen;
    Screen screen;
    std::unique_ptr<CaptureService> service;

    QDateTime clock = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    bool permitted = true;
    bool autoAnswer = true;
    QImage still = pattern(Screens::list().first().nativeGeometry.size());
    QList<QList<StillDisplay>> requested;
    ScreenSnapshotter::Completion pending;
    QList<ToastSeen> toasts;
    QList<QUuid> copied;
    int shutters = 0;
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
    EXPECT_EQ(requested.size(), 1);
    answer();
    EXPECT_FALSE(service->isCapturing());

    service->capture(CaptureMode::area); // the overlay opens and stays open
    ASSERT_TRUE(pending);
    answer();
    ASSERT_TRUE(overlay.isOpen());
    EXPECT_TRUE(service->isCapturing()) << "held while the overlay is open";
    service->capture(CaptureMode::area);
    service->capture(CaptureMode::fullscreen);
    EXPECT_EQ(requested.size(), 2);
    EXPECT_TRUE(toasts.isEmpty());
    overlay.finish(SelectionOutcome::cancelled());
    EXPECT_FALSE(service->isCapturing());
}

TEST_F(CaptureServiceTest, EveryRequestDuringARecordingIsRefusedWithAToast)
{
    for (auto phase : {RecordingController::Phase::preparing, RecordingController::Phase::countdown,
                       RecordingController::Phase::recording, RecordingController::Phase::paused}) {
        RecordingController::shared().setPhase(phase);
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
    settings->setUseSystemSelection(true);
    for (CaptureMode mode : {CaptureMode::area, CaptureMode::text, CaptureMode::window}) {
        toasts.clear();
        service->capture(mode);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_TRUE(toasts[0].text.startsWith(QStringLiteral("캡처를 시작하지 못했습니다: "))) << toasts[0].text.toStdString();
        EXPECT_EQ(toasts[0].seconds, 3);
    }
    EXPECT_TRUE(requested.isEmpty());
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
    EXPECT_EQ(item.fileName, QStringLiteral("Kivano 2026-03-05 at 14.07.09.png"));
    EXPECT_EQ(item.sourceApp, QStringLiteral("Editor"));
    EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), still.size());
    EXPECT_EQ(QImage(store->fileURL(item)).convertToFormat(QImage::Format_RGB32), still);
    EXPECT_EQ(shutters, 1);
    EXPECT_EQ(settings->lastSelection(), std::nullopt);
    EXPECT_TRUE(copied.isEmpty());
}

TEST_F(CaptureServiceTest, CopyAfterCaptureCopiesTheNewCapture)
{
    settings->setCopyAfterCapture(true);
    service->capture(CaptureMode::fullscreen);
    ASSERT_TRUE(waitForItems(1));
    EXPECT_EQ(copied, (QList<QUuid>{store->items().first().id}));
    EXPECT_TRUE(store->items().first().isOnStack);
}

TEST_F(CaptureServiceTest, FreezingFailsWithoutAFullScreenShotInPlaceOfATimerOrARecording)
{
    autoAnswer = false;
    for (CaptureMode mode : {CaptureMode::selfTimer, CaptureMode::scrolling, CaptureMode::recording}) {
        toasts.clear();
        service->capture(mode);
        answer(QStringLiteral("no display"));
        EXPECT_FALSE(service->isCapturing());
        EXPECT_FALSE(overlay.isOpen());
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].text, QStringLiteral("캡처를 시작하지 못했습니다: no display"));
        EXPECT_EQ(toasts[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
    }
    // an area falls back to the system tool, which this build does not have
    toasts.clear();
    service->capture(CaptureMode::area);
    answer(QStringLiteral("no display"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_NE(toasts[0].text, QStringLiteral("캡처를 시작하지 못했습니다: no display"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(CaptureServiceTest, AnAreaIsStoredAndRemembered)
{
    service->capture(CaptureMode::area);
    ASSERT_TRUE(overlay.isOpen());
    SelectionView* view = overlay.windows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 80), view->mapToGlobal(QPointF(140, 80)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(140, 80));
    ASSERT_TRUE(waitForItems(1));
    const double height = screen.size().height();
    EXPECT_EQ(settings->lastSelection(), (StoredSelection{screen.displayNumber, QRectF(40, height - 80, 100, 50)}));
    EXPECT_EQ(QImage(store->fileURL(store->items().first())).convertToFormat(QImage::Format_RGB32),
              still.copy(40, 30, 100, 50));

    // the previous area cuts the same rectangle out of a fresh still
    still = pattern(still.size()).mirrored(true, false);
    clock = clock.addSecs(1);
    service->capture(CaptureMode::previousArea);
    ASSERT_TRUE(waitForItems(2));
    EXPECT_EQ(QImage(store->fileURL(store->items().last())).convertToFormat(QImage::Format_RGB32),
              still.copy(40, 30, 100, 50));
}

TEST_F(CaptureServiceTest, TextAndTheOtherModesLeaveThePreviousAreaAlone)
{
    for (CaptureMode mode : {CaptureMode::text, CaptureMode::selfTimer}) {
        toasts.clear();
        service->capture(mode);
        ASSERT_TRUE(overlay.isOpen());
        dragFrom10To60();
        EXPECT_EQ(toasts.size(), 1) << int(mode);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->lastSelection(), std::nullopt);
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(CaptureServiceTest, PreviousAreaEdgeCases)
{
    service->capture(CaptureMode::previousArea);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].symbol, QStringLiteral("rectangle.dashed"));
    EXPECT_EQ(toasts[0].seconds, 2.5);

    settings->setLastSelection(StoredSelection{12345, QRectF(0, 0, 10, 10)});
    service->capture(CaptureMode::previousArea);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[1].text, QStringLiteral("이전 영역이 있던 화면을 찾지 못했습니다"));
    EXPECT_EQ(toasts[1].symbol, QStringLiteral("display.trianglebadge.exclamationmark"));

    // partly outside: clipped to the screen (a shrunk resolution)
    const QSizeF size = screen.size();
    settings->setLastSelection(StoredSelection{screen.displayNumber, QRectF(size.width() - 30, -20, 100, 50)});
    service->capture(CaptureMode::previousArea);
    ASSERT_TRUE(waitForItems(1));
    const CaptureItem item = store->items().first();
    EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), QSize(30, 30));

    // wholly outside: nothing, silently
    settings->setLastSelection(StoredSelection{screen.displayNumber, QRectF(size.width() + 10, 0, 100, 50)});
    service->capture(CaptureMode::previousArea);
    QTest::qWait(50);
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_EQ(toasts.size(), 2);

    autoAnswer = false;
    service->capture(CaptureMode::previousArea);
    answer(QStringLiteral("gone"));
    ASSERT_EQ(toasts.size(), 3);
    EXPECT_EQ(toasts[2].text, QStringLiteral("캡처하지 못했습니다: gone"));
    EXPECT_EQ(toasts[2].seconds, 3);
    EXPECT_FALSE(service->isCapturing());
}

TEST_F(CaptureServiceTest, SavesInOneSecondGetNumberedNamesAndDoubleScaleIsMarked)
{
    service->save(pattern({40, 20}), 1, std::nullopt);
    service->save(pattern({40, 20}), 2, std::nullopt);
    ASSERT_TRUE(waitForItems(2));
    QStringList names;
    for (const CaptureItem& item : store->items())
        names.append(item.fileName);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Kivano 2026-03-05 at 14.07.09 (2)@2x.png", "Kivano 2026-03-05 at 14.07.09.png"}));
    const CaptureItem doubled = store->items().first().scale == 2 ? store->items().first() : store->items().last();
    EXPECT_EQ(doubled.scale, 2);
    EXPECT_EQ(QImageReader(store->fileURL(doubled)).read().dotsPerMeterX(), 5669);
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
    EXPECT_EQ(capturesEntry(0), QString());
    EXPECT_EQ(shutters, 1) << "the shutter plays whatever the outcome";

    settings->setPlaySound(false);
    service->save(pattern({10, 10}), 1, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(shutters, 1);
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
    RecordingController recording(*settings, keys, environment);
    service = make({}, &recording);
    service->capture(CaptureMode::recording);
    ASSERT_TRUE(overlay.isOpen());
    dragFrom10To60();
    EXPECT_EQ(recording.phase(), RecordingController::Phase::preparing);
    EXPECT_EQ(recording.rect().size(), QSizeF(50, 50));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(settings->lastSelection(), std::nullopt) << "a recording leaves the previous area alone";
    recording.cancel();
    EXPECT_EQ(recording.phase(), RecordingController::Phase::idle);
}
