#include "RunningKivano.h"
#include "StatusNotifier.h"
#include "platform/ipc/InstanceSocket.h"
#include "support/ForeignPeer.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalSocket>
#include <QTest>
#include <QSystemTrayIcon>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace kivano;
using namespace kivano::test;

namespace {

const QString kHelpers = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers");

pid_t startHelper(const QString& name, const QString& ready, const QStringList& arguments = {})
{
    const pid_t pid = xSession().spawn(QStringList{kHelpers + "/" + name + "/kivano-test-" + name, ready} + arguments);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(ready); })) << name.toStdString();
    return pid;
}

// Whether some other client holds Alt+Shift+H: our own probe grab is refused.
bool altShiftHIsTaken()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_keycode_t h = 43; // AC06 on the evdev keymap
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT, h,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool taken = error != nullptr;
    free(error);
    xcb_disconnect(c);
    return taken;
}

QByteArray frame(const QByteArray& body)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), header.data());
    return header + body;
}

} // namespace

TEST(ShellProcess, TerminationSignalEndsWithStatusZero)
{
    startXApplication();
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch()) << kivano.log().toStdString();
    ::kill(pid_t(kivano.pid()), SIGTERM);
    // Nothing is being saved, so the quit does not wait; the bound only allows for a busy machine.
    ASSERT_TRUE(kivano.process().waitForFinished(10000));
    EXPECT_EQ(kivano.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivano.process().exitCode(), 0);
}

TEST(ShellProcess, ChannelTestArgumentIsRefusedBeforeAnythingStarts)
{
    startXApplication();
    TempHome home;
    RunningKivano kivano({"--channel-ui-test"});
    ASSERT_TRUE(kivano.process().waitForFinished(3000));
    EXPECT_EQ(kivano.process().exitCode(), 1);
    EXPECT_EQ(kivano.log(), "channel-ui-test: DEBUG build required\n");
    EXPECT_FALSE(QFile::exists(home.runtimeDir() + "/kivano/kivano.sock"));
}

TEST(ShellProcess, SecondLaunchHandsOverAndExits)
{
    startXApplication();
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    EXPECT_EQ(runSecondLaunch({"--", "kivano://no-such-command"}), 0);
    EXPECT_TRUE(kivano.waitForLog("url command: no-such-command"));
    EXPECT_EQ(runSecondLaunch({}), 0);
    EXPECT_EQ(kivano.process().state(), QProcess::Running);
}

TEST(ShellProcess, SecondLaunchWithAnImageAddsItAsACard)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    // The first launch's welcome toast may still be showing; the card is what comes next.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = home.path() + "/handed over.png";
    ASSERT_TRUE(image.save(path));
    EXPECT_EQ(runSecondLaunch({"--", path}), 0);
    EXPECT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 1; })) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) > 0; })) << "the card slides in";
}

// Each launch must hear back although the running copy imports the others' files meanwhile, and
// more launches than it serves at once are told to retry.
TEST(ShellProcess, ThirtyConcurrentSecondLaunchesAllHandOverTheirImages)
{
    startXApplication({.width = 1920});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    constexpr int kLaunches = 30;
    QImage image(640, 480, QImage::Format_RGB32);
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < kLaunches; ++i) {
        image.fill(QColor(i * 8, 100, 200));
        const QString path = home.path() + QStringLiteral("/image %1.png").arg(i);
        ASSERT_TRUE(image.save(path));
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    for (int i = 0; i < kLaunches; ++i)
        launches[i]->start(RunningKivano::program(), {"--", home.path() + QStringLiteral("/image %1.png").arg(i)});
    for (auto& launch : launches) {
        ASSERT_TRUE(waitUntil([&] { return launch->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(launch->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launch->exitCode(), 0);
    }
    EXPECT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == kLaunches; }, 60000))
        << capturesOnStack(home.dataHome()) << "\n" << kivano.log().toStdString();
}

