#include "RunningKivano.h"
#include "core/install/AnalyticsConfig.h"
#include "support/LoopbackCollector.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace kivano;
using namespace kivano::test;

namespace {

constexpr int kNoticeWidth = 400;
// The seconds between batches in these runs, in place of the real minute; long enough that the
// settings are reached well before the first batch.
constexpr int kInterval = 20;
// A span of the real minute, scaled to the runs' interval.
constexpr int scaled(int realMs)
{
    return realMs * kInterval / 60;
}

// The program's visible window as wide as the notice, with its id.
std::optional<std::pair<uint32_t, QRect>> noticeWindow(qint64 pid)
{
    const QByteArray out = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}).output;
    for (const QByteArray& id : out.trimmed().split('\n')) {
        if (id.isEmpty())
            continue;
        const QRect rect = windowGeometry(QString::fromLatin1(id));
        if (rect.width() == kNoticeWidth)
            return std::pair{uint32_t(id.toUInt()), rect};
    }
    return std::nullopt;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// An app folder of its own around the built program, holding a deployment's configuration.
struct AppFolder {
    QTemporaryDir dir{QStringLiteral(KIVANO_TEST_BINARY_DIR "/telemetry-app-XXXXXX")};
    QString program() const { return dir.path() + "/bin/kivano"; }

    bool make(const std::string& mode)
    {
        QDir().mkpath(dir.path() + "/bin");
        if (::link(QFile::encodeName(RunningKivano::program()).constData(), QFile::encodeName(program()).constData()) != 0
            || !placeProgramModule(dir.path()))
            return false;
        const nlohmann::json config = {{"enabled", true},
                                       {"mode", mode},
                                       {"host", AnalyticsConfig::collectorAddress().toStdString()},
                                       {"projectKey", (AnalyticsConfig::keyPrefix() + "QaKey").toStdString()},
                                       {"region", "test"},
                                       {"retention", "1d"},
                                       {"privacyUrl", "https://example.org/privacy"}};
        return writeFile(dir.path() + "/share/kivano/analytics.json", QByteArray::fromStdString(config.dump()));
    }
};

// Opens the settings of the running copy and flips the usage-statistics switch from the keyboard,
// as a keyboard user does: from the sidebar, past the language picker and the login-item switch.
void flipStatisticsSwitch(RunningKivano& kivano)
{
    ASSERT_EQ(runSecondLaunch({"--", "kivano://settings"}), 0);
    ASSERT_TRUE(kivano.waitForLog("settings: showing general")) << kivano.log().toStdString();
    ASSERT_TRUE(waitUntil([] {
        const QByteArray name = runTool({"xdotool", "getactivewindow", "getwindowname"}).output.trimmed();
        return QString::fromUtf8(name) == QString::fromUtf8("Kivano 설정");
    }));
    ASSERT_EQ(runTool({"xdotool", "key", "Tab", "Tab", "Tab", "space"}).exitCode, 0);
}

