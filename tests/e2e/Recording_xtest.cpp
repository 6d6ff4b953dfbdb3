#include "RunningKivano.h"
#include "core/TrimDocument.h"
#include "platform/media/MovieReader.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <signal.h>

using namespace kivano;
using namespace kivano::test;

namespace {

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0);
}

QJsonArray index(const QString& dataHome)
{
    QFile file(dataHome + "/Kivano/index.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
}

// The program's visible window 46 pixels high below the region: the preparation panel, later
// the recording panel.
QRect panelBelowRegion(qint64 pid)
{
    const QByteArray ids = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}).output;
    for (const QByteArray& id : ids.split('\n')) {
        if (id.isEmpty())
            continue;
        const QByteArray shell = runTool({"xdotool", "getwindowgeometry", "--shell", QString::fromLatin1(id)}).output;
        QMap<QByteArray, int> v;
        for (const QByteArray& line : shell.split('\n'))
            if (line.contains('='))
                v[line.split('=').first()] = line.split('=').last().toInt();
        if (v["HEIGHT"] == 46 && v["Y"] > 500)
            return QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]);
    }
    return {};
}

// Chooses the region 300,200 → 700,500 and starts after the 3-2-1.
void startRecording(RunningKivano& kivano)
{
    xdotool({"key", "ctrl+shift+5"});
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << kivano.log().toStdString();
    xdotool({"mousemove", "300", "200", "mousedown", "1"});
    xdotool({"mousemove", "500", "350", "mousemove", "700", "500", "mouseup", "1"});
    ASSERT_TRUE(waitUntil([&] { return !panelBelowRegion(kivano.pid()).isNull(); })) << kivano.log().toStdString();
    xdotool({"key", "Return"});
    ASSERT_TRUE(kivano.waitForLog("recording started", 15000)) << kivano.log().toStdString();
}

// A session with a window manager, a private home and no sound server.
class RecordingE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        startXApplication({.width = 1920, .windowManager = true});
        home = std::make_unique<TempHome>();
        qputenv("PULSE_SERVER", "unix:/nonexistent");
    }
    QString dataHome() const { return home->dataHome(); }
    std::unique_ptr<TempHome> home;
};

} // namespace

TEST_F(RecordingE2E, HotKeyRegionCountdownPauseAndStopGiveAnMp4CardWithAPoster)
{
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    startRecording(kivano);
    QElapsedTimer wall;
    wall.start();
    QRect panel;
    ASSERT_TRUE(waitUntil([&] { return !(panel = panelBelowRegion(kivano.pid())).isNull(); }, 5000));
    // The pause button follows the dot and the clock.
    const QPoint pause(panel.x() + 118, panel.center().y());
    waitUntil([] { return false; }, 1000);
    xdotool({"mousemove", QString::number(pause.x()), QString::number(pause.y()), "click", "1"});
    waitUntil([] { return false; }, 2000);
    xdotool({"click", "1"});
    waitUntil([] { return false; }, 1000);
    xdotool({"key", "ctrl+shift+5"});
    const double seconds = wall.elapsed() / 1000.0;
    ASSERT_TRUE(kivano.waitForLog("recorded ", 20000)) << kivano.log().toStdString();
    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    const QString name = item["fileName"].toString();
    EXPECT_TRUE(name.startsWith("Kivano ") && name.endsWith(".mp4")) << name.toStdString();
    EXPECT_TRUE(item["isOnStack"].toBool());
    EXPECT_NEAR(item["duration"].toDouble(), seconds - 2, 0.6) << "the two paused seconds are left out";
    const QString movie = dataHome() + "/Kivano/Captures/" + name;
    const auto info = MovieReader::probe(movie);
    ASSERT_TRUE(info);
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
    EXPECT_EQ(*document, TrimDocument::wholeGif(10, 640, 1));
    EXPECT_EQ(QDir(dataHome() + "/Kivano/Captures").entryList(QDir::Files | QDir::Hidden), QStringList{name});
    EXPECT_TRUE(QDir(dataHome() + "/Kivano/Recordings").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RecordingE2E, AKilledRecordingIsInTheHistoryAfterTheNextLaunch)
{
    {
        RunningKivano kivano;
        ASSERT_TRUE(kivano.waitForLaunch());
        startRecording(kivano);
        // The pointer moves over the region: frames keep coming.
        for (int x = 350; x < 650; x += 20) {
            xdotool({"mousemove", QString::number(x), "300"});
            waitUntil([] { return false; }, 150);
        }
        ::kill(pid_t(kivano.pid()), SIGKILL);
        kivano.process().waitForFinished(5000);
    }
    RunningKivano again;
    ASSERT_TRUE(again.waitForLaunch());
    ASSERT_TRUE(again.waitForLog("recovered recording", 20000)) << again.log().toStdString();
    const QJsonArray items = index(dataHome());
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    EXPECT_FALSE(item["isOnStack"].toBool());
    EXPECT_TRUE(item.contains("closedAt"));
    int frames = 0;
    EXPECT_TRUE(MovieReader::readFrames(dataHome() + "/Kivano/Captures/" + item["fileName"].toString(),
                                        [&](const QImage&, double) { return ++frames > 0; }));
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(QDir(dataHome() + "/Kivano/Recordings").entryList(QDir::Files | QDir::Hidden).isEmpty());
}
