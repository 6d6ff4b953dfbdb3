/*
 * Records the screen with the real program in a test X session, steering it with xdotool and the
 * tray menu, then checks the stored movies, GIFs, index entries and side files. Most tests choose
 * a region through startRecording, wait on log lines or windows instead of guessing at times,
 * stop, and read the result back with MovieReader. The fixtures provide the session, a private
 * home and stored settings, which have to be written before the program starts. Several tests end
 * the first program on purpose and launch a second one on the same home to see what it recovers.
 * Screen and movie positions differ by the region's top left corner, usually (300, 200).
 */
#include "RunningKivano.h"
#include "StatusNotifier.h"
#include "app/widgets/OverlayButton.h"
#include "core/recording/TrimDocument.h"
#include "platform/media/MovieReader.h"
#include "platform/screens/ScreenGrabber.h"
#include "support/DropTarget.h"
#include "support/MovieFixtures.h"
#include "support/PulseServer.h"
#include "support/SolidWindow.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <QUrl>
#include <cmath>
#include <iostream>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>

using namespace kivano;
using namespace kivano::test;

namespace {

void xdotool(const QStringList& arguments)
{
    // A failed assertion returns from this helper only. The test is marked as failed, but its
    // caller runs on unless it checks for that itself.
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0);
}

// A file that is missing, unreadable or not a JSON array gives an empty array, so callers check
// the size before they trust the first entry.
QJsonArray index(const QString& dataHome)
{
    QFile file(dataHome + "/Kivano/index.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
}

// The program's visible window 46 pixels high below the region: the preparation panel, later
// the recording panel.
QRect panelBelowRegion(qint64 pid)
{
    // The height picks out the panel, and the lower bound on y keeps out windows higher up. It
    // suits regions that end at 500 or below, so a region ending higher would need another bound.
    // A null rectangle means that no panel is up.
    for (const QRect& frame : visibleWindowFrames(pid))
        if (frame.height() == 46 && frame.y() > 500)
            return frame;
    return {};
}

// Chooses a region (by default 300,200 → 700,500) and starts after the 3-2-1.
void startRecording(RunningKivano& kivano, QPoint from = {300, 200}, QPoint to = {700, 500})
{
    xdotool({"key", "ctrl+shift+5"});
    // The keyboard grab shows that the program is ready for a region. A mouse press sent earlier
    // could reach whatever window lies beneath.
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << kivano.log().toStdString();
    // The drag passes through the midpoint, (500, 350) for the default region, so there is
    // movement between the press and the release.
    const QPoint middle = (from + to) / 2;
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y()), "mousemove", QString::number(to.x()),
             QString::number(to.y()), "mouseup", "1"});
    ASSERT_TRUE(waitUntil([&] { return !panelBelowRegion(kivano.pid()).isNull(); })) << kivano.log().toStdString();
    // The panel has to be up before this key is sent, since Return is what starts the countdown.
    xdotool({"key", "Return"});
    ASSERT_TRUE(kivano.waitForLog("recording started", 15000)) << kivano.log().toStdString();
}

// The recording panel's button with this title and symbol, counted from the panel's right edge:
// its inset of 11, the stop button, 6 apart and a 4-point spacer before it, then the buttons
// named before `title` from the right.
QPoint panelButton(const QRect& panel, const QStringList& fromTheRight)
{
    using Style = OverlayButton::Style;
    // Widths come from the program's own button class, so the computed positions follow its font
    // and padding instead of repeating pixel values.
    const auto width = [](const QString& title, const char* symbol, Style style) {
        return OverlayButton(title, QString::fromLatin1(symbol), style).preferredSize().width();
    };
    // QRect::right() is one less than the true edge, hence the + 1. With a panel ending at 700 and
    // a stop button 60 wide, 700 - 11 - 60 - 16 puts the right edge of the next button at 613.
    int right = panel.right() + 1 - 11 - width("정지", "stop.fill", Style::pill) - 6 - 4 - 6;
    const QMap<QString, const char*> symbols{{"취소", "xmark"}, {"다시", "arrow.counterclockwise"}};
    // Only the buttons before the last are skipped over, each with its gap of 6. For a single
    // title the loop does not run, and for 취소 then 다시 it steps past 취소. Every title passed in
    // needs an entry in `symbols`.
    for (qsizetype i = 0; i + 1 < fromTheRight.size(); ++i)
        right -= width(fromTheRight[i], symbols[fromTheRight[i]], Style::footer) + 6;
    return {right - width(fromTheRight.last(), symbols[fromTheRight.last()], Style::footer) / 2, panel.center().y()};
}

void click(QPoint point, int button = 1)
{
    xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()), "click", QString::number(button)});
}

// Whether a pixel of the tint lies within 30 pixels of a point of a frame.
bool tintedNear(const QImage& frame, QPoint at, const std::function<bool(const QColor&)>& isTint)
{
    // The search covers a square of 61 by 61 pixels. Points outside the frame are skipped, so `at`
    // may lie close to an edge.
    for (int y = at.y() - 30; y <= at.y() + 30; ++y)
        for (int x = at.x() - 30; x <= at.x() + 30; ++x)
            if (frame.rect().contains(x, y) && isTint(QColor(frame.pixel(x, y))))
                return true;
    return false;
}
bool orange(const QColor& c)
{
    // Comparing channels instead of matching one colour lets a translucent tint count. (255, 107,
    // 53) passes, as 255 is above 167 and 143, while any grey fails because its channels are
    // equal.
    return c.red() > c.green() + 60 && c.red() > c.blue() + 90;
}
bool blue(const QColor& c)
{
    // The counterpart of orange(): no colour can pass both, since one needs red well above blue
    // and the other blue well above red.
    return c.blue() > c.red() + 90 && c.blue() > c.green() + 30;
}