nlohmann::json storedDefaults(const TempHome& home)
{
    QFile file(home.configHome() + "/ai.tamberlin.kivano.json");
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::object();
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// A deployment in `mode`, started with its batches going to a loopback collector; by default its
// welcome was shown at an earlier launch.
struct DeployedRun {
    TempHome home;
    AppFolder folder;
    LoopbackCollector collector;
    std::unique_ptr<RunningKivano> kivano;

    bool start(const std::string& mode = "default-on", bool welcomed = true)
    {
        if ((welcomed && !writeFile(home.configHome() + "/ai.tamberlin.kivano.json", R"({"didShowWelcome": true})"))
            || !folder.make(mode))
            return false;
        qputenv("KIVANO_TELEMETRY_QA", QByteArray::number(collector.port()));
        qputenv("KIVANO_TELEMETRY_QA_INTERVAL", QByteArray::number(kInterval));
        kivano = std::make_unique<RunningKivano>(QStringList{}, folder.program());
        qunsetenv("KIVANO_TELEMETRY_QA");
        qunsetenv("KIVANO_TELEMETRY_QA_INTERVAL");
        return kivano->waitForLog("telemetry: started channel=stable test=true loopback=true", 30'000);
    }
};

} // namespace

TEST(TelemetryOnX, NoticeShowsUnfocusedAndTheFirstBatchReachesTheCollector)
{
    startXApplication({.windowManager = true});
    DeployedRun run;
    ASSERT_TRUE(run.start()) << (run.kivano ? run.kivano->log().toStdString() : "");
    RunningKivano& kivano = *run.kivano;
    const TempHome& home = run.home;
    LoopbackCollector& collector = run.collector;

    // The program tells the moment the notice appeared; the clock starts once the test hears it.
    ASSERT_TRUE(kivano.waitForLog("telemetry: notice shown", 30'000)) << kivano.log().toStdString();
    QElapsedTimer sinceShown;
    sinceShown.start();
    std::optional<std::pair<uint32_t, QRect>> notice;
    ASSERT_TRUE(waitUntil([&] { return (notice = noticeWindow(kivano.pid())).has_value(); }));
    const QRect frame = notice->second;
    EXPECT_EQ(frame.x(), (3840 - kNoticeWidth) / 2);
    EXPECT_EQ(frame.top(), 68);
    X11Probe probe;
    EXPECT_TRUE(probe.overrideRedirect(notice->first));
    EXPECT_NE(probe.inputFocus(), notice->first);

    // The first batch an interval after the notice appeared.
    ASSERT_TRUE(waitUntil([&] { return !collector.requests.isEmpty(); }, scaled(100'000))) << kivano.log().toStdString();
    EXPECT_GE(sinceShown.elapsed(), scaled(55'000)) << "not before the notice has been on screen for an interval";
    const auto& request = collector.requests.front();
    EXPECT_EQ(request.path, "/batch/");
    const nlohmann::json body = nlohmann::json::parse(request.body.toStdString());
    EXPECT_EQ(QByteArray::fromStdString(body.dump()), request.body);
    EXPECT_EQ(body["api_key"], (AnalyticsConfig::keyPrefix() + "QaKey").toStdString());
    ASSERT_EQ(body["batch"].size(), 2u);
    EXPECT_EQ(body["batch"][0]["event"], "app_opened");
    EXPECT_EQ(body["batch"][1]["event"], "app_running");
    EXPECT_EQ(body["batch"][0]["properties"]["is_test"], true);
    EXPECT_EQ(body["batch"][0]["properties"]["os"], "linux");
    EXPECT_FALSE(kivano.log().contains("QaKey")) << "the key is never logged";

    // Besides the login-item prompts' own record, only the telemetry keys were added to the
    // defaults; the records themselves are not kept.
    const nlohmann::json stored = storedDefaults(home);
    EXPECT_EQ(stored.value("telemetryNoticeShown", false), true);
    for (const auto& [key, value] : stored.items()) {
        const QString name = QString::fromStdString(key);
        EXPECT_TRUE(name == "didShowWelcome" || name.startsWith("telemetry") || name.startsWith("loginItem.")) << key;
    }
}

TEST(TelemetryOnX, SwitchingOffInTheSettingsForgetsTheIdentityAndSendsNothingMore)
{
    startXApplication({.windowManager = true});
    DeployedRun run;
    ASSERT_TRUE(run.start()) << (run.kivano ? run.kivano->log().toStdString() : "");
    RunningKivano& kivano = *run.kivano;
    const TempHome& home = run.home;
    const LoopbackCollector& collector = run.collector;
    // The notice's appearance starts sending, which gives the install its identity.
    ASSERT_TRUE(kivano.waitForLog("telemetry: notice shown", 60'000)) << kivano.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return storedDefaults(home).contains("telemetryAnonymousID"); }));

    flipStatisticsSwitch(kivano);
    ASSERT_TRUE(kivano.waitForLog("telemetry: turned off in settings")) << kivano.log().toStdString();
    const qsizetype sentBefore = collector.requests.size();

    const nlohmann::json stored = storedDefaults(home);
    EXPECT_EQ(stored.value("telemetryState", ""), "denied");
    for (const char* key : {"telemetryAnonymousID", "telemetryCohortDay", "telemetryDay", "telemetryDayCount",
                            "telemetryRunningDay"})
        EXPECT_FALSE(stored.contains(key)) << key;
    EXPECT_EQ(stored.value("telemetryNoticeShown", false), true);
    EXPECT_FALSE(QFile::exists(home.configHome() + "/autostart/ai.tamberlin.kivano.desktop"));
    EXPECT_TRUE(waitUntil([&] { return !noticeWindow(kivano.pid()).has_value(); })) << "the notice goes unanswered";

    // Two send ticks would have come and gone.
    EXPECT_FALSE(waitUntil([&] { return collector.requests.size() > sentBefore; }, scaled(2 * 60'000 + 10'000)))
        << kivano.log().toStdString();
}

TEST(TelemetryOnX, SwitchOnWhileTheFirstRunPanelAsksSendsOnceThePanelCloses)
{
    startXApplication({.windowManager = true});
    DeployedRun run;
    ASSERT_TRUE(run.start("opt-in", false)) << (run.kivano ? run.kivano->log().toStdString() : "");
    RunningKivano& kivano = *run.kivano;
    // The first launch's panel carries the opt-in question.
    ASSERT_TRUE(kivano.waitForLog("telemetry: first-run window shown", 60'000)) << kivano.log().toStdString();
    std::optional<std::pair<uint32_t, QRect>> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = noticeWindow(kivano.pid())).has_value(); }));

    flipStatisticsSwitch(kivano);
    ASSERT_TRUE(kivano.waitForLog("telemetry: turned on in settings")) << kivano.log().toStdString();
    EXPECT_EQ(storedDefaults(run.home).value("telemetryState", ""), "allowed");
    const QString shot = outputFolder("TelemetryOnX") + "/first-run-switched-on.png";
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;

    // "확인" at the panel's lower right; the settings' choice stands, whatever the box said.
    const QRect frame = panel->second;
    runTool({"xdotool", "mousemove", QString::number(frame.right() - 45), QString::number(frame.bottom() - 28), "click",
             "1"});
    ASSERT_TRUE(kivano.waitForLog("telemetry: first-run window closed sending=true")) << kivano.log().toStdString();
    EXPECT_TRUE(run.collector.requests.isEmpty()) << "nothing is sent while the panel asks";
    ASSERT_TRUE(waitUntil([&] { return !run.collector.requests.isEmpty(); }, scaled(100'000)))
        << kivano.log().toStdString();
    const nlohmann::json body = nlohmann::json::parse(run.collector.requests.front().body.toStdString());
    ASSERT_EQ(body["batch"].size(), 2u);
    EXPECT_EQ(body["batch"][0]["event"], "app_opened");
    EXPECT_EQ(body["batch"][1]["event"], "app_running");
}

// With the X server's own screen saver on since before the launch, the notice waits, and nothing
// is stored as shown, until the saver goes off.
TEST(TelemetryOnX, NoNoticeWhileTheXScreenSaverBlanksTheScreen)
{
    startXApplication({.windowManager = true});
    ASSERT_EQ(runTool({"xset", "s", "activate"}).exitCode, 0);
    DeployedRun run;
    ASSERT_TRUE(run.start()) << (run.kivano ? run.kivano->log().toStdString() : "");
    RunningKivano& kivano = *run.kivano;

    // The notice's watcher looks twice a second.
    EXPECT_FALSE(kivano.waitForLog("telemetry: notice shown", 4000)) << kivano.log().toStdString();
    EXPECT_FALSE(noticeWindow(kivano.pid()).has_value());
    EXPECT_FALSE(storedDefaults(run.home).contains("telemetryNoticeShown"));

    ASSERT_EQ(runTool({"xset", "s", "reset"}).exitCode, 0);
    ASSERT_TRUE(kivano.waitForLog("telemetry: notice shown", 10'000)) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return noticeWindow(kivano.pid()).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return storedDefaults(run.home).value("telemetryNoticeShown", false); }));
}

// A capture under way puts the notice aside: the hot key's selection overlay hides it, and it
// comes back once the overlay is cancelled.
TEST(TelemetryOnX, TheNoticeStepsAsideWhileTheAreaHotKeysSelectionIsOpen)
{
    startXApplication({.windowManager = true});
    DeployedRun run;
    ASSERT_TRUE(run.start()) << (run.kivano ? run.kivano->log().toStdString() : "");
    RunningKivano& kivano = *run.kivano;
    ASSERT_TRUE(kivano.waitForLog("telemetry: notice shown", 30'000)) << kivano.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return noticeWindow(kivano.pid()).has_value(); }));

    ASSERT_EQ(runTool({"xdotool", "key", "ctrl+shift+4"}).exitCode, 0);
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !noticeWindow(kivano.pid()).has_value(); })) << "hidden while the user selects";
    EXPECT_TRUE(keyboardIsGrabbed()) << "the selection is still open";

    ASSERT_EQ(runTool({"xdotool", "key", "Escape"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([] { return !keyboardIsGrabbed(); }));
    EXPECT_TRUE(waitUntil([&] { return noticeWindow(kivano.pid()).has_value(); })) << "back once it is cancelled";
}