// Every launch was told its file was delivered: a quit soon after must not lose the ones the
// running copy had not taken in yet.
TEST(ShellProcess, HandedOverFilesAreAllInTheStoreAfterAQuitSoonAfter)
{
    startXApplication({.width = 1920});
    TempHome home;
    auto kivano = std::make_unique<RunningKivano>();
    ASSERT_TRUE(kivano->waitForLaunch());
    constexpr int kLaunches = 100;
    QImage image(32, 24, QImage::Format_RGB32);
    QStringList expected;
    for (int i = 0; i < kLaunches; ++i) {
        image.fill(QColor(i * 2, 100, 200));
        expected << QStringLiteral("handed %1.png").arg(i);
        ASSERT_TRUE(image.save(home.path() + "/" + expected.last()));
    }
    std::vector<std::unique_ptr<QProcess>> launches;
    QElapsedTimer started;
    started.start();
    for (int i = 0; i < kLaunches; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launches.back()->start(RunningKivano::program(), {"--", home.path() + "/" + expected[i]});
    }
    for (auto& launch : launches) {
        ASSERT_TRUE(waitUntil([&] { return launch->state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(launch->exitCode(), 0) << "delivered";
    }
    QTest::qWait(int(std::max<qint64>(0, 2000 - started.elapsed())));
    ::kill(pid_t(kivano->pid()), SIGTERM);
    ASSERT_TRUE(kivano->process().waitForFinished(30000));
    EXPECT_EQ(kivano->process().exitCode(), 0) << kivano->log().toStdString();
    kivano.reset();

    RunningKivano relaunched;
    ASSERT_TRUE(relaunched.waitForLaunch()) << relaunched.log().toStdString();
    QFile index(home.dataHome() + "/Kivano/index.json");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QStringList stored;
    for (const QJsonValue& item : QJsonDocument::fromJson(index.readAll()).array())
        stored << item.toObject().value("fileName").toString();
    stored.sort();
    expected.sort();
    EXPECT_EQ(stored.join(QStringLiteral(" | ")).toStdString(), expected.join(QStringLiteral(" | ")).toStdString()) << "each once";
}

TEST(ShellProcess, MoreItemsThanOneMessageHoldsGoInSeveralMessages)
{
    startXApplication();
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    QStringList arguments{"--"};
    for (int i = 0; i < 300; ++i)
        arguments << QStringLiteral("kivano://no-such-command-%1").arg(i);
    EXPECT_EQ(runSecondLaunch(arguments), 0);
    EXPECT_TRUE(kivano.waitForLog("url command: no-such-command-0\n"));
    EXPECT_TRUE(kivano.waitForLog("url command: no-such-command-299\n")) << kivano.log().toStdString();
}

// Copies started in the same instant race for the lock: the losers wait for the winner to
// listen and hand it their request instead of showing an alert each.
TEST(ShellProcess, FiveCopiesStartedTogetherLeaveOneRunning)
{
    startXApplication();
    TempHome home;
    constexpr int kCopies = 5;
    std::vector<std::unique_ptr<RunningKivano>> copies;
    for (int i = 0; i < kCopies; ++i)
        copies.push_back(std::make_unique<RunningKivano>());
    const auto finished = [&] {
        return int(std::count_if(copies.begin(), copies.end(),
                                 [](const auto& copy) { return copy->process().state() == QProcess::NotRunning; }));
    };
    ASSERT_TRUE(waitUntil([&] { return finished() == kCopies - 1; }, 60000)) << finished();
    for (auto& copy : copies) {
        if (copy->process().state() != QProcess::NotRunning) {
            EXPECT_TRUE(copy->waitForLaunch());
            continue;
        }
        EXPECT_EQ(copy->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->process().exitCode(), 0) << copy->log().toStdString();
    }
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(finished(), kCopies - 1) << "one copy runs on";
}

TEST(ShellProcess, BadPeersAreRefusedAndTheProgramRunsOn)
{
    startXApplication();
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    const QString socket = home.runtimeDir() + "/kivano/kivano.sock";

    for (const QByteArray& bytes : {QByteArray::fromHex("7fffffff"), frame("garbage"), QByteArray("\x01\x02\x03\x04zz")}) {
        QLocalSocket peer;
        peer.connectToServer(socket);
        ASSERT_TRUE(peer.waitForConnected(1000));
        peer.write(bytes);
        peer.flush();
        EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 3000));
        EXPECT_EQ(peer.readAll(), QByteArray());
    }
    EXPECT_TRUE(kivano.waitForLog("instance socket: refused, message too large"));
    EXPECT_TRUE(kivano.waitForLog("instance socket: refused, malformed message"));

    if (::getuid() == 0) {
        letOtherUsersThrough({home.path(), home.runtimeDir(), home.runtimeDir() + "/kivano"}, socket);
        EXPECT_EQ(sendAsOtherUser(socket, frame(R"({"v":1,"reopen":true})")), ForeignPeerResult::unanswered);
        EXPECT_TRUE(kivano.waitForLog("instance socket: refused, peer of another user"));
    }
    EXPECT_EQ(kivano.process().state(), QProcess::Running);
    EXPECT_EQ(runSecondLaunch({}), 0);
}

TEST(ShellTray, RegistersWithTheWatcherAndShowsTheIdleMenu)
{
    startXApplication({.dbus = true});
    TempHome home;
    startHelper("sni-watcher", home.path() + "/watcher");
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); })) << kivano.log().toStdString();
    ExportedMenu menu(registeredItems().first());
    ASSERT_TRUE(menu.isValid());
    EXPECT_EQ(menu.labels(),
              (QStringList{"영역 캡처", "이전 영역 다시 캡처", "창 캡처", "전체 화면 캡처", "텍스트 인식 (OCR)",
                           "셀프 타이머", "스크롤 캡처", "화면 녹화", "클립보드를 스택에 추가", "이미지 열기…",
                           "데스크톱 아이콘 숨기기", "---", "스택 숨기기", "스택 모두 닫기 (0개)",
                           "마지막으로 닫은 항목 복원", "기록", "---", "설정…", "캡처 폴더 열기", "---",
                           "Kivano 종료"}));
    ASSERT_TRUE(menu.click("Kivano 종료"));
    ASSERT_TRUE(kivano.process().waitForFinished(3000));
    EXPECT_EQ(kivano.process().exitCode(), 0);
}

