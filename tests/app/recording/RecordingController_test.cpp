/*
 * Drives the recording controller through its phases with a fake recorder, a fake key grabber and
 * an environment of lambdas that log what the controller asks for. A test prepares a region,
 * begins the countdown, waits for the recorder to be made, and then answers its start, stop or
 * cancel callback by hand, so it decides when each step completes. The fixture's lists and flags
 * are both the log that is checked and the switches that steer the environment. Two tests at the
 * end cover the panel's placement and the click ripples without a controller.
 */
#include "app/recording/ClickHighlighter.h"
#include "app/recording/RecordingController.h"
#include "app/services/Settings.h"
#include "app/widgets/ToggleChip.h"
#include "core/shell/URLCommandParameters.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/FakeKeyGrabber.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

using namespace kivano;
using Phase = RecordingController::Phase;

namespace {

// A recorder whose answers the test gives by hand.
class FakeRecorder : public ScreenRecorder {
public:
    // The attempt number only sets the file name, so attempt 2 records to movie-2.mp4.
    explicit FakeRecorder(int attempt)
        : ScreenRecorder(QSize(640, 480), QStringLiteral("movie-%1.mp4").arg(attempt))
        , attempt(attempt)
    {
    }
    // The callback is stored and not called, so the controller stays in its starting phase until a
    // test calls startDone. A filled startDone also proves that start() was reached, which
    // waitForRecorder() relies on.
    void start(std::function<void(std::optional<RecorderError>)> done) override { startDone = std::move(done); }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stop(std::function<void(std::optional<Result>)> done) override { stopDone = std::move(done); }
    void cancel(std::function<void()> done) override
    {
        // Set as soon as the cancel is asked for, while cancelDone waits for the test, so the
        // request and its completion can be checked apart.
        cancelled = true;
        cancelDone = std::move(done);
    }