// Fresh noise 25 times a second: a movie of it fills a disk fast.
class NoiseWindow : public QWidget {
public:
    explicit NoiseWindow(const QRect& frame)
    {
        // Without a frame and out of the window manager's hands, the window covers exactly the
        // rectangle it is given, so it can fill a recorded region to the pixel.
        setWindowFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        setGeometry(frame);
        connect(&timer_, &QTimer::timeout, this, [this] { update(); });
        timer_.start(40);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage noise(size(), QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
            // Format_RGB32 takes one 32-bit word per pixel, so `width` words fill exactly one row.
            // Random pixels leave an encoder almost nothing to compress.
            QRandomGenerator::global()->fillRange(row, noise.width());
        }
        QPainter(this).drawImage(0, 0, noise);
    }

private:
    QTimer timer_;
};

// A session with a window manager, a private home and no sound server.
class RecordingE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // options() is virtual, so a derived fixture changes the session without repeating this
        // set-up.
        startXApplication(options());
        home = std::make_unique<TempHome>();
        // Set before a test starts the program, which inherits it. The socket does not exist, so
        // no sound server of the host can be reached by this path.
        qputenv("PULSE_SERVER", "unix:/nonexistent");
    }
    virtual XSessionOptions options() const { return {.width = 1920, .windowManager = true}; }
    QString dataHome() const { return home->dataHome(); }
    QStringList captures() const { return QDir(dataHome() + "/Kivano/Captures").entryList(QDir::Files | QDir::Hidden); }
    QStringList leftovers() const
    {
        // Hidden files are listed too, so a temporary file with a leading dot also counts as left
        // behind.
        return QDir(dataHome() + "/Kivano/Recordings").entryList(QDir::Files | QDir::Hidden);
    }
    // Stored settings the program reads at launch.
    void presetSettings(const QJsonObject& values) const
    {
        QDir().mkpath(home->configHome());
        // Opening for writing truncates the file, so a second call replaces all the earlier
        // values. Leaving the function closes and flushes it, which has to happen before the
        // program launches.
        QFile file(home->configHome() + "/ai.tamberlin.kivano.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    // Stops with the hot key, the pointer out of the way; the one stored movie.
    QString stopAndTakeMovie(RunningKivano& kivano) const
    {
        // (1000, 700) lies outside the default region, so the pointer is away from the recorded
        // area when the hot key stops the recording.
        runTool({"xdotool", "mousemove", "1000", "700"});
        runTool({"xdotool", "key", "ctrl+shift+5"});
        EXPECT_TRUE(kivano.waitForLog("recorded ", 20000)) << kivano.log().toStdString();
        const QJsonArray items = index(dataHome());
        EXPECT_EQ(items.size(), 1);
        // With nothing stored the path is empty, which spares callers from reading an entry that
        // is not there.
        return items.isEmpty() ? QString() : dataHome() + "/Kivano/Captures/" + items[0].toObject()["fileName"].toString();
    }
    // Click highlighting on, a plain window under the region to take the clicks (a right click
    // on the desktop opens the window manager's menu), and the program.
    std::unique_ptr<RunningKivano> launchHighlightingClicks(const QRect& plainWindow)
    {
        presetSettings({{"highlightClicks", true}});
        // Held by the fixture so that it outlives this call, and ready before the launch so that
        // it is in place for the first click.
        plain = std::make_unique<DropTarget>(plainWindow);
        EXPECT_TRUE(plain->waitFor("ready"));
        auto kivano = std::make_unique<RunningKivano>();
        EXPECT_TRUE(kivano->waitForLaunch());
        return kivano;
    }
    // The test's own locals, among them the program, are destroyed before these members, so the
    // home and the plain window outlast it.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<DropTarget> plain;
};

// Two monitors, LEFT and RIGHT; the region lies on LEFT.
class RecordingTwoMonitorsE2E : public RecordingE2E {
protected:
    XSessionOptions options() const override { return {.monitors = 2, .windowManager = true}; }
};

} // namespace

