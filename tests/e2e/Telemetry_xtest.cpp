#include "RunningKivano.h"
#include "core/AnalyticsConfig.h"
#include "support/LoopbackCollector.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace kivano;
using namespace kivano::test;

namespace {

constexpr int kNoticeWidth = 400;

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
        if (::link(QFile::encodeName(RunningKivano::program()).constData(), QFile::encodeName(program()).constData()) != 0)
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

nlohmann::json storedDefaults(const TempHome& home)
{
    QFile file(home.configHome() + "/ai.tamberlin.kivano.json");
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::object();
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

} // namespace

TEST(TelemetryOnX, NoticeShowsUnfocusedAndTheFirstBatchReachesTheCollector)
{
    startXApplication({.windowManager = true});
    TempHome home;
    ASSERT_TRUE(writeFile(home.configHome() + "/ai.tamberlin.kivano.json", R"({"didShowWelcome": true})"));
    AppFolder folder;
    ASSERT_TRUE(folder.make("default-on"));
    LoopbackCollector collector;
    qputenv("KIVANO_TELEMETRY_QA", QByteArray::number(collector.port()));
    RunningKivano kivano({}, folder.program());
    qunsetenv("KIVANO_TELEMETRY_QA");
    ASSERT_TRUE(kivano.waitForLog("telemetry: started channel=stable test=true loopback=true", 30'000)) << kivano.log().toStdString();

    std::optional<std::pair<uint32_t, QRect>> notice;
    ASSERT_TRUE(waitUntil([&] { return (notice = noticeWindow(kivano.pid())).has_value(); }, 30'000));
    const QRect frame = notice->second;
    EXPECT_EQ(frame.x(), (3840 - kNoticeWidth) / 2);
    EXPECT_EQ(frame.top(), 68);
    X11Probe probe;
    EXPECT_TRUE(probe.overrideRedirect(notice->first));
    EXPECT_NE(probe.inputFocus(), notice->first);
    EXPECT_TRUE(kivano.waitForLog("telemetry: notice shown"));

    // The first batch a minute after the notice appeared.
    ASSERT_TRUE(waitUntil([&] { return !collector.requests.isEmpty(); }, 100'000)) << kivano.log().toStdString();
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