TEST(ShellTray, KeyHeldElsewhereShowsAsFailedUntilThatProgramQuits)
{
    startXApplication({.dbus = true});
    TempHome home;
    startHelper("sni-watcher", home.path() + "/watcher");
    const pid_t grabber = startHelper("keygrab", home.path() + "/grabbed");
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLog("failed=1"));
    ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); }));
    ExportedMenu menu(registeredItems().first());
    const QString failure = QString::fromUtf8("⚠︎ 단축키 등록 실패: 기록");
    ASSERT_TRUE(menu.labels().contains(failure)) << menu.labels().join('|').toStdString();

    xSession().kill(grabber);
    EXPECT_TRUE(kivano.waitForLog("hotkeys registered: retried=1 failed=0"));
    EXPECT_FALSE(menu.labels().contains(failure));
    EXPECT_TRUE(altShiftHIsTaken());
}

// The keyboard map changes so that the history key's position (AC06) lands on a keycode another
// program holds with Alt+Shift: the regrab is refused and the action must show as failed.
TEST(ShellTray, KeyLostToAKeyboardMapChangeShowsAsFailedUntilThatProgramQuits)
{
    startXApplication({.dbus = true});
    TempHome home;
    startHelper("sni-watcher", home.path() + "/watcher");
    const QString k2 = QStringLiteral("44"); // AC07 on the evdev keymap
    const pid_t grabber = startHelper("keygrab", home.path() + "/grabbed", {k2});
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLog("failed=0 conflicted=0"));
    ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); }));
    ExportedMenu menu(registeredItems().first());
    const QString failure = QString::fromUtf8("⚠︎ 단축키 등록 실패: 기록");

    const QString keymap = home.path() + "/swapped.xkb";
    ASSERT_EQ(runTool({"xkbcomp", "-xkb", xSession().display(), keymap}).exitCode, 0);
    QFile file(keymap);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    ASSERT_TRUE(text.contains("<AC06> = 43;") && text.contains("<AC07> = 44;"));
    text.replace("<AC07> = 44;", "<AC07> = 43;").replace("<AC06> = 43;", "<AC06> = 44;");
    file.resize(0);
    file.write(text);
    file.close();
    ASSERT_EQ(runTool({"xkbcomp", keymap, xSession().display()}).exitCode, 0);

    ASSERT_TRUE(kivano.waitForLog("hotkeys: lost history")) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return menu.labels().contains(failure); })) << menu.labels().join('|').toStdString();

    xSession().kill(grabber);
    ASSERT_TRUE(kivano.waitForLog("hotkeys registered: retried=1 failed=0"));
    EXPECT_TRUE(waitUntil([&] { return !menu.labels().contains(failure); }));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; })) << "the welcome toast has gone";
    ASSERT_EQ(runTool({"xdotool", "key", "alt+shift+h"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) > 0; })) << "the history window opens";
}

TEST(ShellTray, WithoutAnyTrayTheProgramRunsOn)
{
    startXApplication();
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(kivano.process().state(), QProcess::Running);
    EXPECT_EQ(runSecondLaunch({"--", "kivano://still-here"}), 0);
    EXPECT_TRUE(kivano.waitForLog("url command: still-here"));
}