// The pause is measured as the recorder's own pause test measures it: each call lies between the
// test's sending it and the program's saying it was made. The movie began once the program said
// so, and no earlier than a square in the region turning white tells: its first white frame
// shows it no sooner than the test painted it.
TEST_F(RecordingE2E, HotKeyRegionCountdownPauseAndStopGiveAnMp4CardWithAPoster)
{
    // The square covers (350, 250) to (410, 310) on the screen. Its centre is pixel (80, 80) of
    // the movie, the one read back below.
    SolidWindow square(QRect(350, 250, 60, 60), Qt::black);
    ASSERT_TRUE(square.showExposed());
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    startRecording(kivano);
    QElapsedTimer wall;
    wall.start();
    // All the time stamps share this clock, which starts only once the program has logged its
    // start. The recording is therefore already running at zero.
    const auto now = [&] { return double(wall.nsecsElapsed()) / 1e9; };
    QRect panel;
    ASSERT_TRUE(waitUntil([&] { return !(panel = panelBelowRegion(kivano.pid())).isNull(); }, 5000));
    // Taken before the paint call, so the square cannot have turned white any earlier than this.
    const double paintedWhite = now();
    square.paint(Qt::white);
    // The pause button follows the dot and the clock.
    const QPoint pause(panel.x() + 118, panel.center().y());
    waitUntil([] { return false; }, 1000);
    const double pauseSent = now();
    xdotool({"mousemove", QString::number(pause.x()), QString::number(pause.y()), "click", "1"});
    ASSERT_TRUE(kivano.waitForLog("recording paused")) << kivano.log().toStdString();
    const double pausedSeen = now();
    // Two seconds is far more than the slack in the bounds below, so a pause that was counted in
    // would push the duration past `longest`.
    waitUntil([] { return false; }, 2000);
    const double resumeSent = now();
    // The pointer still rests on the same button, which now resumes.
    xdotool({"click", "1"});
    ASSERT_TRUE(kivano.waitForLog("recording resumed")) << kivano.log().toStdString();
    const double resumedSeen = now();
    waitUntil([] { return false; }, 1000);
    const double stopSent = now();
    xdotool({"key", "ctrl+shift+5"});
    // The panel vanishes before the movie is finished, so this bounds the moment of stopping
    // without including the time spent on finishing the file.
    ASSERT_TRUE(waitUntil([&] { return panelBelowRegion(kivano.pid()).isNull(); })) << "the panel goes at the stop";
    const double stoppedSeen = now();
    ASSERT_TRUE(kivano.waitForLog("recorded ", 20000)) << kivano.log().toStdString();
    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    const QString name = item["fileName"].toString();
    EXPECT_TRUE(name.startsWith("Kivano ") && name.endsWith(".mp4")) << name.toStdString();
    EXPECT_TRUE(item["isOnStack"].toBool());
    const QString movie = dataHome() + "/Kivano/Captures/" + name;
    std::optional<double> firstWhite;
    ASSERT_TRUE(MovieReader::readFrames(movie, [&](const QImage& frame, double time) {
        if (qRed(frame.pixel(80, 80)) > 200)
            firstWhite = time;
        // Returning false ends the reading, so this keeps the time of the first white frame only.
        return !firstWhite;
    }));
    ASSERT_TRUE(firstWhite) << "the square turned white in the movie";
    // A lower bound for the start on the test's clock, slightly negative if the recording began
    // before the clock did. White painted at 0.2 and first seen at 0.3 in the movie gives -0.1.
    const double startedAfter = paintedWhite - *firstWhite;
    const double frame = 1.0 / 30;
    // The shortest stretches run from seen to sent, the longest from sent to seen, with one frame
    // of slack each. Pause sent at 1.2 and seen at 1.3, resume sent at 3.25 and seen at 3.3, stop
    // sent at 4.3 and seen at 4.4, with a start at -0.1, allow 2.17 to 2.58 seconds.
    const double shortest = pauseSent + (stopSent - resumedSeen) - frame;
    const double longest = (pausedSeen - startedAfter) + (stoppedSeen - resumeSent) + frame;
    std::cout << "recorded " << item["duration"].toDouble() << " s, between " << shortest << " and " << longest
              << " s; the pause at least " << resumeSent - pausedSeen << " s" << std::endl;
    EXPECT_GE(item["duration"].toDouble(), shortest);
    EXPECT_LE(item["duration"].toDouble(), longest) << "the paused seconds are left out";
    const auto info = MovieReader::probe(movie);
    ASSERT_TRUE(info);
    // The region runs from x 300 to 700, one movie pixel for each screen pixel.
    EXPECT_EQ(info->tracks[0].width, 400);
    EXPECT_TRUE(QFile::exists(dataHome() + "/Kivano/Posters/" + item["id"].toString() + ".png"));
    EXPECT_TRUE(QDir(dataHome() + "/Kivano/Recordings").entryList(QDir::Files | QDir::Hidden).isEmpty());
    runTool({"xdotool", "mousemove", "1000", "700"});
    runTool({"import", "-window", "root", outputFolder("RecordingE2E") + "/after-recording.png"});
}

TEST_F(RecordingE2E, AGifRecordingGivesAGifCardWithItsMovieAndTrimDocument)
{
    QDir().mkpath(home->configHome());
    QFile defaults(home->configHome() + "/ai.tamberlin.kivano.json");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"recordingFormat": "gif", "gifFPS": 10, "gifWidth": 640})");
    // Closing flushes the buffered text. Without it the program could find an empty settings file.
    defaults.close();

    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    startRecording(kivano);
    EXPECT_TRUE(kivano.log().contains("format=gif"));
    waitUntil([] { return false; }, 1500);
    xdotool({"key", "ctrl+shift+5"});
    ASSERT_TRUE(kivano.waitForLog("recorded ", 30000)) << kivano.log().toStdString();

    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    const QString name = item["fileName"].toString();
    EXPECT_TRUE(name.startsWith("Kivano ") && name.endsWith(".gif")) << name.toStdString();
    // The stored width of 640 is an upper limit: a region of 400 is not enlarged.
    EXPECT_EQ(item["pixelWidth"].toInt(), 400) << "the region's width";
    EXPECT_EQ(QImageReader(dataHome() + "/Kivano/Captures/" + name).size().width(), 400);
    EXPECT_GT(item["duration"].toDouble(), 1.0);
    const QString id = item["id"].toString();
    const auto movie = MovieReader::probe(dataHome() + "/Kivano/Originals/" + id + ".mp4");
    ASSERT_TRUE(movie) << "the movie is kept as the GIF's source";
    EXPECT_EQ(movie->count(MovieReader::Track::Kind::audio), 0) << "a GIF recording has no sound";
    QFile documentFile(dataHome() + "/Kivano/Annotations/" + id + ".json");
    ASSERT_TRUE(documentFile.open(QIODevice::ReadOnly));
    const auto document = TrimDocument::decoded(documentFile.readAll());
    ASSERT_TRUE(document);
    // The document keeps the 640 that was asked for, not the 400 that came out, and spans the
    // whole movie.
    EXPECT_EQ(*document, TrimDocument::wholeGif(10, 640, 1));
    EXPECT_EQ(QDir(dataHome() + "/Kivano/Captures").entryList(QDir::Files | QDir::Hidden), QStringList{name});
    EXPECT_TRUE(QDir(dataHome() + "/Kivano/Recordings").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RecordingE2E, AKilledRecordingIsInTheHistoryAfterTheNextLaunch)
{
    {
        // The inner block ends the first program object before the second one is made.
        RunningKivano kivano;
        ASSERT_TRUE(kivano.waitForLaunch());
        startRecording(kivano);
        // The pointer moves over the region: frames keep coming.
        for (int x = 350; x < 650; x += 20) {
            // Fifteen moves with 150 ms between them give a little over two seconds of changing
            // picture.
            xdotool({"mousemove", QString::number(x), "300"});
            waitUntil([] { return false; }, 150);
        }
        ::kill(pid_t(kivano.pid()), SIGKILL);
        // The killed process has to be gone before the relaunch, because a launch beside a running
        // copy hands over to it.
        kivano.process().waitForFinished(5000);
    }
    RunningKivano again;
    ASSERT_TRUE(again.waitForLaunch());
    ASSERT_TRUE(again.waitForLog("recovered recording", 20000)) << again.log().toStdString();
    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    // A recovered recording goes straight to the history as closed. It does not come back as a
    // card.
    EXPECT_FALSE(item["isOnStack"].toBool());
    EXPECT_TRUE(item.contains("closedAt"));
    int frames = 0;
    // The callback returns true for every frame, so the movie is read through to its end and not
    // just opened.
    EXPECT_TRUE(MovieReader::readFrames(dataHome() + "/Kivano/Captures/" + item["fileName"].toString(),
                                        [&](const QImage&, double) { return ++frames > 0; }));
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(QDir(dataHome() + "/Kivano/Recordings").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// How a recording of a region where nothing moves ends before it is stopped.
enum class Ending { terminated, killed, quitWhilePaused };

// One row of the test table. `name` becomes the suffix of the test's name, so it has to be unique
// and made of letters and digits.
struct CutShort {
    const char* name;
    const char* format;
    bool sound;
    Ending ending;
};

// With a session bus for the tray's menu.
class StillRecordingCutShortE2E : public RecordingE2E, public ::testing::WithParamInterface<CutShort> {
protected:
    XSessionOptions options() const override { return {.width = 1920, .windowManager = true, .dbus = true}; }

    // Pauses through the tray's menu once it shows the recording, then quits through it.
    static void pauseAndQuitFromTheTray()
    {
        // The tray item registers some time after the launch, and first() needs at least one
        // entry.
        ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); }));
        ExportedMenu menu(registeredItems().first());
        ASSERT_TRUE(menu.click(QString::fromUtf8("녹화 일시정지")));
        // The label changing from pause to resume is the sign that the pause took effect. Quitting
        // before that would test an ordinary quit.
        ASSERT_TRUE(waitUntil([&] { return menu.labels().contains(QString::fromUtf8("녹화 재개")); })) << "paused";
        ASSERT_TRUE(menu.click(QString::fromUtf8("Kivano 종료")));
    }
};

} // namespace