    int attempt;
    std::function<void(std::optional<RecorderError>)> startDone;
    std::function<void(std::optional<Result>)> stopDone;
    std::function<void()> cancelDone;
    bool cancelled = false;
    int pauses = 0;
    int resumes = 0;
};

const Hotkey kEsc(53, HotkeyModifiers());
const Hotkey kReturn(36, HotkeyModifiers());

class RecordingControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a countdown, beginCountdown() goes straight to the starting phase, which
        // startRecording() asserts. The countdown test turns it back on.
        settings.setRecordingCountdown(false);
        auto fake = std::make_unique<test::FakeKeyGrabber>();
        // The plain pointer has to be taken before the move, since the key centre owns the grabber
        // from then on.
        grabber = fake.get();
        keys = std::make_unique<HotKeyCenter>(std::move(fake));
        screen.name = QStringLiteral("FAKE");
        // This number comes back in the log of cover calls as "begin 7" and "end 7", and as the
        // active screen.
        screen.displayNumber = 7;
        screen.nativeGeometry = QRect(0, 0, 1440, 900);
        controller = std::make_unique<RecordingController>(settings, *keys, media, environment());
    }

    RecordingController::Environment environment()
    {
        RecordingController::Environment e;
        e.makeRecorder = [this](const Screen&, const QRectF& rect, const ScreenRecorder::Options& options,
                                const QString&) -> Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError> {
            // Fails before anything is appended, so a failed creation leaves recorders and
            // madeWith as they were.
            if (failCreation)
                return unexpected(ScreenRecorder::RecorderError{ScreenRecorder::RecorderError::Kind::displayNotFound, {}});
            auto recorder = std::make_unique<FakeRecorder>(int(recorders.size()) + 1);
            // The controller gets the ownership and the list keeps a plain pointer, so a test may
            // use a recorder only while the controller still holds it. Both lists grow together:
            // madeWith[0] belongs to recorder(1).
            recorders.append(recorder.get());
            madeWith.append({rect, options});
            return std::unique_ptr<ScreenRecorder>(std::move(recorder));
        };
        e.toast = [this](const QString& text, const QString&, double) { toasts.append(text); };
        e.setCaptureInProgress = [this](bool on) { captureInProgress = on; };
        e.setActiveScreen = [this](quint32 number) { activeScreen = number; };
        e.coversDesktop = [this] { return covers; };
        e.beginCover = [this](quint32 display, std::function<void()> done) {
            coverCalls.append(QStringLiteral("begin %1").arg(display));
            // The cover reports itself ready at once, so a start does not have to wait for it.
            done();
        };
        e.endCover = [this](quint32 display) { coverCalls.append(QStringLiteral("end %1").arg(display)); };
        e.microphoneAllowed = [this] { return microphone; };
        e.recordHotkey = [] { return std::optional<Hotkey>(); };
        // Each reservation names the same files in the temporary home. Tests create m.mp4, m.json
        // and r.mp4 there themselves, because the fake recorder writes nothing, and then check
        // whether the controller removed them.
        e.reserve = [this](const QDateTime&, double, const std::optional<QString>&, RecordingFormat) {
            ++reservations;
            return std::optional(RecordingFiles::Reservation{home.path() + "/m.mp4", home.path() + "/m.json",
                                                             home.path() + "/r.mp4", QUuid::createUuid(),
                                                             home.path() + "/o.mp4"});
        };
        e.deliver = [this](const std::optional<ScreenRecorder::Result>& result, const RecordingFiles::Reservation&,
                           RecordingFormat format, QSizeF size, const std::optional<QString>& app) {
            delivered.append({result.has_value(), size, app});
            deliveredFormats.append(format);
        };
        return e;
    }

    // Counts from 1, like the attempts. QList::value() gives a null pointer when that recorder has
    // not been made yet.
    FakeRecorder* recorder(int n) const { return recorders.value(n - 1); }
    bool waitForRecorder(int n) const
    {
        // The size is tested first because recorder(n) is null until the nth recorder exists.
        // Waiting for startDone as well makes sure the callback can be called, as calling an empty
        // std::function throws.
        return test::waitUntil([&] { return recorders.size() >= n && recorder(n)->startDone; }, 3000);
    }
    // Prepares a 400 × 300 region and starts at once (no countdown).
    void startRecording(int n)
    {
        controller->prepare(screen, QRectF(100, 100, 400, 300), QStringLiteral("Editor"));
        controller->beginCountdown();
        ASSERT_EQ(controller->phase(), Phase::starting);
        ASSERT_TRUE(waitForRecorder(n));
        recorder(n)->startDone(std::nullopt);
        ASSERT_EQ(controller->phase(), Phase::recording);
    }

    // Keeps only whether a result came, since a delivery is also made when the recorder stops with
    // nothing.
    struct Delivery {
        bool hasResult;
        QSizeF size;
        std::optional<QString> app;
    };

    test::TempHome home;
    NotificationCenter center;
    // Members are built in the order they are declared: home has to come before defaults, and
    // defaults and center before settings, because each is passed to the next.
    UserDefaults defaults{QStringLiteral("ai.tamberlin.kivano"), home.configHome()};
    Settings settings{defaults, QStringLiteral("ai.tamberlin.kivano"), center};
    test::FakeKeyGrabber* grabber = nullptr;
    std::unique_ptr<HotKeyCenter> keys;
    InProcessMediaCalls media;
    Screen screen;
    std::unique_ptr<RecordingController> controller;
    QList<FakeRecorder*> recorders;
    QList<std::pair<QRectF, ScreenRecorder::Options>> madeWith;
    QStringList toasts;
    QStringList coverCalls;
    QList<Delivery> delivered;
    QList<RecordingFormat> deliveredFormats;
    bool captureInProgress = false;
    quint32 activeScreen = 0;
    bool covers = false;
    bool microphone = false;
    bool failCreation = false;
    int reservations = 0;
};

} // namespace

