/*
 * Starts the real program from app folders in a scratch home, under an X server with a window
 * manager, and answers its windows with xdotool. makeAppFolder builds a copy with a chosen build
 * number, start() runs it in Korean, and the fixtures hold the folders and end any copies still
 * running. Results are read from outside: exit codes, log lines, processes found by folder, the
 * holder of the instance lock and files in the home. A home under /tmp makes a copy count as
 * temporary, so the tests of the move and the login item use HomeOutsideTmp first.
 */
#include "e2e/RunningKivano.h"
#include "app/store/CaptureStore.h"
#include "platform/bundle/Bundle.h"
#include "platform/instance/InstanceLock.h"
#include "platform/process/RunningCopies.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace kivano;
using kivano::test::placeProgramModule;
using kivano::test::runTool;
using kivano::test::waitUntil;

namespace {

const QString kKivano = QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano");

// An app folder holding this build's program, whose information names `build` and a feed on
// this machine.
void makeAppFolder(const QString& folder, const QString& build)
{
    QDir().mkpath(folder + "/bin");
    // QFile::copy does not overwrite, so the folder has to be new.
    ASSERT_TRUE(QFile::copy(kKivano, folder + "/bin/kivano"));
    ASSERT_TRUE(placeProgramModule(folder));
    QFile(folder + "/bin/kivano").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This build's own number brings the matching short version with it; any other number, such as
    // "0", is labelled "0.0.1".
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

// With `outputFile` the output goes there instead of to the test.
void start(QProcess& process, const QString& program, const QString& outputFile = {}, const QStringList& arguments = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANGUAGE", "ko");
    environment.insert("LANG", "ko_KR.UTF-8");
    process.setProcessEnvironment(environment);
    // Log lines and ordinary output share one channel, so a single read or a single file shows
    // both. An output file is emptied at each start, so it holds the latest run only.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
}

// The first visible window of the process, once there is one.
QByteArray waitForWindow(qint64 pid)
{
    // Returns an empty array when no window shows within 30 seconds, and callers test for that.
    // first() is fine even then, because splitting an empty array still gives one empty part.
    QByteArray window;
    waitUntil(
        [&] {
            window = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}).output.trimmed();
            return !window.isEmpty();
        },
        30000);
    return window.split('\n').first();
}

// The order of the members matters: `home` switches the home folder before the two paths are
// worked out from it, and the processes come last so that they are destroyed before the folders
// they run from.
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
        // The two processes started here are ended through QProcess. A copy opened by the
        // installer is no child of this test, so the loop after this one finds it by its folder.
        // All of it happens before the home is removed.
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
        // --sync waits until the window is active, so the key cannot go to another one. False
        // means that no window came or that the tool failed.
        return !panel.isEmpty()
            && runTool({"xdotool", "windowactivate", "--sync", QString::fromLatin1(panel), "key", key}).exitCode == 0;
    }
    // The older copy has launched and holds the single-instance lock.
    bool olderLaunched()
    {
        QByteArray log;
        return waitUntil(
            [&] {
                // Reading empties the pipe, so the pieces are collected: the line looked for may
                // arrive in two parts.
                log += older.readAll();
                return log.contains("hotkeys registered");
            },
            30000);
    }
};

} // namespace