// Whether the process ends by a signal or by a quit, the next launch lists what was recorded,
// though the screen sent no change after the first frame. A kill loses at most the last two
// seconds; a quit or the termination signal finishes the movie before the process ends.
TEST_P(StillRecordingCutShortE2E, TheNextLaunchListsWhatWasRecorded)
{
    const CutShort c = GetParam();
    std::optional<PulseServer> pulse;
    if (c.sound) {
        // Declared ahead of both programs, so the sound server is destroyed after them and lasts
        // through the recording and the recovery.
        pulse.emplace(home->runtimeDir());
        ASSERT_TRUE(pulse->isRunning());
    }
    presetSettings({{"recordingCountdown", false}, {"recordingFormat", c.format}, {"recordSystemAudio", c.sound},
                    {"recordMicrophone", c.sound}});
    // Only this ending uses the tray. The watcher has to be ready before the program launches so
    // that there is something for the tray item to register with.
    if (c.ending == Ending::quitWhilePaused) {
        const QString ready = home->path() + "/watcher";
        xSession().spawn({KIVANO_TEST_BINARY_DIR "/tests/helpers/sni-watcher/kivano-test-sni-watcher", ready});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    }
    // A killed recording runs a second longer because up to two seconds of it may be lost.
    const double into = c.ending == Ending::killed ? 6.0 : 5.0;
    {
        RunningKivano kivano;
        ASSERT_TRUE(kivano.waitForLaunch());
        startRecording(kivano);
        // Recording since before its start was logged, so at least this long by now.
        QElapsedTimer recorded;
        recorded.start();
        ASSERT_TRUE(waitUntil([&] { return recorded.elapsed() >= into * 1000; }, 20000));
        switch (c.ending) {
        case Ending::killed:
            ::kill(pid_t(kivano.pid()), SIGKILL);
            break;
        case Ending::terminated:
            ::kill(pid_t(kivano.pid()), SIGTERM);
            break;
        case Ending::quitWhilePaused:
            // The helper's assertions return only from the helper. This wrapper stops the test as
            // well, instead of leaving it to wait for a process that was never told to quit.
            ASSERT_NO_FATAL_FAILURE(pauseAndQuitFromTheTray()) << kivano.log().toStdString();
            break;
        }
        ASSERT_TRUE(kivano.process().waitForFinished(15000)) << kivano.log().toStdString();
        // Looked at between the two launches, while the working file is still where the first
        // program left it. It is an MP4 for the GIF cases too.
        const QStringList movies = leftovers().filter(QRegularExpression("\\.mp4$"));
        ASSERT_EQ(movies.size(), 1) << leftovers().join(", ").toStdString();
        RecordProperty("workingMovieBytes", int(QFileInfo(dataHome() + "/Kivano/Recordings/" + movies[0]).size()));
        // A killed process can neither log nor choose its exit code, so these checks hold for the
        // other two endings only.
        if (c.ending != Ending::killed) {
            EXPECT_EQ(kivano.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(kivano.process().exitCode(), 0);
            EXPECT_TRUE(kivano.log().contains("finished for the next launch")) << kivano.log().toStdString();
        }
    }
    RunningKivano again;
    ASSERT_TRUE(again.waitForLaunch());
    ASSERT_TRUE(again.waitForLog("recovered recording", 20000)) << again.log().toStdString();
    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    const double duration = items[0].toObject()["duration"].toDouble();
    RecordProperty("listedSeconds", QString::number(duration, 'f', 3).toStdString());
    // A kill is allowed the two seconds plus half a second of slack, so 6.0 has to give at least
    // 3.5. The other endings lose only the slack, so 5.0 has to give at least 4.5.
    const double atLeast = c.ending == Ending::killed ? into - 2.5 : into - 0.5;
    EXPECT_GE(duration, atLeast);
    const QString capture = dataHome() + "/Kivano/Captures/" + items[0].toObject()["fileName"].toString();
    const auto movie = MovieReader::probe(capture);
    ASSERT_TRUE(movie);
    // The system sound and the microphone, mixed into one track.
    ASSERT_EQ(movie->count(MovieReader::Track::Kind::audio), c.sound ? 1 : 0);
    if (c.sound) {
        const std::optional<MovieReader::Sound> heard = MovieReader::readSound(capture, 0);
        ASSERT_TRUE(heard);
        // The number of samples over the rate gives seconds. At 48000 a second, 216000 samples are
        // 4.5 seconds, and the sound may fall half a second short of the picture's limit.
        EXPECT_GE(double(heard->samples.size()) / heard->sampleRate, atLeast - 0.5) << "the sound lasts as the picture";
    }
    // Polled because the working files may go a moment after the index lists the recording.
    EXPECT_TRUE(waitUntil([&] { return leftovers().isEmpty(); })) << leftovers().join(", ").toStdString();
}

// Each of the three endings runs as a silent MP4, an MP4 with sound and a GIF, nine cases in all.
INSTANTIATE_TEST_SUITE_P(
    Endings, StillRecordingCutShortE2E,
    ::testing::Values(CutShort{"TerminatedMp4", "mp4", false, Ending::terminated},
                      CutShort{"TerminatedMp4WithSound", "mp4", true, Ending::terminated},
                      CutShort{"TerminatedGif", "gif", false, Ending::terminated},
                      CutShort{"KilledMp4", "mp4", false, Ending::killed},
                      CutShort{"KilledMp4WithSound", "mp4", true, Ending::killed},
                      CutShort{"KilledGif", "gif", false, Ending::killed},
                      CutShort{"QuitWhilePausedMp4", "mp4", false, Ending::quitWhilePaused},
                      CutShort{"QuitWhilePausedMp4WithSound", "mp4", true, Ending::quitWhilePaused},
                      CutShort{"QuitWhilePausedGif", "gif", false, Ending::quitWhilePaused}),
    [](const ::testing::TestParamInfo<CutShort>& info) { return std::string(info.param.name); });

TEST_F(RecordingE2E, CancelOnThePanelLeavesNoFileAndRestartKeepsOnlyTheSecondTake)
{
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    startRecording(kivano);
    QRect panel;
    ASSERT_TRUE(waitUntil([&] { return !(panel = panelBelowRegion(kivano.pid())).isNull(); }, 5000));
    // Cancelling before any file exists would prove nothing, so the test waits until there is
    // something to remove.
    ASSERT_TRUE(waitUntil([&] { return !leftovers().isEmpty(); })) << "the movie is being written";
    waitUntil([] { return false; }, 1000);

    // The list ends with the button to press. 취소 is the one nearest the stop button, so nothing
    // has to be skipped.
    click(panelButton(panel, {"취소"}));
    ASSERT_TRUE(waitUntil([&] { return panelBelowRegion(kivano.pid()).isNull(); })) << "the panel goes";
    // Captures is checked along with Recordings, since a name reserved there for the coming movie
    // has to go as well.
    EXPECT_TRUE(waitUntil([&] { return leftovers().isEmpty() && captures().isEmpty(); }))
        << (leftovers() + captures()).join(", ").toStdString();
    EXPECT_TRUE(index(dataHome()).isEmpty());

    // Recording again on the same program: restart throws the first take away.
    startRecording(kivano);
    // The panel of the cancelled take is gone, so its position is read again for this one.
    ASSERT_TRUE(waitUntil([&] { return !(panel = panelBelowRegion(kivano.pid())).isNull(); }, 5000));
    waitUntil([] { return false; }, 1000);
    // The log keeps the start lines of earlier takes, so waiting for the text alone would succeed
    // at once. Counting before the click makes the restart show as exactly one more.
    const qsizetype starts = kivano.log().count("recording started");
    click(panelButton(panel, {"취소", "다시"}));
    ASSERT_TRUE(waitUntil([&] { return kivano.log().count("recording started") == starts + 1; }, 15000))
        << "counted down and started again: " << kivano.log().toStdString();
    // The restart replaced the working movie instead of adding a second one beside it.
    EXPECT_EQ(leftovers().filter(QRegularExpression("\\.mp4$")).size(), 1) << leftovers().join(", ").toStdString();
    waitUntil([] { return false; }, 1000);
    xdotool({"key", "ctrl+shift+5"});
    ASSERT_TRUE(kivano.waitForLog("recorded ", 20000)) << kivano.log().toStdString();
    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(captures(), QStringList{items[0].toObject()["fileName"].toString()}) << "no reservation of the first take";
    EXPECT_LT(items[0].toObject()["duration"].toDouble(), 3.0) << "only the take after the restart";
    EXPECT_TRUE(waitUntil([&] { return leftovers().isEmpty(); }));
}

TEST_F(RecordingE2E, ClicksInTheRegionRippleOrangeForTheLeftButtonAndBlueForTheRight)
{
    // The plain window reaches 50 pixels past the region on every side, so both clicks land on it
    // and not on the desktop.
    const auto kivano = launchHighlightingClicks(QRect(250, 150, 500, 400));
    startRecording(*kivano);
    waitUntil([] { return false; }, 800);
    // (400, 300) on the screen is (100, 100) in the movie, and (600, 420) below is (300, 220). The
    // second that follows each click outlasts a ripple, so the two do not overlap in time.
    click({400, 300}, 1);
    waitUntil([] { return false; }, 1000);
    click({600, 420}, 3);
    waitUntil([] { return false; }, 1000);
    const QString movie = stopAndTakeMovie(*kivano);

    // Frame times of each colour around each press (region pixels, the region at 300,200).
    QList<double> orangeLeft, blueRight, wrongTint;
    QImage firstOrange;
    ASSERT_TRUE(MovieReader::readFrames(movie, [&](const QImage& frame, double time) {
        if (tintedNear(frame, {100, 100}, orange)) {
            if (orangeLeft.isEmpty())
                firstOrange = frame;
            orangeLeft.append(time);
        }
        if (tintedNear(frame, {300, 220}, blue))
            blueRight.append(time);
        // Blue at the left click's place or orange at the right click's place would mean that the
        // buttons' colours were swapped or mixed.
        if (tintedNear(frame, {100, 100}, blue) || tintedNear(frame, {300, 220}, orange))
            wrongTint.append(time);
        return true;
    }));
    ASSERT_FALSE(orangeLeft.isEmpty()) << "a left click ripples orange";
    ASSERT_FALSE(blueRight.isEmpty()) << "a right click ripples blue";
    EXPECT_TRUE(wrongTint.isEmpty());
    // The slack of 0.05 is a little more than one frame at 30 frames a second, since the first and
    // last tinted frames fall on frame times.
    EXPECT_LE(orangeLeft.last() - orangeLeft.first(), 0.5 + 0.05) << "a ripple lasts half a second";
    EXPECT_LE(blueRight.last() - blueRight.first(), 0.5 + 0.05);
    EXPECT_LT(orangeLeft.last(), blueRight.first()) << "one after the other, as clicked";
    firstOrange.save(outputFolder("RecordingE2E") + "/left-click-ripple.png");
}

TEST_F(RecordingTwoMonitorsE2E, TheRecordedMonitorGoingAwaySavesWhatWasRecordedWithANotice)
{
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    startRecording(kivano);
    // Ten moves, 100 ms apart, give about a second of changing picture to save before the monitor
    // goes.
    for (int x = 350; x < 650; x += 30) {
        xdotool({"mousemove", QString::number(x), "300"});
        waitUntil([] { return false; }, 100);
    }
    // The launch's welcome notice is gone before the monitor goes.
    const auto noticeShown = [&] {
        // The right monitor starts at x 1920, and a notice sits near its top edge.
        for (const QRect& frame : visibleWindowFrames(kivano.pid()))
            if (frame.top() < 150 && frame.left() >= 1920)
                return true;
        return false;
    };
    // Without this wait the welcome notice could satisfy the later check, and a missing notice
    // about the monitor would pass unseen.
    ASSERT_TRUE(waitUntil([&] { return !noticeShown(); }, 10000));

    // This removes the monitor from the X server's list only. The screen keeps its size, which is
    // why the area of the other monitor is still grabbed at x 1920 below.
    ASSERT_EQ(runTool({"xrandr", "--delmonitor", "LEFT"}).exitCode, 0);

    ASSERT_TRUE(kivano.waitForLog("recording stream stopped", 10000)) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil(noticeShown, 5000)) << "the notice shows on the monitor that is left";
    ScreenGrabber().grab(QRect(1920, 0, 1920, 1080)).image.save(outputFolder("RecordingE2E") + "/monitor-gone.png");
    // The recording is stored without any stop from the test: losing the monitor ends it and saves
    // what there is.
    ASSERT_TRUE(kivano.waitForLog("recorded ", 20000)) << kivano.log().toStdString();
    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    int frames = 0;
    EXPECT_TRUE(MovieReader::readFrames(dataHome() + "/Kivano/Captures/" + items[0].toObject()["fileName"].toString(),
                                        [&](const QImage&, double) { return ++frames > 0; }));
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(waitUntil([&] { return leftovers().isEmpty(); }));
    EXPECT_TRUE(panelBelowRegion(kivano.pid()).isNull()) << "the recording is over";
}