TEST_F(RecordingControllerTest, PrepareTakesRegionsOfAtLeastSixteenPointsClippedToTheScreen)
{
    // Making a region whole moves its edges outwards: x from 10.4 to 25.6 becomes 10 to 26, a
    // width of 16, and y from 10.6 to 30.6 becomes 10 to 31, a height of 21. A width of 15.2
    // therefore passes the limit of 16.
    const struct {
        QRectF rect;
        std::optional<QRectF> region;
    } cases[] = {
        {{1300, 800, 400, 300}, QRectF(1300, 800, 140, 100)}, // past the corner: clipped
        {{10.4, 10.6, 15.2, 20}, QRectF(10, 10, 16, 21)},      // made integral outwards
        {{0, 0, 16, 16}, QRectF(0, 0, 16, 16)},
        {{1425, 0, 40, 40}, std::nullopt}, // 15 points left after clipping
        {{0, 0, 15, 100}, std::nullopt},
        // Sides from a URL: clipped before they are made whole, so nothing overflows.
        {{0, 0, 1e300, 1e300}, QRectF(0, 0, 1440, 900)},
        {{0, 0, 1e10, 1e10}, QRectF(0, 0, 1440, 900)},
        {{0, 0, -1e300, -1e300}, std::nullopt},
        {{0, 0, qQNaN(), qQNaN()}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison below also proves that a refusal gives exactly
        // one toast.
        toasts.clear();
        controller->prepare(screen, c.rect, std::nullopt);
        if (!c.region) {
            EXPECT_EQ(controller->phase(), Phase::idle);
            EXPECT_EQ(toasts, QStringList{QString::fromUtf8("녹화할 영역이 너무 작습니다")});
            continue;
        }
        EXPECT_EQ(controller->phase(), Phase::preparing);
        EXPECT_EQ(controller->rect(), *c.region);
        // Back to idle, since a prepare during the preparing phase is ignored and the next case
        // would keep this rectangle.
        controller->cancel();
    }
}

// A region from a URL read, flipped and prepared as the shell hands it on.
TEST_F(RecordingControllerTest, URLRegionsOfHugeOrUnreadableSidesPrepareTheScreenOrAreRefused)
{
    // The infinite sides and 1e999, which is beyond the range of a double, must act like a very
    // large number and end up clipped to the screen. Negative sides and nan leave no usable area,
    // and nan in the origin alone is enough for a refusal.
    const struct {
        const char* query;
        bool wholeScreen; // otherwise refused as too small
    } cases[] = {
        {"x=0&y=0&width=1e300&height=1e300", true},
        {"x=0&y=0&width=inf&height=inf", true},
        {"x=0&y=0&width=1e999&height=1e999", true},
        {"x=-1e300&y=-1e300&width=inf&height=inf", true},
        {"x=0&y=0&width=-1e300&height=-1e300", false},
        {"x=0&y=0&width=nan&height=nan", false},
        {"x=nan&y=nan&width=640&height=480", false},
    };
    for (const auto& c : cases) {
        toasts.clear();
        const auto items = URLCommandParameters::items(QUrl(QString("kivano://record-screen?") + c.query));
        const auto region = URLCommandParameters::region(items, {double(screen.size().height())});
        // Reading the URL must succeed even for nan. The refusal is left to prepare(), which stays
        // idle and shows the toast.
        ASSERT_TRUE(region) << c.query;
        controller->prepare(screen, region->rect, std::nullopt);
        if (!c.wholeScreen) {
            EXPECT_EQ(controller->phase(), Phase::idle) << c.query;
            EXPECT_EQ(toasts, QStringList{QString::fromUtf8("녹화할 영역이 너무 작습니다")}) << c.query;
            continue;
        }
        EXPECT_EQ(controller->phase(), Phase::preparing) << c.query;
        EXPECT_EQ(controller->rect(), QRectF(0, 0, 1440, 900)) << c.query;
        EXPECT_TRUE(toasts.isEmpty()) << c.query;
        controller->cancel();
    }
}

TEST_F(RecordingControllerTest, PreparingHidesTheStackRegistersItsKeysAndIgnoresASecondPrepare)
{
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    EXPECT_TRUE(captureInProgress);
    EXPECT_EQ(activeScreen, 7u);
    EXPECT_TRUE(grabber->grabbed.contains(kEsc));
    EXPECT_TRUE(grabber->grabbed.contains(kReturn));
    ASSERT_TRUE(controller->panel());
    EXPECT_TRUE(controller->border()) << "not full screen: the border shows";
    // A second region while the first is being prepared must change nothing, so the rectangle
    // checked next is still the first one.
    controller->prepare(screen, QRectF(0, 0, 100, 100), std::nullopt);
    EXPECT_EQ(controller->rect(), QRectF(100, 100, 400, 300));
    // Return does what beginCountdown() does, and with the countdown off it leads directly to
    // starting.
    grabber->press(kReturn);
    EXPECT_EQ(controller->phase(), Phase::starting);
    EXPECT_FALSE(grabber->grabbed.contains(kEsc)) << "Esc is not active while starting";
    EXPECT_FALSE(grabber->grabbed.contains(kReturn));
}

TEST_F(RecordingControllerTest, ARecordingRunsPausesAndStopsIntoADelivery)
{
    // The spy has to exist before the recording is prepared, or the first phase would be missing
    // from the list compared at the end.
    QSignalSpy phases(controller.get(), &RecordingController::phaseChanged);
    startRecording(1);
    EXPECT_EQ(madeWith[0].first, QRectF(100, 100, 400, 300));
    ASSERT_TRUE(controller->timeLabel());
    EXPECT_EQ(controller->timeLabel()->text(), "0:00");
    controller->togglePause();
    EXPECT_EQ(controller->phase(), Phase::paused);
    // Taken while paused and compared after resuming, since the panel may change its width between
    // the two. One pixel of difference is allowed because QRect rounds its centre to whole
    // numbers.
    const int centre = controller->panel()->geometry().center().x();
    controller->togglePause();
    EXPECT_EQ(controller->phase(), Phase::recording);
    EXPECT_NEAR(controller->panel()->geometry().center().x(), centre, 1) << "the panel keeps its centre";
    EXPECT_EQ(recorder(1)->pauses, 1);
    EXPECT_EQ(recorder(1)->resumes, 1);
    controller->stop();
    EXPECT_EQ(controller->phase(), Phase::finishing);
    EXPECT_FALSE(controller->panel());
    ASSERT_TRUE(recorder(1)->stopDone);
    ScreenRecorder::Result result;
    // The pixel size differs from the region on purpose: the delivery must carry the region's 400
    // × 300, not the recorder's 800 × 600.
    result.pixelSize = QSize(800, 600);
    recorder(1)->stopDone(result);
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_FALSE(captureInProgress);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_TRUE(delivered[0].hasResult);
    EXPECT_EQ(delivered[0].size, QSizeF(400, 300));
    EXPECT_EQ(delivered[0].app, QStringLiteral("Editor"));

    QList<Phase> seen;
    for (const QList<QVariant>& change : phases)
        seen.append(change.at(0).value<Phase>());
    EXPECT_EQ(seen, (QList<Phase>{Phase::preparing, Phase::starting, Phase::recording, Phase::paused,
                                  Phase::recording, Phase::finishing, Phase::idle}));
}

TEST_F(RecordingControllerTest, ALateStartOfACancelledAttemptSparesTheNextOnesHelpers)
{
    covers = true;
    settings.setHighlightClicks(true);
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    controller->beginCountdown();
    ASSERT_TRUE(waitForRecorder(1));
    // The recorder has not answered its start yet, but the controller is idle at once and can take
    // a new recording. The first attempt still holds its cover, so the log below shows two begins
    // and no end.
    controller->cancel();
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_EQ(toasts.last(), QString::fromUtf8("녹화를 취소했습니다"));

    startRecording(2);
    EXPECT_EQ(coverCalls, (QStringList{"begin 7", "begin 7"}));
    // The first attempt's start answers late: only its own recorder and cover go.
    recorder(1)->startDone(std::nullopt);
    EXPECT_TRUE(recorder(1)->cancelled);
    ASSERT_TRUE(recorder(1)->cancelDone);
    recorder(1)->cancelDone();
    EXPECT_EQ(coverCalls, (QStringList{"begin 7", "begin 7", "end 7"}));
    EXPECT_FALSE(recorder(2)->cancelled);
    EXPECT_EQ(controller->phase(), Phase::recording);
    EXPECT_EQ(toasts.count(QString::fromUtf8("녹화를 취소했습니다")), 1) << "no error toast for the late start";

    controller->stop();
    recorder(2)->stopDone(std::nullopt);
    // The second attempt releases its own cover when it stops, which makes two begins and two ends
    // in all.
    EXPECT_EQ(coverCalls.last(), "end 7");
    EXPECT_EQ(coverCalls.size(), 4);
}

// A quit finishes a running or paused recording's movie where it is, for the next launch to
// file, and delivers nothing now; a movie that holds nothing goes with its files.
TEST_F(RecordingControllerTest, AQuitFinishesTheRecordingForTheNextLaunch)
{
    // Running and paused recordings with a movie must keep their files; a running one whose
    // recorder returns no result must lose them.
    const struct {
        bool paused;
        bool recorded;
    } cases[] = {{false, true}, {true, true}, {false, false}};
    int n = 0;
    for (const auto& c : cases) {
        startRecording(++n);
        if (c.paused)
            controller->togglePause();
        for (const char* name : {"m.mp4", "m.json", "r.mp4"})
            ASSERT_TRUE(QFile(home.path() + "/" + name).open(QIODevice::WriteOnly));
        // Fetched now and captured by value, because the lambda runs later, inside endForQuit().
        FakeRecorder* running = recorder(n);
        // The movie is final while the quit waits.
        QTimer::singleShot(50, [running, recorded = c.recorded] {
            running->stopDone(recorded ? std::optional(ScreenRecorder::Result{}) : std::nullopt);
        });
        // The call waits for the recorder, so the answer has to be queued before it. It comes
        // after 50 ms, well within the limit of five seconds.
        controller->endForQuit(std::chrono::seconds(5));
        EXPECT_EQ(controller->phase(), Phase::idle) << n;
        EXPECT_FALSE(captureInProgress) << n;
        EXPECT_TRUE(delivered.isEmpty()) << n;
        for (const char* name : {"m.mp4", "m.json", "r.mp4"})
            EXPECT_EQ(QFile::exists(home.path() + "/" + name), c.recorded) << n << " " << name;
    }
}

// A quit while the recorder starts cancels it and lets its files and helpers go; before the
// recorder is made, nothing is reserved at all.
TEST_F(RecordingControllerTest, AQuitCancelsARecordingStillStarting)
{
    covers = true;
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    controller->beginCountdown();
    // Called right after beginCountdown(), before the recorder is made, so there is no recorder to
    // cancel and no reserved file to remove.
    controller->endForQuit(std::chrono::seconds(5));
    EXPECT_EQ(controller->phase(), Phase::idle);
    // The cancelled start lets the desktop's cover go once its settling is over.
    ASSERT_TRUE(test::waitUntil([&] { return coverCalls.size() == 2; }, 3000));
    EXPECT_TRUE(recorders.isEmpty());
    EXPECT_EQ(reservations, 0);
    EXPECT_EQ(coverCalls, (QStringList{"begin 7", "end 7"}));

    // Emptied so that the second half can expect its own single begin and end.
    coverCalls.clear();
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    controller->beginCountdown();
    ASSERT_TRUE(waitForRecorder(1));
    for (const char* name : {"m.mp4", "m.json", "r.mp4"})
        ASSERT_TRUE(QFile(home.path() + "/" + name).open(QIODevice::WriteOnly));
    FakeRecorder* starting = recorder(1);
    QTimer::singleShot(50, [starting] {
        // cancelDone is filled only once the quit has asked for the cancel, and calling it while
        // empty would throw.
        if (starting->cancelDone)
            starting->cancelDone();
    });
    controller->endForQuit(std::chrono::seconds(5));
    EXPECT_TRUE(starting->cancelled);
    EXPECT_EQ(controller->phase(), Phase::idle);
    for (const char* name : {"m.mp4", "m.json", "r.mp4"})
        EXPECT_FALSE(QFile::exists(home.path() + "/" + name)) << name;
    EXPECT_EQ(coverCalls, (QStringList{"begin 7", "end 7"}));
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(RecordingControllerTest, CancelRestartAndFailures)
{
    startRecording(1);
    // A restart cancels the running recorder and waits in finishing. Only the answer to that
    // cancel begins the new attempt, which makes a second recorder with the same region.
    controller->restart();
    EXPECT_EQ(controller->phase(), Phase::finishing);
    EXPECT_TRUE(controller->border()) << "the border stays for the new start";
    recorder(1)->cancelDone();
    EXPECT_EQ(controller->phase(), Phase::starting) << "no countdown: straight to a new start";
    ASSERT_TRUE(waitForRecorder(2));
    recorder(2)->startDone(std::nullopt);
    EXPECT_EQ(controller->phase(), Phase::recording);

    controller->cancel();
    EXPECT_EQ(controller->phase(), Phase::finishing);
    controller->cancel(); // finishing: nothing, no toast
    EXPECT_EQ(toasts.count(QString::fromUtf8("녹화를 취소했습니다")), 1);
    recorder(2)->cancelDone();
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_TRUE(delivered.isEmpty());

    // Creation happens some time after beginCountdown(), so the failure is waited for. The toast
    // joins the general message with the text for a display that was not found.
    failCreation = true;
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    controller->beginCountdown();
    ASSERT_TRUE(test::waitUntil([&] { return controller->phase() == Phase::idle; }, 3000));
    EXPECT_EQ(toasts.last(), QString::fromUtf8("녹화를 시작하지 못했습니다: 녹화할 화면을 찾지 못했습니다"));
}

TEST_F(RecordingControllerTest, AStartThatFailsResetsAndReleasesItsHelpers)
{
    covers = true;
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    controller->beginCountdown();
    ASSERT_TRUE(waitForRecorder(1));
    // A failed start still leaves a recorder to clean up: the controller must ask it to cancel,
    // and once that is answered the phase is idle and the cover released. The error's detail,
    // "disk full", ends the toast.
    recorder(1)->startDone(ScreenRecorder::RecorderError{ScreenRecorder::RecorderError::Kind::writer, "disk full"});
    ASSERT_TRUE(recorder(1)->cancelDone) << "a created recorder is cancelled";
    recorder(1)->cancelDone();
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_EQ(coverCalls, (QStringList{"begin 7", "end 7"}));
    EXPECT_EQ(toasts.last(), QString::fromUtf8("녹화를 시작하지 못했습니다: 파일을 만들지 못했습니다: disk full"));
}

TEST_F(RecordingControllerTest, AnUnexpectedStopSavesWhatWasRecorded)
{
    startRecording(1);
    // Handled like a stop and not like a cancel: the recorder is asked to stop, and its answer
    // leads to a delivery even with no result.
    recorder(1)->onUnexpectedStop(QStringLiteral("gone"));
    EXPECT_EQ(toasts.last(), QString::fromUtf8("화면 녹화가 중단되어 여기까지 저장합니다"));
    EXPECT_EQ(controller->phase(), Phase::finishing);
    recorder(1)->stopDone(std::nullopt);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_FALSE(delivered[0].hasResult);
}

TEST_F(RecordingControllerTest, AnEarlierRecordingsUnexpectedStopLeavesTheCurrentOneRunning)
{
    startRecording(1);
    // Copied while the first recorder still exists, since the controller may let it go once its
    // stop is answered.
    const auto firstStopped = recorder(1)->onUnexpectedStop;
    controller->stop();
    recorder(1)->stopDone(std::nullopt);
    startRecording(2);
    const int toastsBefore = int(toasts.size());
    firstStopped(QStringLiteral("gone"));
    EXPECT_EQ(controller->phase(), Phase::recording);
    EXPECT_EQ(toasts.size(), toastsBefore);
    // An empty stopDone proves that the late call from the first recorder did not reach the
    // second.
    EXPECT_FALSE(recorder(2)->stopDone);

    recorder(2)->onUnexpectedStop(QStringLiteral("gone"));
    EXPECT_EQ(controller->phase(), Phase::finishing) << "its own stop still stops it";
}

TEST_F(RecordingControllerTest, TheCountdownShowsThreeTwoOneThenStarts)
{
    settings.setRecordingCountdown(true);
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    controller->beginCountdown();
    EXPECT_EQ(controller->phase(), Phase::countdown);
    EXPECT_TRUE(grabber->grabbed.contains(kEsc));
    // Return is released because the countdown has already begun, while Esc stays grabbed so that
    // it can still be cancelled.
    EXPECT_FALSE(grabber->grabbed.contains(kReturn));
    ASSERT_TRUE(controller->countdownPanel());
    ASSERT_TRUE(test::waitUntil([&] { return controller->phase() == Phase::starting; }, 6000));
    EXPECT_FALSE(controller->countdownPanel());
    // Esc was released when starting began, so pressing it now must not cancel.
    grabber->press(kEsc);
    EXPECT_EQ(controller->phase(), Phase::starting);
}

TEST_F(RecordingControllerTest, TheFormatChipsSelectAndAGifRecordsWithoutSound)
{
    // Stored before prepare(), because the panel's chips take their first state from the settings.
    settings.setRecordingFormat(RecordingFormat::gif);
    settings.setRecordingFPS(60);
    settings.setRecordSystemAudio(true);
    settings.setRecordMicrophone(true);
    settings.setRecordingScaleToOneX(true);
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    auto* gif = controller->panel()->findChild<ToggleChip*>("gifChip");
    auto* mp4 = controller->panel()->findChild<ToggleChip*>("mp4Chip");
    auto* audio = controller->panel()->findChild<ToggleChip*>("systemAudioChip");
    auto* mic = controller->panel()->findChild<ToggleChip*>("microphoneChip");
    ASSERT_TRUE(gif && mp4 && audio && mic);
    // GIF stored: the sound chips rest, showing their stored states.
    EXPECT_TRUE(gif->isOn());
    EXPECT_FALSE(mp4->isOn());
    EXPECT_FALSE(audio->isEnabled());
    EXPECT_FALSE(mic->isEnabled());
    // Disabled but still on: choosing GIF must not overwrite the stored choice of sound.
    EXPECT_TRUE(audio->isOn());

    QTest::mouseClick(mp4, Qt::LeftButton);
    EXPECT_EQ(settings.recordingFormat(), RecordingFormat::mp4);
    EXPECT_TRUE(mp4->isOn());
    EXPECT_FALSE(gif->isOn());
    EXPECT_TRUE(audio->isEnabled());
    // The two format chips act as a pair in which one is on, so a click on the active chip must
    // not switch it off.
    QTest::mouseClick(mp4, Qt::LeftButton);
    EXPECT_TRUE(mp4->isOn()) << "the chip that is on stays on";
    QTest::mouseClick(gif, Qt::LeftButton);
    EXPECT_EQ(settings.recordingFormat(), RecordingFormat::gif);
    EXPECT_TRUE(gif->isOn());
    EXPECT_FALSE(mp4->isOn());
    EXPECT_FALSE(audio->isEnabled());

    controller->beginCountdown();
    ASSERT_TRUE(waitForRecorder(1));
    const ScreenRecorder::Options options = madeWith[0].second;
    EXPECT_EQ(options.fps, 60);
    EXPECT_FALSE(options.systemAudio) << "a GIF has no sound";
    EXPECT_FALSE(options.microphone);
    EXPECT_TRUE(options.scaleToOneX);
    // The stored choice asks for the microphone and the fixture does not allow one, yet no warning
    // may show, because a GIF does not use it.
    EXPECT_FALSE(toasts.contains(QString::fromUtf8("마이크 권한이 없어 마이크 없이 녹화합니다")));
    recorder(1)->startDone(std::nullopt);
    ASSERT_EQ(controller->phase(), Phase::recording);
    // Changed in the middle of the recording to show that the delivery uses the format from its
    // start and not the current setting.
    settings.setRecordingFormat(RecordingFormat::mp4);
    controller->stop();
    recorder(1)->stopDone(ScreenRecorder::Result{});
    ASSERT_EQ(deliveredFormats, QList<RecordingFormat>{RecordingFormat::gif}) << "the format it started with";
}

TEST_F(RecordingControllerTest, TheMicrophoneChipTurnsItselfOffWithoutASource)
{
    controller->prepare(screen, QRectF(100, 100, 400, 300), std::nullopt);
    auto* mic = controller->panel()->findChild<ToggleChip*>("microphoneChip");
    ASSERT_TRUE(mic);
    // The click asks for the microphone, but the environment reports none, so both the chip and
    // the setting must end up off.
    QTest::mouseClick(mic, Qt::LeftButton);
    EXPECT_FALSE(mic->isOn());
    EXPECT_FALSE(settings.recordMicrophone());
    EXPECT_EQ(toasts.last(), QString::fromUtf8("마이크를 찾지 못했습니다. 마이크를 연결한 뒤 다시 켜 주세요"));
    // The lambda reads this flag at each call, so the change counts for the next click without a
    // new controller.
    microphone = true;
    QTest::mouseClick(mic, Qt::LeftButton);
    EXPECT_TRUE(mic->isOn());
    EXPECT_TRUE(settings.recordMicrophone());
}

TEST(RecordingPanels, PanelSitsBelowAboveOrInsideTheRegion)
{
    const QRectF visible(0, 25, 1440, 875); // a top bar of 25
    const QSizeF panel(300, 46);
    // The gap to the region is 14. Below: 30 + 200 + 14 = 244. At the bottom, 890 + 14 + 46 = 950
    // would pass the visible edge at 900, so the panel goes above: 600 - 14 - 46 = 540. With no
    // room on either side it sits inside, 28 above the region's lower edge: 900 - 28 - 46 = 826.
    const struct {
        const char* name;
        QRectF region;
        QPointF origin;
    } cases[] = {
        {"at the top: below", {400, 30, 600, 200}, {550, 244}},
        {"at the bottom: above", {400, 600, 600, 290}, {550, 540}},
        {"full visible height: inside", {0, 25, 1440, 875}, {570, 826}},
        {"left edge: clamped", {0, 100, 100, 100}, {8, 214}},
        {"right edge: clamped", {1400, 100, 40, 100}, {1132, 214}},
    };
    // Across, the panel is centred on the region and kept 8 from the sides of the screen. For the
    // left region 50 - 150 = -100 becomes 8, and for the right one 1420 - 150 = 1270 becomes 1440
    // - 300 - 8 = 1132.
    for (const auto& c : cases)
        EXPECT_EQ(RecordingController::panelOrigin(panel, c.region, visible), c.origin) << c.name;
}

TEST(ClickHighlighter, RipplesAreOrangeOrBlueAndNeverOnOwnWindowsOrOtherScreens)
{
    ClickHighlighter clicks;
    clicks.start(QRect(0, 0, 200, 200), 1);
    clicks.setOwnWindows({42});
    // Times are in nanoseconds and passed in by the caller, so a ripple's age can be set without
    // waiting.
    const qint64 t0 = 1'000'000'000;
    QImage frame(200, 200, QImage::Format_RGB32);
    frame.fill(Qt::white);
    clicks.press(1, QPoint(50, 50), 0, t0);
    clicks.press(3, QPoint(150, 150), 0, t0);
    clicks.press(1, QPoint(100, 20), 42, t0);  // on our panel
    clicks.press(1, QPoint(300, 20), 0, t0);   // another screen
    clicks.press(2, QPoint(100, 100), 0, t0);  // middle button
    EXPECT_TRUE(clicks.paint(frame, QPoint(0, 0), t0 + 100'000'000));
    // Sampled 13 pixels right of the press, 100 ms into the ripple. The white background already
    // has full red and blue, so it is the drop in the other channel that proves a colour was
    // drawn.
    const QColor left = frame.pixelColor(50 + 13, 50);  // on the outline early on
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 200);
    const QColor right = frame.pixelColor(150 + 13, 150);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 200);
    EXPECT_EQ(frame.pixelColor(100, 20), QColor(Qt::white));
    EXPECT_EQ(frame.pixelColor(100, 100), QColor(Qt::white));

    QImage later(200, 200, QImage::Format_RGB32);
    later.fill(Qt::white);
    // An age of exactly kDuration already counts as over: nothing is painted and the image is left
    // alone.
    EXPECT_FALSE(clicks.paint(later, QPoint(0, 0), t0 + ClickHighlighter::kDuration)) << "gone after half a second";
    EXPECT_EQ(later.pixelColor(63, 50), QColor(Qt::white));
    clicks.stop();
    // After stop() a press must not be recorded, so even painting at the moment of the press draws
    // nothing.
    clicks.press(1, QPoint(50, 50), 0, t0);
    EXPECT_FALSE(clicks.paint(later, QPoint(0, 0), t0));
}