TEST(InstallE2E, ReplaceEndsTheRunningOlderCopyAndOpensTheNewOne)
{
    // The window manager is needed because windowactivate asks it to make the window active.
    test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    ReplaceFixture f;
    // The older copy has to be up before the newer one starts; otherwise the newer one would meet
    // no running copy to end.
    ASSERT_TRUE(f.olderLaunched());
    ASSERT_TRUE(f.answerWith("Return")) << "the replace question";

    ASSERT_TRUE(f.newer.waitForFinished(30000));
    EXPECT_EQ(f.newer.exitCode(), 0) << f.newer.readAll().toStdString();
    // Whatever started the installer stops reading its output once it has ended.
    f.newer.close();
    EXPECT_TRUE(waitUntil([&] { return f.older.state() == QProcess::NotRunning; }, 10000)) << "the older copy was ended";
    QFile info(f.installed + "/Info.json");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(info.readAll()).object().value("CFBundleVersion").toString(), Bundle::version());
    // The new copy runs from ~/Applications once it holds the single-instance lock; a launch before
    // that could take the lock itself.
    const QString root = CaptureFiles::rootDirectory(Bundle::identifier());
    // Both halves are needed. A process in the folder may not have the lock yet, and a lock holder
    // may run from somewhere else.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto holder = InstanceLock::holder(root);
            return holder && RunningCopies::inFolder(f.installed).contains(*holder);
        },
        30000))
        << "the new copy runs from ~/Applications";
    // The new copy has launched for good when a further launch hands over to it and ends.
    QProcess further;
    start(further, f.installed + "/bin/kivano");
    EXPECT_TRUE(further.waitForFinished(30000)) << "no copy took the further launch";
    // One process is left: the older copy was ended and the further launch has handed over, so
    // just the new copy remains.
    EXPECT_EQ(RunningCopies::inFolder(f.installed).size(), 1);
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
    // After Escape the newer copy carries on as an ordinary launch, finds the lock taken and exits
    // with code 0. Nothing was moved, so the older copy still runs and the download is still
    // there.
    EXPECT_TRUE(f.newer.readAll().contains("another Kivano holds the capture folder, exiting")) << "handed over";
    EXPECT_EQ(f.older.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(f.downloaded));
}

TEST(InstallE2E, CopyInApplicationsUnderTmpRunsWithoutRelaunching)
{
    test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    test::TempHome home;
    ASSERT_TRUE(home.path().startsWith(QDir::tempPath())) << "a home that counts as temporary";
    const QString installed = QDir::homePath() + "/Applications/" + Bundle::name();
    makeAppFolder(installed, Bundle::version());
    // Declared after `home`, so it runs first on the way out and no program is left in a folder
    // about to be deleted.
    const auto endCopies = qScopeGuard([&] {
        for (int pid : RunningCopies::inFolder(installed))
            ::kill(pid, SIGKILL);
    });

    QProcess copy;
    const QString log = home.path() + "/kivano.log";
    start(copy, installed + "/bin/kivano", log);
    const auto logText = [&] { return runTool({"cat", log}).output; };
    ASSERT_TRUE(waitUntil([&] { return logText().contains("hotkeys registered"); }, 30000)) << logText().toStdString();
    EXPECT_EQ(copy.state(), QProcess::Running);
    // The one process has the number of the one started here. A relaunch would show up as a
    // different number, even if the first copy had already quit.
    EXPECT_EQ(RunningCopies::inFolder(installed), QList<int>{int(copy.processId())});
    EXPECT_FALSE(logText().contains("in the Applications folder instead")) << logText().toStdString();
    copy.terminate();
    EXPECT_TRUE(copy.waitForFinished(30000));
}