TEST_F(RecordingE2E, AClickOnTheRecordingPanelMakesNoRipple)
{
    // The plain window spans y 100 to 500, enough to take the click at (500, 300), while the panel
    // lies below it.
    const auto kivano = launchHighlightingClicks(QRect(250, 100, 500, 400));
    // As high as the screen: the panel sits inside the region and is recorded.
    startRecording(*kivano, {300, 0}, {700, 1079});
    QRect panel;
    ASSERT_TRUE(waitUntil([&] { return !(panel = panelBelowRegion(kivano->pid())).isNull(); }, 5000));
    waitUntil([] { return false; }, 800);
    // Right clicks: the panel's buttons answer only the left one, and no blue is on the panel.
    const QPoint onPanel(panel.x() + 118, panel.center().y());
    click(onPanel, 3);
    waitUntil([] { return false; }, 1000);
    // The control: the same button away from the panel has to ripple, or the lack of blue on the
    // panel would prove nothing.
    click({500, 300}, 3);
    waitUntil([] { return false; }, 1000);
    const QString movie = stopAndTakeMovie(*kivano);

    int onThePanel = 0, inTheRegion = 0;
    QImage panelFrame;
    ASSERT_TRUE(MovieReader::readFrames(movie, [&](const QImage& frame, double) {
        // This region starts at (300, 0), so only x shifts. The control click at (500, 300) is
        // looked for at (200, 300).
        onThePanel += tintedNear(frame, onPanel - QPoint(300, 0), blue) ? 1 : 0;
        inTheRegion += tintedNear(frame, {200, 300}, blue) ? 1 : 0;
        // Overwritten on each pass, so it ends up as the last frame, from which the panel is cut
        // out below.
        panelFrame = frame;
        return true;
    }));
    EXPECT_GT(inTheRegion, 0) << "a right click elsewhere in the region ripples";
    EXPECT_EQ(onThePanel, 0) << "none on the program's own panel";
    panelFrame.copy(QRect(panel.topLeft() - QPoint(300, 0), panel.size())).save(outputFolder("RecordingE2E") + "/panel-in-region.png");
}

