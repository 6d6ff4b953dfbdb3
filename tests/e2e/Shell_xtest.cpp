/*
 * Checks the program as a process: how it starts and quits, how later launches reach the copy
 * already running over a local socket, and how the tray menu reflects the state of the global
 * keys. The tests judge by exit codes, log lines, stored files and the exported menu. Helper
 * programs play the tray watcher and a client that holds a key; they are started before the
 * program, so it meets them at startup. Bad socket messages come from the test itself, framed by
 * frame().
 */
#include "RunningKivano.h"
#include "StatusNotifier.h"
#include "platform/ipc/InstanceSocket.h"
#include "support/ForeignPeer.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/XSession.h"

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
const QString kHandoverParker = kHelpers + "/handover-parker/kivano-handover-parker";

// `ready` is the file that shows the helper is at work; it goes on the command line before
// `arguments`. The wait matters for keygrab, whose key must be taken before the program tries to
// register its own.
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
    // The server refuses a passive grab when another client has the same key and modifiers on that
    // window. Any error counts as taken.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT, h,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool taken = error != nullptr;
    free(error);
    // Closing the connection also ends the probe's own grab if it succeeded, so the check does not
    // keep the key.
    xcb_disconnect(c);
    return taken;
}

// Pictures of distinct colours named "<prefix> <n>.png" in `folder`; their names, sorted.
QStringList distinctPictures(const QString& folder, const QString& prefix, int count, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Red counts 0 to 255 and green goes up by one each time red wraps: number 299 gets (43,
        // 1, 200). The colours stay distinct up to 65536 pictures.
        image.fill(QColor(i % 256, i / 256, 200));
        names << QStringLiteral("%1 %2.png").arg(prefix).arg(i);
        EXPECT_TRUE(image.save(folder + "/" + names.last()));
    }
    // Sorted as text, "image 10.png" comes before "image 2.png". The tests compare this list with
    // storedFileNames() as it stands, so both must use the same order.
    names.sort();
    return names;
}

// Hands each picture of `folder` to the running copy from a second launch of its own, all started
// at once; the number of launches that did not end with status 0.
int failingLaunches(const QString& folder, const QStringList& names)
{
    std::vector<std::unique_ptr<QProcess>> launches;
    for (const QString& name : names) {
        // QProcess cannot be copied or moved, hence the pointers. Every process is started before
        // the first wait, which is what lets the launches overlap.
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launches.back()->start(RunningKivano::program(), {"--", folder + "/" + name});
    }
    int failing = 0;
    for (auto& launch : launches) {
        EXPECT_TRUE(waitUntil([&] { return launch->state() == QProcess::NotRunning; }, 60000));
        // A crash is no normal exit, so it counts as failing whatever the exit code.
        failing += launch->exitStatus() == QProcess::NormalExit && launch->exitCode() == 0 ? 0 : 1;
    }
    return failing;
}

// Builds a message as it goes over the socket: the body's length in four bytes, high byte first,
// then the body. "garbage" becomes 00 00 00 07 and its seven bytes.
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
    // NormalExit rules out a process killed by the signal itself: the program has to catch SIGTERM
    // and leave on its own.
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
    // The whole log is compared, so a single further line would fail the test; the missing socket
    // file shows that the program did not begin to listen.
    EXPECT_EQ(kivano.log(), "channel-ui-test: DEBUG build required\n");
    EXPECT_FALSE(QFile::exists(home.runtimeDir() + "/kivano/kivano.sock"));
}