namespace {

// A home outside the temporary folders: there a copy counts as unpacked for the moment and is
// never installed. The build tree may itself lie in /tmp, so the scratch homes go below the
// user's cache folder.
class HomeOutsideTmp {
public:
    // TMPDIR decides where temporary folders are made, so this object has to be declared before
    // the TempHome it is meant for. Its own folder comes from homePath(), which at that moment is
    // still the user's real home.
    HomeOutsideTmp() : saved_(qgetenv("TMPDIR"))
    {
        QDir().mkpath(folder_);
        qputenv("TMPDIR", folder_.toUtf8());
    }
    ~HomeOutsideTmp()
    {
        // qgetenv gives an empty array for a variable that is not set, so an empty value is put
        // back by unsetting it.
        if (saved_.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved_);
    }

private:
    QString folder_ = QDir::homePath() + QStringLiteral("/.cache/kivano-test-homes");
    QByteArray saved_;
};

QRect windowGeometry(const QByteArray& window)
{
    const QByteArray out =
        runTool({"xdotool", "getwindowgeometry", "--shell", QString::fromLatin1(window)}).output;
    // With --shell the tool prints lines such as "WIDTH=400". Lines without exactly one "=" are
    // skipped, and a key that was not printed counts as 0, so a failed call gives an empty
    // rectangle.
    QHash<QByteArray, int> values;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split('=');
        if (parts.size() == 2)
            values.insert(parts[0], parts[1].toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

// The whole screen, kept in the test's output.
void saveScreenshot(const QString& name)
{
    const QString shot = test::outputFolder("InstallE2E") + "/" + name;
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;
}

// The raw line from the root window is good enough, as it is only compared with a later one.
QByteArray activeWindow()
{
    return runTool({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).output.trimmed();
}

} // namespace

TEST(InstallE2E, MovedCopyShowsItsFirstRunPanelAndRegistersTheLoginItem)
{
    test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    HomeOutsideTmp outside;
    test::TempHome home;
    const QString installed = QDir::homePath() + "/Applications/" + Bundle::name();
    const QString downloaded = QDir::homePath() + "/Downloads/" + Bundle::name();
    makeAppFolder(downloaded, Bundle::version());
    // The copy in the applications folder is started by the launcher and not by this test, so it
    // has to be found by its folder to be ended.
    const auto endInstalledCopies = qScopeGuard([&] {
        for (int pid : RunningCopies::inFolder(installed))
            ::kill(pid, SIGKILL);
    });

    QProcess launcher;
    // The copy it opens inherits its output: a file outlives the launcher, a pipe would not.
    const QString log = home.path() + "/launcher.log";
    start(launcher, downloaded + "/bin/kivano", log);
    const QByteArray question = waitForWindow(launcher.processId());
    ASSERT_FALSE(question.isEmpty()) << "the move question";
    runTool({"xdotool", "windowactivate", "--sync", QString::fromLatin1(question), "key", "Return"});
    ASSERT_TRUE(launcher.waitForFinished(30000));
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(downloaded)) << "moved, not copied";

    // The launcher may end a moment before the copy it opened can be found by folder, so the
    // folder is polled before the process number is taken.
    ASSERT_TRUE(waitUntil([&] { return !RunningCopies::inFolder(installed).isEmpty(); }, 10000));
    const qint64 copy = RunningCopies::inFolder(installed).first();
    // Taken before the panel appears, so that the comparison below shows whether the panel drew
    // the focus to itself.
    const QByteArray activeBefore = activeWindow();
    const QByteArray panel = waitForWindow(copy);
    ASSERT_FALSE(panel.isEmpty()) << "the first-run panel\n" << runTool({"cat", log}).output.toStdString();
    saveScreenshot("first-run.png");
    const QRect geometry = windowGeometry(panel);
    EXPECT_EQ(geometry.width(), 400);
    // Centred on 1280 pixels, a 400 wide panel starts at 440 and ends at 839, and QRect puts its
    // centre at 639. The tolerance of 2 covers this and a pixel of rounding.
    EXPECT_NEAR(geometry.center().x(), 640, 2) << "top centre";
    EXPECT_LT(geometry.top(), 60);
    EXPECT_EQ(activeWindow(), activeBefore) << "the panel takes no focus";

    // "확인" sits at the panel's lower right.
    const QString autostart = QDir::homePath() + "/.config/autostart/" + Bundle::identifier() + ".desktop";
    // The point is measured from the corner where the button sits, so it holds whatever the height
    // of the panel. With the right edge at 839 the click lands at x = 794.
    runTool({"xdotool", "mousemove", QString::number(geometry.right() - 45), QString::number(geometry.bottom() - 28),
             "click", "1"});
    // No box was clicked, so the entry appearing after OK shows that the login item is ticked from
    // the start.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(autostart); }, 10000));
    QFile entry(autostart);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=env KIVANO_LAUNCHED_AS_LOGIN_ITEM=1 " + QFile::encodeName(installed)));
}

namespace {

// The copy in ~/Applications after the user turned the login item down at its first run.
struct DeclinedFixture {
    // `outside` has to come before `home`, so that the temporary home is made below the cache
    // folder. The two paths after it are worked out from the new home.
    HomeOutsideTmp outside;
    test::TempHome home;
    QString installed = QDir::homePath() + "/Applications/" + Bundle::name();
    QString log = home.path() + "/kivano.log";

    DeclinedFixture()
    {
        makeAppFolder(installed, Bundle::version());
        // Written before the first start, so the program finds a finished first run with the login
        // item declined and a launch count of 0.
        const QJsonObject defaults{{"didShowWelcome", true},
                                   {"loginItem.firstRunAnswer", "declined"},
                                   {"loginItem.registeredByApp", false},
                                   {"loginItem.manualLaunches", 0},
                                   {"loginItem.reofferShown", false},
                                   {"loginItem.lastBuild", Bundle::version()},
                                   {"loginItem.relaunching", false}};
        QFile file(home.configHome() + "/" + Bundle::identifier() + ".json");
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(defaults).toJson());
    }
    ~DeclinedFixture()
    {
        for (int pid : RunningCopies::inFolder(installed))
            ::kill(pid, SIGKILL);
    }
    // Reads the file afresh at each call, because the program rewrites it while the test runs. An
    // unreadable file gives an empty object.
    QJsonObject defaults() const
    {
        QFile file(home.configHome() + "/" + Bundle::identifier() + ".json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject{};
    }
    bool logHas(const QByteArray& text) const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }
    // Waits for the copy to have counted its launch (or not), then ends it as logging out would.
    bool launchAndQuit(QProcess& process, const QByteArray& counting)
    {
        // The program logs whether it counted the launch, and ending it earlier could lose the
        // count. The log is emptied at each start, so a line from an earlier run cannot satisfy
        // this wait.
        if (!waitUntil([&] { return logHas(counting); }, 30000))
            return false;
        const QList<int> copies = RunningCopies::inFolder(installed);
        // The signal goes to the copies in the folder and not to `process`, which may be a starter
        // such as gio. The last wait makes sure that the next launch meets no running copy.
        for (int pid : copies)
            ::kill(pid, SIGTERM);
        process.waitForFinished(30000);
        return waitUntil([&] { return RunningCopies::inFolder(installed).isEmpty(); }, 30000);
    }
};

} // namespace

TEST(InstallE2E, LaunchesByHandBringBackTheLoginItemOfferAtTheFourth)
{
    test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    DeclinedFixture f;

    // The desktop starting the autostart entry, its Exec line as the program writes it.
    const QString entry = f.home.path() + "/autostart.desktop";
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::WriteOnly));
    entryFile.write("[Desktop Entry]\nType=Application\nName=Kivano\nExec=env KIVANO_LAUNCHED_AS_LOGIN_ITEM=1 \""
                    + QFile::encodeName(f.installed) + "/bin/kivano\"\n");
    entryFile.close();
    // Going through gio runs the Exec line as a desktop would, so the variable that marks a launch
    // at login is set by the entry and not by this test.
    QProcess desktop;
    start(desktop, "gio", f.log, {"launch", entry});
    ASSERT_TRUE(f.launchAndQuit(desktop, "login item: launch not counted")) << "a launch at login";
    EXPECT_EQ(f.defaults().value("loginItem.manualLaunches").toInt(), 0);

    // The first run, where the user declined, counts as launch one, so these are the second and
    // the third by hand. The log numbers them 1 and 2, and neither may bring the offer back.
    for (int launch = 1; launch <= 2; ++launch) {
        QProcess byHand;
        start(byHand, f.installed + "/bin/kivano", f.log);
        ASSERT_TRUE(f.launchAndQuit(byHand, "login item: launch by hand " + QByteArray::number(launch)));
        EXPECT_FALSE(f.defaults().value("loginItem.reofferShown").toBool()) << launch;
    }

    // Started before the process, so the measured time covers the whole launch and cannot come out
    // shorter than the program's own wait.
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    QProcess fourth;
    start(fourth, f.installed + "/bin/kivano", f.log);
    const QByteArray offer = waitForWindow(fourth.processId());
    const qint64 shownAfterMs = sinceLaunch.elapsed();
    ASSERT_FALSE(offer.isEmpty()) << "the login-item offer";
    saveScreenshot("login-item-offer.png");
    // The fourth launch is number 3 in the program's count, as the declined first run is not in
    // it.
    EXPECT_TRUE(f.logHas("login item: launch by hand 3"));
    EXPECT_GE(shownAfterMs, 5000) << "the offer waits 5 s into the launch";
    // Nobody has answered yet, so showing the offer is enough to set this mark. The answer from
    // the first run stays "declined".
    EXPECT_TRUE(f.defaults().value("loginItem.reofferShown").toBool());
    EXPECT_EQ(f.defaults().value("loginItem.firstRunAnswer").toString(), "declined");
    fourth.terminate();
    fourth.waitForFinished(30000);
}