namespace {

// A recorded MP4 trimmed in its trim window, opened from its card.
class TrimEditorE2E : public RecordingE2E {
protected:
    static constexpr QRgb kAccent = qRgb(255, 107, 53);

    // The program's window titled "다듬기 · <file>"; empty when none is on screen.
    static QString trimWindow(RunningKivano& kivano)
    {
        // xdotool prints one window id to a line, so the split leaves an empty entry at the end,
        // which the loop skips.
        const QByteArray ids = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(kivano.pid())}).output;
        for (const QByteArray& id : ids.split('\n')) {
            if (!id.isEmpty()
                && QString::fromUtf8(runTool({"xdotool", "getwindowname", QString::fromLatin1(id)}).output)
                       .startsWith(QString::fromUtf8("다듬기 · ")))
                return QString::fromLatin1(id);
        }
        return {};
    }

    // Hovers the capture's card until its buttons show and clicks the edit button (lower left);
    // the trim window once it is up.
    QString openFromCard(RunningKivano& kivano)
    {
        // The card slides in: take its frame once it has stood still for a moment.
        QRect card;
        QElapsedTimer still;
        still.start();
        // A card is recognised by its width of 224. Any change of its frame restarts the clock, so
        // the position counts only after 300 ms without movement. Clicking earlier would miss the
        // button.
        EXPECT_TRUE(waitUntil([&] {
            QRect now;
            for (const QRect& frame : visibleWindowFrames(kivano.pid()))
                if (frame.width() == 224 && frame.height() > 40)
                    now = frame;
            if (now != card)
                still.restart();
            card = now;
            return !card.isNull() && still.elapsed() >= 300;
        })) << kivano.log().toStdString();
        // Two moves three pixels apart make sure that the pointer really moves over the card, even
        // if it was already resting at one of the two points.
        xdotool({"mousemove", QString::number(card.center().x() - 3), QString::number(card.center().y())});
        xdotool({"mousemove", QString::number(card.center().x()), QString::number(card.center().y())});
        waitUntil([] { return false; }, 500); // the buttons fade in
        click({card.left() + 20, card.bottom() - 20});
        QString window;
        EXPECT_TRUE(waitUntil([&] { return !(window = trimWindow(kivano)).isEmpty(); })) << kivano.log().toStdString();
        waitUntil([] { return false; }, 500); // the window manager gives it the focus
        return window;
    }

    // The trim bar's outer handle edges while trimming, found by the accent of the range's frame:
    // the row with the most accent pixels is its top edge, the handles bound it left and right.
    static std::optional<std::pair<QLine, int>> trimBarEdges(const QRect& window)
    {
        const QImage image = ScreenGrabber().grab(window).image.convertToFormat(QImage::Format_RGB32);
        int bestRow = -1;
        int bestCount = 0;
        for (int y = 0; y < image.height(); ++y) {
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                count += colourDistance(image.pixel(x, y), kAccent) < 30 ? 1 : 0;
            // Only a strictly larger count replaces the best row, so of two equal rows the upper
            // one wins. That picks the top edge of the frame over an equally long bottom edge.
            if (count > bestCount) {
                bestCount = count;
                bestRow = y;
            }
        }
        // Fewer than 100 matching pixels in a row is some smaller accent coloured detail, not the
        // frame of the range.
        if (bestCount < 100)
            return std::nullopt;
        int left = image.width();
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (colourDistance(image.pixel(x, bestRow), kAccent) < 30) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // The grab starts at the window's corner, so its offset is added back and the line is in
        // screen coordinates, ready for xdotool.
        return std::pair(QLine(window.left() + left, window.top() + bestRow, window.left() + right,
                               window.top() + bestRow),
                         bestCount);
    }

    // Presses at `from` and lets go at `to` in small steps, as a hand would.
    static void dragAcross(QPoint from, QPoint to)
    {
        xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        for (int step = 1; step <= 10; ++step) {
            // Multiplying before dividing by ten makes the last step land exactly on `to`, so the
            // release happens at the intended point.
            const QPoint at = from + (to - from) * step / 10;
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        }
        xdotool({"mouseup", "1"});
    }

    QString clipboard(const QString& target) const
    {
        // The target chooses the format to read. TARGETS is the special one that lists the formats
        // on offer.
        return QString::fromUtf8(runTool({"xclip", "-selection", "clipboard", "-t", target, "-o"}).output);
    }
};

} // namespace

