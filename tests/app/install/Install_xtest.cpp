#include "platform/bundle/Bundle.h"
#include "platform/process/RunningCopies.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

using namespace kivano;
using kivano::test::runTool;
using kivano::test::waitUntil;

namespace {

const QString kKivano = QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano");

// An app folder holding this build's program, whose information names `build` and a feed on
// this machine.
void makeAppFolder(const QString& folder, const QString& build)
{
    QDir().mkpath(folder + "/bin");
    ASSERT_TRUE(QFile::copy(kKivano, folder + "/bin/kivano"));
    QFile(folder + "/bin/kivano").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QJsonObject info{{"CFBundleIdentifier", Bundle::identifier()},
                           {"CFBundleName", Bundle::name()},
                           {"CFBundleVersion", build},
                           {"CFBundleShortVersionString", build == Bundle::version() ? Bundle::shortVersion() : "0.0.1"},
                           {"KivanoUpdateFeedURL", "http://127.0.0.1:9/feed.json"},
                           {"KivanoUpdatePublicKey", QString::fromLatin1(QByteArray(32, 'k').toBase64())}};
    QFile file(folder + "/Info.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(info).toJson());
}

void start(QProcess& process, const QString& program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANGUAGE", "ko");
    environment.insert("LANG", "ko_KR.UTF-8");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {});
}

// The first visible window of the process, once there is one.
QByteArray waitForWindow(qint64 pid)
{
    QByteArray window;
    waitUntil(
        [&] {
            window = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}).output.trimmed();
            return !window.isEmpty();
        },
        30000);
    return window.split('\n').first();
}

struct ReplaceFixture {
    test::TempHome home;
    QString installed = QDir::homePath() + "/Applications/" + Bundle::name();
    QString downloaded = QDir::homePath() + "/Downloads/" + Bundle::name();
    QProcess older;
    QProcess newer;

    ReplaceFixture()
    {
        // The copy in ~/Applications says it is build 0: an older build of the program.
        makeAppFolder(installed, "0");
        makeAppFolder(downloaded, Bundle::version());
        start(older, installed + "/bin/kivano");
    }
    ~ReplaceFixture()
    {
        for (QProcess* process : {&older, &newer}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
        for (int pid : RunningCopies::inFolder(installed))
            ::kill(pid, SIGKILL);
    }
    // Starts the newer copy and answers its question with a key.
    bool answerWith(const QString& key)
    {
        start(newer, downloaded + "/bin/kivano");
        const QByteArray panel = waitForWindow(newer.processId());
        return !panel.isEmpty()
            && runTool({"xdotool", "windowactivate", "--sync", QString::fromLatin1(panel), "key", key}).exitCode == 0;
    }
    // The older copy has launched and holds the single-instance lock.
    bool olderLaunched()
    {
        QByteArray log;
        return waitUntil(
            [&] {
                log += older.readAll();
                return log.contains("hotkeys registered");
            },
            30000);
    }
};

} // namespace

TEST(InstallE2E, ReplaceEndsTheRunningOlderCopyAndOpensTheNewOne)
{
    test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    ReplaceFixture f;
    ASSERT_TRUE(f.olderLaunched());
    ASSERT_TRUE(f.answerWith("Return")) << "the replace question";

    ASSERT_TRUE(f.newer.waitForFinished(30000));
    EXPECT_EQ(f.newer.exitCode(), 0) << f.newer.readAll().toStdString();
    EXPECT_TRUE(waitUntil([&] { return f.older.state() == QProcess::NotRunning; }, 10000)) << "the older copy was ended";
    QFile info(f.installed + "/Info.json");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(info.readAll()).object().value("CFBundleVersion").toString(), Bundle::version());
    EXPECT_TRUE(waitUntil([&] { return !RunningCopies::inFolder(f.installed).isEmpty(); }, 10000))
        << "the new copy runs from ~/Applications";
    // The test's home lies under /tmp, where a copy counts as unpacked for the moment: it stays.
    EXPECT_TRUE(QFileInfo::exists(f.downloaded + "/Info.json"));
}

TEST(InstallE2E, DecliningTheReplacementHandsOverToTheRunningCopy)
{
    test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    ReplaceFixture f;
    ASSERT_TRUE(f.olderLaunched());
    ASSERT_TRUE(f.answerWith("Escape")) << "the replace question";

    ASSERT_TRUE(f.newer.waitForFinished(30000));
    EXPECT_EQ(f.newer.exitCode(), 0);
    EXPECT_TRUE(f.newer.readAll().contains("another Kivano holds the capture folder, exiting")) << "handed over";
    EXPECT_EQ(f.older.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(f.downloaded));
}