TEST(ShellProcess, SecondLaunchHandsOverAndExits)
{
    startXApplication();
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    // The command is unknown, yet the launch ends with 0: its status tells that the request was
    // delivered, not that it led to anything.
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

// Launches arriving faster than the running copy takes them find its queue full, and each must
// hear back although the copy imports the others' files meanwhile: every launch ends with status 0
// and its file is in the store once. KIVANO_BURST_LAUNCHES sets how many; the bench runs 150 on two
// busy cores.
TEST(ShellProcess, ABurstOfSecondLaunchesHandsOverEveryImageOnce)
{
    startXApplication({.width = 1920});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    const int launches = qEnvironmentVariableIsSet("KIVANO_BURST_LAUNCHES") ? qEnvironmentVariableIntValue("KIVANO_BURST_LAUNCHES") : 30;
    const QStringList names = distinctPictures(home.path(), QStringLiteral("image"), launches, {640, 480});
    EXPECT_EQ(failingLaunches(home.path(), names), 0) << "of " << launches;
    // Waits for at least the expected number, so a duplicate ends the wait and then shows up in
    // the exact comparison below.
    EXPECT_TRUE(waitUntil([&] { return storedFileNames(home.dataHome()).size() >= launches; }, 60000))
        << storedFileNames(home.dataHome()).size() << " of " << launches << " stored\n" << kivano.log().toStdString();
    EXPECT_EQ(storedFileNames(home.dataHome()), names) << "each once";
}

// Every launch was told its file was delivered: a quit that finds them still waiting to be taken in
// takes them into the store. The running copy here holds every one until its quit.
TEST(ShellProcess, HandedOverFilesAreAllInTheStoreAfterAQuitSoonAfter)
{
    startXApplication({.width = 1920});
    TempHome home;
    // Held by pointer so that the first copy can be destroyed before the relaunch on the same data
    // folder.
    auto kivano = std::make_unique<RunningKivano>(QStringList(), kHandoverParker);
    ASSERT_TRUE(kivano->waitForLaunch()) << kivano->log().toStdString();
    constexpr int kLaunches = 100;
    const QStringList names = distinctPictures(home.path(), QStringLiteral("handed"), kLaunches, {32, 24});
    ASSERT_EQ(failingLaunches(home.path(), names), 0) << "delivered";
    // Without this wait the signal could come while messages are still on their way, and the quit
    // would find fewer than 100 waiting.
    ASSERT_TRUE(waitUntil([&] { return kivano->log().count("instance socket: message held") == kLaunches; }))
        << kivano->log().toStdString();
    ::kill(pid_t(kivano->pid()), SIGTERM);
    ASSERT_TRUE(kivano->process().waitForFinished(30000));
    EXPECT_EQ(kivano->process().exitCode(), 0) << kivano->log().toStdString();
    kivano.reset();

    RunningKivano relaunched;
    ASSERT_TRUE(relaunched.waitForLaunch()) << relaunched.log().toStdString();
    EXPECT_EQ(storedFileNames(home.dataHome()), names) << "each once";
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
    // The first and the last item are awaited, with the line end in the text so that the number is
    // matched whole.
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
        // The copy still running has to finish launching; the four others must have ended with 0,
        // not with an error about the lock.
        if (copy->process().state() != QProcess::NotRunning) {
            EXPECT_TRUE(copy->waitForLaunch());
            continue;
        }
        EXPECT_EQ(copy->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->process().exitCode(), 0) << copy->log().toStdString();
    }
    // Gives the remaining copy half a second in which it could end wrongly before the count is
    // taken again.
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

    // The first four bytes are the body's length: 7fffffff claims 2,147,483,647 bytes, and 01 02
    // 03 04 claims 16,909,060 with just two following. "garbage" has a right length but is no
    // valid message.
    for (const QByteArray& bytes : {QByteArray::fromHex("7fffffff"), frame("garbage"), QByteArray("\x01\x02\x03\x04zz")}) {
        QLocalSocket peer;
        peer.connectToServer(socket);
        ASSERT_TRUE(peer.waitForConnected(1000));
        peer.write(bytes);
        peer.flush();
        // The program has to hang up by itself and send nothing back.
        EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 3000));
        EXPECT_EQ(peer.readAll(), QByteArray());
    }
    EXPECT_TRUE(kivano.waitForLog("instance socket: refused, message too large"));
    EXPECT_TRUE(kivano.waitForLog("instance socket: refused, malformed message"));

    // Acting as another user takes root, so for an ordinary user this part is skipped. The message
    // is framed properly; what should get it refused is its sender.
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
    // The whole list is compared, so order and separators count too. The empty stack gives the 0
    // in its close item, and no warning line may appear, as it does when a key failed.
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
    // Takes the history key before the program starts, so that the program's registration of it
    // fails.
    const pid_t grabber = startHelper("keygrab", home.path() + "/grabbed");
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLog("failed=1"));
    ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); }));
    ExportedMenu menu(registeredItems().first());
    const QString failure = QString::fromUtf8("⚠︎ 단축키 등록 실패: 기록");
    ASSERT_TRUE(menu.labels().contains(failure)) << menu.labels().join('|').toStdString();

    // The X server drops a client's grabs when its connection ends, which frees the key for the
    // program's retry.
    xSession().kill(grabber);
    EXPECT_TRUE(kivano.waitForLog("hotkeys registered: retried=1 failed=0"));
    EXPECT_FALSE(menu.labels().contains(failure));
    // The grabber is gone, so a refused probe means that the program itself now holds the key.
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
    // At first the two do not meet: the history key is on keycode 43 and the grabber holds 44.
    ASSERT_TRUE(kivano.waitForLog("failed=0 conflicted=0"));
    ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); }));
    ExportedMenu menu(registeredItems().first());
    const QString failure = QString::fromUtf8("⚠︎ 단축키 등록 실패: 기록");

    const QString keymap = home.path() + "/swapped.xkb";
    ASSERT_EQ(runTool({"xkbcomp", "-xkb", xSession().display(), keymap}).exitCode, 0);
    QFile file(keymap);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    // QByteArray::replace leaves the text as it is when it finds nothing, so a keymap written
    // differently has to be caught here.
    ASSERT_TRUE(text.contains("<AC06> = 43;") && text.contains("<AC07> = 44;"));
    // Swaps the keycodes: afterwards AC06, and with it the history key, is keycode 44, which the
    // grabber holds. Each search text includes its key name, so the second replacement cannot undo
    // the first.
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
    // The last check accepts any visible window, so a toast still showing would pass for the
    // history window.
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
    // This session is started without D-Bus, so there is no tray for the program to register with.
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(kivano.process().state(), QProcess::Running);
    EXPECT_EQ(runSecondLaunch({"--", "kivano://still-here"}), 0);
    EXPECT_TRUE(kivano.waitForLog("url command: still-here"));
}