TEST_F(TrimEditorE2E, HandlesDraggedToOneToThreeSecondsSaveATwoSecondGifThatCopiesAsAGif)
{
    presetSettings({{"gifFPS", 15}, {"gifWidth", 640}});
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    startRecording(kivano);
    // The pointer moves through the region now and then, so the movie holds frames to its end.
    for (int step = 0; step < 9; ++step) {
        // Nine waits of half a second make at least 4.5 seconds, comfortably more than the 3.5
        // required below.
        waitUntil([] { return false; }, 500);
        xdotool({"mousemove", QString::number(400 + 20 * step), "350"});
    }
    const auto recorded = MovieReader::probe(stopAndTakeMovie(kivano));
    ASSERT_TRUE(recorded);
    // Read before trimming: the file name changes to a GIF's, while the kept movie and the trim
    // document are found by this id.
    const QString id = index(dataHome())[0].toObject()["id"].toString();
    const double duration = recorded->duration;
    // The end handle goes to 3.0 seconds, so the movie has to be clearly longer for that to be a
    // real trim.
    ASSERT_GT(duration, 3.5) << kivano.log().toStdString();

    const QString window = openFromCard(kivano);
    ASSERT_FALSE(window.isEmpty());
    const QRect frame = windowGeometry(window);
    const auto edges = trimBarEdges(frame);
    ASSERT_TRUE(edges) << "the trim bar is up, framed in the accent colour";
    // Each handle is 12 wide outside the film, which spans the movie's whole length.
    constexpr int kHandle = 12;
    const int filmLeft = edges->first.x1() + 1 + kHandle;
    const int filmRight = edges->first.x2() - kHandle;
    const int y = edges->first.y1() + 20;
    // Maps seconds linearly onto the film. With accent edges at 100 and 700 the film runs from 113
    // to 688, and for a movie of 4.6 seconds that is 125 pixels a second, so 1.0 lies at 238 and
    // 3.0 at 488.
    const auto xAt = [&](double seconds) { return filmLeft + int(std::lround(seconds / duration * (filmRight - filmLeft))); };
    // The press lands in the middle of the handle, 6 pixels outside the film, and the release
    // carries the same offset, so the edge itself arrives at the wanted time. In the example the
    // pointer goes from 107 to 232.
    dragAcross({filmLeft - kHandle / 2, y}, {xAt(1.0) - kHandle / 2, y});
    dragAcross({filmRight + kHandle / 2, y}, {xAt(3.0) + kHandle / 2, y});
    ScreenGrabber().grab(QRect(0, 0, 1920, 1080)).image.save(outputFolder("TrimEditorE2E") + "/handles-moved.png");

    xdotool({"key", "alt+g"});
    waitUntil([] { return false; }, 500); // a mnemonic clicks its button a moment later
    // Return confirms the window with GIF chosen. The save is then awaited through the log and the
    // closing of the window.
    xdotool({"key", "Return"});
    ASSERT_TRUE(kivano.waitForLog("trimmed ", 30000)) << kivano.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return trimWindow(kivano).isEmpty(); }))
        << "OK saves and closes";

    const QJsonObject gif = index(dataHome())[0].toObject();
    const QString name = gif["fileName"].toString();
    EXPECT_TRUE(name.endsWith(".gif")) << name.toStdString();
    EXPECT_NEAR(gif["duration"].toDouble(), 2.0, 0.1);
    EXPECT_EQ(gif["pixelWidth"].toInt(), 400) << "narrower than 640: the region's own width";
    EXPECT_EQ(gif["revision"].toInt(), 1);
    const auto movie = MovieReader::probe(dataHome() + "/Kivano/Originals/" + id + ".mp4");
    ASSERT_TRUE(movie) << "the recorded movie is kept in Originals";
    // The kept movie still has its full length, so the trim lives in the document and the parts
    // cut away are not lost.
    EXPECT_NEAR(movie->duration, duration, 0.1);
    QFile documentFile(dataHome() + "/Kivano/Annotations/" + id + ".json");
    ASSERT_TRUE(documentFile.open(QIODevice::ReadOnly));
    const auto document = TrimDocument::decoded(documentFile.readAll());
    ASSERT_TRUE(document);
    // At 125 pixels a second, 0.05 allows about six pixels of error in placing a handle.
    EXPECT_NEAR(document->start, 1.0, 0.05);
    // The end is optional, so it has to be present before it is read.
    ASSERT_TRUE(document->end);
    EXPECT_NEAR(*document->end, 3.0, 0.05);
    EXPECT_EQ(document->options.format, ExportOptions::Format::gif);
    EXPECT_EQ(document->options.gifFPS, 15);
    EXPECT_EQ(document->options.gifWidth, 640);
    EXPECT_EQ(document->original.format, ExportOptions::Format::mp4) << "revert goes back to the MP4";
    EXPECT_EQ(document->sourceScale, 1);
    // The trimmed file's temporary sibling is hidden, so the listing has to ask for hidden files
    // to notice one left behind.
    EXPECT_TRUE(QDir(dataHome() + "/Kivano/Captures").entryList({".trim-*"}, QDir::Files | QDir::Hidden).isEmpty());

    // Opened again from the GIF's card, the copy button (Alt+C) copies the GIF and closes.
    ASSERT_FALSE(openFromCard(kivano).isEmpty());
    xdotool({"key", "alt+c"});
    ASSERT_TRUE(waitUntil([&] { return clipboard("TARGETS").contains("image/gif"); })) << clipboard("TARGETS").toStdString();
    // The stored names contain a space, which a file URL writes as %20, so the comparison uses the
    // fully encoded form.
    EXPECT_TRUE(clipboard("text/uri-list").contains(QUrl::fromLocalFile(dataHome() + "/Kivano/Captures/" + name).toString(QUrl::FullyEncoded)))
        << clipboard("text/uri-list").toStdString();
    EXPECT_TRUE(waitUntil([&] { return trimWindow(kivano).isEmpty(); }));
    EXPECT_EQ(index(dataHome())[0].toObject()["revision"].toInt(), 1) << "nothing changed: nothing saved again";
}

// The disk fills during a recording (a small file system of its own for the program's data): what
// the whole fragments hold is kept and the stop says the disk was full. A poster that found no room
// then is made at the next launch, with room again.
TEST_F(RecordingE2E, AFullDiskIsToldAndThePosterComesAtTheNextLaunchWithRoom)
{
    const QString folder = dataHome() + "/Kivano";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Mounted before the program starts, so everything it stores lands on the three megabytes.
    // Mounting needs the rights to do so, and the test fails here without them.
    ASSERT_EQ(runTool({"mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", folder}).exitCode, 0);
    // Runs on every way out, failed assertions included. As it is declared before both programs,
    // it acts after they are destroyed, and -l detaches the folder even while something still
    // holds it open.
    const auto unmount = qScopeGuard([&] { runTool({"umount", "-l", folder}); });
    // Covers the default region exactly, so the whole recorded picture is noise.
    NoiseWindow noise(QRect(300, 200, 400, 300));
    QString id;
    {
        RunningKivano kivano;
        ASSERT_TRUE(kivano.waitForLaunch());
        startRecording(kivano);
        // The disk fills at the encoder's own pace, hence the long limit. The failure has to come
        // first, and only then is the kept part stored.
        ASSERT_TRUE(kivano.waitForLog("recording write failed", 60000)) << kivano.log().toStdString();
        ASSERT_TRUE(kivano.waitForLog("recorded ", 20000)) << kivano.log().toStdString();
        EXPECT_TRUE(kivano.log().contains("recording kept up to its last whole fragment"));
        waitUntil([] { return false; }, 500);
        ScreenGrabber().grab(QRect(0, 0, 1920, 200)).image.save(outputFolder("RecordingE2E") + "/disk-full-toast.png");
        const QJsonArray items = index(dataHome());
        ASSERT_EQ(items.size(), 1);
        // Declared outside the block because the second launch is checked for the poster of this
        // same capture.
        id = items[0].toObject()["id"].toString();
        // Printed and not asserted, since a poster may or may not still have found room. Only its
        // presence after the relaunch is required.
        std::cout << "poster written at once: " << QFile::exists(folder + "/Posters/" + id + ".png") << std::endl;
    }
    // Remounting enlarges the file system in place and keeps its contents. Unmounting it would
    // throw the recording away, as a tmpfs lives in memory.
    ASSERT_EQ(runTool({"mount", "-o", "remount,size=64m", folder}).exitCode, 0);
    RunningKivano again;
    ASSERT_TRUE(again.waitForLaunch());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder + "/Posters/" + id + ".png"); }, 20000))
        << again.log().toStdString();
    QImageReader poster(folder + "/Posters/" + id + ".png");
    // The poster has the region's width, so it was made from the recorded picture and can be
    // decoded.
    EXPECT_EQ(poster.size().width(), 400);
    noise.hide();
    waitUntil([] { return false; }, 1000);
    ScreenGrabber().grab(QRect(0, 0, 1920, 1080)).image.save(outputFolder("RecordingE2E") + "/poster-after-relaunch.png");
}
