/*
 * Runs the capture tool, alone or launched by the main program, as a real process on an X display,
 * and judges it from outside by exit codes, files, logs, grabs and pixels. Each test starts the
 * display first, then makes a temporary home, and only then launches programs, which keep their
 * files under that home. Input comes from xdotool, and a keyboard grab is the sign that a picker
 * is ready, so clicks, drags and signals aimed at a picker wait for it. Helpers that use fatal
 * assertions return only from themselves, so callers must check for failure before they rely on
 * the result.
 */
#include "RunningKivano.h"
#include "core/capture/WindowShot.h"
#include "platform/screens/ScreenGrabber.h"
#include "platform/screens/TopLevelWindows.h"
#include "support/ImageFiles.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/TextFixtures.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace kivano;
using namespace kivano::test;

namespace {

const QString kTool = QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano-screencapture");
const QString kPictureWindow =
    QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/picture-window/kivano-test-picture-window");
const QString kWindowShotParker =
    QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/window-shot-parker/kivano-window-shot-parker");

// Returns void because a fatal assertion needs it. A failed command ends only this helper, and the
// calling test runs on unless it checks for a fatal failure.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0) << arguments.join(' ').toStdString();
}

// Takes a rectangle in root coordinates, so pixel (0, 0) of the result is the rectangle's top-left
// corner and not the screen's.
QImage screen(const QRect& native)
{
    return ScreenGrabber().grab(native).image;
}

// Where the picture window's own area begins on the screen, inside the frame a window manager
// gives it; none while it is not on screen.
std::optional<QPoint> pictureWindowPosition()
{
    // The search prints one window id per line and only the first is used. With no match the
    // output is empty, but splitting it still gives one empty element, so first() is valid and the
    // check below catches it.
    const QByteArray id =
        runTool({"xdotool", "search", "--onlyvisible", "--name", "picture-window"}).output.split('\n').first().trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return X11Probe().rootPosition(id.toUInt());
}

// Shows `picture` in a window of another client at `at`; the window's frame once the picture
// is on the screen.
std::optional<TopLevelWindows::Window> showWindow(const QImage& picture, QPoint at, const QString& folder, bool notched)
{
    // The picture goes through a file because another process shows it. The folder must therefore
    // outlive that process's reading of it.
    const QString file = folder + QStringLiteral("/window.png");
    if (!picture.save(file))
        return std::nullopt;
    QStringList argv{kPictureWindow, file, QString::number(at.x()), QString::number(at.y())};
    if (notched)
        argv << QStringLiteral("--notched");
    xSession().spawn(argv);
    const QPoint centre(picture.width() / 2, picture.height() / 2);
    std::optional<TopLevelWindows::Window> found;
    // A window can be in the stacking order before it has painted, so the wait also compares one
    // screen pixel with the picture. For a 320 by 200 picture that is the pixel at (160, 100) from
    // the client's corner.
    const bool shown = waitUntil([&] {
        const std::optional<QPoint> client = pictureWindowPosition();
        if (!client)
            return false;
        const QPoint inside = *client + centre;
        found = TopLevelWindows::at(TopLevelWindows::stacking(), inside);
        return found && screen(QRect(inside, QSize(1, 1))).pixel(0, 0) == picture.pixel(centre);
    });
    // The last poll may have found a window without the right pixel on it, so the result depends
    // on the wait's outcome and not on whether `found` is set.
    return shown ? found : std::nullopt;
}

// Hidden files are listed too, so a temporary file with a leading dot counts as a leftover in the
// checks that use this.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The launched program's window picker, up and waiting for a click.
void openTheWindowPicker(RunningKivano& kivano)
{
    ASSERT_TRUE(kivano.waitForLaunch());
    // No window of the program may be visible before the key is pressed, so that the grab that
    // follows belongs to the picker over an otherwise untouched screen.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));
    ASSERT_TRUE(pressAndWaitForGrab("alt+shift+w")) << kivano.log().toStdString();
}

// Neighbouring pixels differ in every direction, so a shot that is off by a single pixel fails an
// exact comparison. For example, (40, 60) gives red 280 % 256 = 24, green 300 % 256 = 44 and blue
// 100.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    return image;
}

} // namespace

TEST(ScreenCaptureTool, KeepsToItsGrammarAndNeverReplacesAFile)
{
    startXApplication({.monitors = 2});
    TempHome home;
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture()));
    const QString target = home.path() + QStringLiteral("/shot.png");
    // Status 64 answers a command line the tool does not accept, and 2 one that is well formed but
    // cannot be carried out. Display 0 is thus 64, while display 3 with two monitors is 2. Option
    // order counts as well: `-i -x` is refused here, though other runs use `-x -i`.
    const struct {
        QStringList arguments;
        int status;
    } refused[] = {
        {{"-i", "-x", target}, 64}, {{"relative.png"}, 64}, {{"-D", "0", target}, 64},
        {{"-q", target}, 64},       {{}, 64},               {{"-D", "3", target}, 2},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(runTool(QStringList{kTool} + c.arguments).exitCode, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(folderEntries(home.path()).filter(QStringLiteral("shot")).isEmpty()) << "no file";
    }
    ASSERT_EQ(runTool({kTool, "-x", "-D", "2", target}).exitCode, 0);
    QImageReader reader(target);
    // The second monitor begins at x = 1920, right of the first, so its picture is the right half
    // of the two-monitor root picture.
    EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), twoMonitorPicture().copy(1920, 0, 1920, 1080));
    // The bytes are kept before the second run, so that a rewrite with the same picture but
    // different encoding would also show as a change.
    const QByteArray written = readFile(target);
    EXPECT_EQ(runTool({kTool, "-x", target}).exitCode, 2) << "the target exists";
    EXPECT_EQ(readFile(target), written);
    EXPECT_EQ(folderEntries(home.path()).filter(QStringLiteral("shot")), QStringList{"shot.png"}) << "nothing left beside it";
}

TEST(ScreenCaptureTool, EndsWithoutAFileOnTermination)
{
    startXApplication({.width = 1920});
    TempHome home;
    const QString target = home.path() + QStringLiteral("/shot.png");
    QProcess tool;
    tool.start(kTool, {"-x", "-i", target});
    // The signal must not go out before the grab, or it would reach the tool during its start and
    // not while it waits for a drag.
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << "the picker is up";
    ::kill(pid_t(tool.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }));
    // An unhandled SIGTERM would be reported as a crash exit. A normal exit with status 1 shows
    // that the tool took the signal and ended by its own path.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(folderEntries(home.path()).filter(QStringLiteral("shot")).isEmpty());
    EXPECT_FALSE(keyboardIsGrabbed());
}

TEST(ScreenCaptureTool, ASingleDisplayRunEndsWithoutAFileOnTermination)
{
    startXApplication({.width = 1920});
    TempHome home;
    const QString target = home.path() + QStringLiteral("/shot.png");
    QProcess tool;
    // The signal is already waiting when the tool starts, as it is for one that comes during
    // the grab or the write.
    tool.setChildProcessModifier([] {
        // This runs in the child between fork and exec. Both the signal mask and a pending signal
        // survive exec, so the tool begins with SIGTERM blocked and already waiting. The calls
        // here are async-signal-safe, which code between fork and exec has to be.
        sigset_t termination;
        sigemptyset(&termination);
        sigaddset(&termination, SIGTERM);
        // Blocking has to come before raise: unblocked, the signal would end the child before the
        // tool was ever executed.
        sigprocmask(SIG_BLOCK, &termination, nullptr);
        raise(SIGTERM);
    });
    tool.start(kTool, {"-D", "1", target});
    ASSERT_TRUE(tool.waitForFinished(15000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(folderEntries(home.path()).filter(QStringLiteral("shot")).isEmpty());
}

TEST(ScreenCaptureTool, EndsWithKivanoAndFreesThePointer)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_NO_FATAL_FAILURE(openTheWindowPicker(kivano));
    // The kernel lists here the children of one thread, in this case the main one, whose thread id
    // equals the process id.
    const QString children = QStringLiteral("/proc/%1/task/%1/children").arg(kivano.pid());
    const QStringList tools = QString::fromUtf8(readFile(children)).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(tools.size(), 1) << "the tool runs";
    // The path is built while the tool still runs, because SIGKILL gives the program no chance to
    // stop its child or clean up; the tool has to notice the death itself.
    const QString toolStatus = QStringLiteral("/proc/%1/stat").arg(tools.first());
    ::kill(pid_t(kivano.pid()), SIGKILL);
    // Gone, or a zombie that only waits for its new parent to collect it.
    const auto ended = [&] {
        // The line reads like `4321 (name) Z 1 ...`, and the name may itself hold spaces or
        // parentheses. The last `)` therefore marks its end, and the state letter stands two
        // characters on. An empty read finds no `)`, gives -1 and counts as gone.
        const QByteArray status = readFile(toolStatus);
        const qsizetype name = status.lastIndexOf(')');
        return name < 0 || status.mid(name + 2, 1) == "Z";
    };
    EXPECT_TRUE(waitUntil(ended, 1000));
    EXPECT_TRUE(waitUntil([] { return !keyboardIsGrabbed(); }, 1000));
    // No shot was taken: only the note the tool's start wrote stays, and the next launch clears it.
    const QString staging = home.dataHome() + QStringLiteral("/Kivano/.tool-staging");
    EXPECT_TRUE(folderEntries(staging).filter(QRegularExpression(QStringLiteral("\\.png$"))).isEmpty());
    // The second launch shares the same home, so it meets the staging folder just as the killed
    // program left it.
    RunningKivano next;
    ASSERT_TRUE(next.waitForLaunch());
    EXPECT_TRUE(waitUntil([&] { return folderEntries(staging).isEmpty(); }, 5000));
}

namespace {

// Whether this client can take the pointer: no one else holds it.
bool pointerCanBeGrabbed()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The grab is tried for real, since its status tells whether another client already holds the
    // pointer. A missing reply counts as not grabbed.
    auto* reply = xcb_grab_pointer_reply(c,
                                         xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                         nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    // A successful probe now holds the pointer itself and must let go, or it would disturb the
    // input that follows.
    if (grabbed)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    free(reply);
    xcb_disconnect(c);
    return grabbed;
}

} // namespace

// The tool waits for a click that has not come: it has nothing to hand over, and the quit ends it
// at once rather than wait for it with the pointer and keyboard held.
TEST(ScreenCaptureTool, ATerminationDuringAPickEndsTheToolAtOnce)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_NO_FATAL_FAILURE(openTheWindowPicker(kivano));
    // Checking the held state first gives the later check its meaning: the same probe must fail
    // now and succeed after the program has ended.
    EXPECT_FALSE(pointerCanBeGrabbed()) << "the picker holds the pointer";
    ::kill(pid_t(kivano.pid()), SIGTERM);
    ASSERT_TRUE(kivano.process().waitForFinished(15000));
    EXPECT_EQ(kivano.process().exitCode(), 0);
    // Read after the program has finished, so the absence of a line in the log is final and not
    // merely early.
    const QByteArray log = kivano.log();
    EXPECT_FALSE(log.contains("still running")) << log.toStdString();
    EXPECT_TRUE(log.contains("screencapture exited 1 args=-i -W ")) << "ended by the program, as cancelled: "
                                                                      << log.toStdString();
    EXPECT_TRUE(pointerCanBeGrabbed());
    EXPECT_FALSE(keyboardIsGrabbed());
    EXPECT_TRUE(folderEntries(home.dataHome() + QStringLiteral("/Kivano/.tool-staging")).isEmpty());
}

TEST(ScreenCaptureTool, WindowKeyAndAClickKeepTheShapedWindowAsTheOriginal)
{
    startXApplication({.width = 1920, .windowManager = true});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture().copy(0, 0, 1920, 1080)));
    TempHome home;
    // The last argument asks for the notched window, whose shape the checks at the end of the test
    // depend on.
    const std::optional<TopLevelWindows::Window> window = showWindow(pattern({320, 200}), {500, 300}, home.path(), true);
    ASSERT_TRUE(window);
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));
    // The window as it stands before the key, its frame drawn by the window manager.
    const QImage frame = screen(window->frame);
    const QPoint inside = window->frame.center();
    xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
    xdotool({"key", "alt+shift+w"});
    // A click sent before the grab would go to the window below and leave the picker waiting.
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << "the picker is up";
    xdotool({"click", "1"});
    ASSERT_TRUE(kivano.waitForLog("captured ", 30000)) << kivano.log().toStdString();

    const QString originals = home.dataHome() + QStringLiteral("/Kivano/Originals");
    const QStringList kept = folderEntries(originals);
    ASSERT_EQ(kept.size(), 1) << "the default wallpaper background keeps the shot as the original";
    const QImage shot = QImage(originals + QLatin1Char('/') + kept.first()).convertToFormat(QImage::Format_ARGB32);
    // The shot is the frame with an equal margin on all sides. A frame 330 wide in a shot 410
    // wide, for instance, gives a margin of 40, and the height must then differ by exactly 80.
    // Frame pixel (x, y) lies at (x + margin, y + margin) in the shot.
    const int margin = (shot.width() - frame.width()) / 2;
    ASSERT_GT(margin, 0);
    ASSERT_EQ(shot.height() - frame.height(), 2 * margin);
    int opaque = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb pixel = shot.pixel(x + margin, y + margin);
            // Only fully opaque pixels can be compared with the screen. Elsewhere the shot holds
            // shadow or a cut-away part, while the screen shows the background behind it.
            if (qAlpha(pixel) == 255) {
                ++opaque;
                ASSERT_EQ(pixel, frame.pixel(x, y)) << x << "," << y;
            }
        }
    }
    // Keeps the loop from passing by skipping everything. The client area has 64000 pixels, less
    // four squares of 16 by 16, which are 1024, so more than 62976 must have been opaque and
    // therefore compared.
    EXPECT_GT(opaque, 320 * 200 - 4 * 16 * 16);
    // The client's bottom-left notch lies inside the frame: the window is cut away there and only
    // the black shadow of the notch's edges falls into it, never stronger than the shadow itself.
    const std::optional<QPoint> position = pictureWindowPosition();
    ASSERT_TRUE(position);
    // The client's offset within its frame, which is the size of the window manager's left and top
    // decoration. It carries client coordinates over into the shot once the margin is added.
    const QPoint client = *position - window->frame.topLeft();
    const QPoint notch = QPoint(margin, margin) + client + QPoint(4, 200 - 4);
    EXPECT_LE(qAlpha(shot.pixel(notch)), qRound(255 * WindowShot::shadowOpacity)) << "only the shadow shows";
    // The image is in a format without premultiplied alpha, so the colour channels can be read
    // directly even where the pixel is mostly transparent.
    EXPECT_EQ(qRgb(qRed(shot.pixel(notch)), qGreen(shot.pixel(notch)), qBlue(shot.pixel(notch))), qRgb(0, 0, 0))
        << "none of the window's own pixels";
    // From client point (4, 196) the step leads to (20, 180), past the notch in both directions.
    EXPECT_EQ(qAlpha(shot.pixel(notch + QPoint(16, -16))), 255) << "beside the notch the window is whole";
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0) << "the shadow's margin ends transparent";
}

// The window under a pointer that has not moved since the picker came up shows picked at once.
TEST(ScreenCaptureTool, TheWindowUnderAStillPointerIsPickedBeforeAnyMove)
{
    startXApplication({.width = 1920, .windowManager = true});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture().copy(0, 0, 1920, 1080)));
    TempHome home;
    const QImage picture = pattern({320, 200});
    const std::optional<TopLevelWindows::Window> window = showWindow(picture, {500, 300}, home.path(), false);
    ASSERT_TRUE(window);
    const QPoint inside = window->frame.center();
    // The colour is read before the tool starts, because the picker's veil would already have
    // changed it.
    const QRgb shown = screen(QRect(inside, QSize(1, 1))).pixel(0, 0);
    // The pointer is placed before the tool starts and is not moved again until the check is done,
    // so no motion event can be what triggers the highlight.
    xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});

    QProcess tool;
    tool.start(kTool, {"-i", "-W", home.path() + QStringLiteral("/shot.png")});
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << "the picker is up";
    // The picked window is drawn under a light blue veil; everything else is dimmed.
    const auto veiled = [](int channel, int veil) { return channel + (veil - channel) * 70 / 255; };
    // Each channel moves 70/255 of the way to the veil colour (80, 150, 255). A blue of 100
    // becomes 100 + 155 * 70 / 255 = 142, and a red of 200 becomes 168. The tolerance of 2 leaves
    // room for different rounding.
    const auto picked = [&] {
        const QRgb now = screen(QRect(inside, QSize(1, 1))).pixel(0, 0);
        return std::abs(qRed(now) - veiled(qRed(shown), 80)) <= 2 && std::abs(qGreen(now) - veiled(qGreen(shown), 150)) <= 2
            && std::abs(qBlue(now) - veiled(qBlue(shown), 255)) <= 2;
    };
    EXPECT_TRUE(waitUntil(picked, 5000)) << "the window under the pointer is not highlighted";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(tool.waitForFinished(10000));
}

namespace {

// Where a window shot is when the program is told to end: the tool told to end once it has said
// the window is picked, the tool done and the compose running, the compose done and the move into
// the store waiting.
enum class Seam { tool, compose, move };

struct SeamCase {
    const char* name;
    Seam seam;
};

// GoogleTest finds this through the namespace of SeamCase, so it has to stay beside the type;
// failures then show the case's name and not raw bytes.
void PrintTo(const SeamCase& c, std::ostream* out)
{
    *out << c.name;
}

// Ends the program at a chosen point of one window shot and returns when it has exited. The test
// body then relaunches it on the same home and looks at what was stored.
class WindowShotAtTermination : public ::testing::TestWithParam<SeamCase> {
protected:
    // The process ids of a process's children.
    static QStringList children(qint64 pid)
    {
        return QString::fromUtf8(readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid)))
            .split(' ', Qt::SkipEmptyParts);
    }
    // The program with the shot parked at the seam; ends once it is told to, with the shot in.
    void captureAndEndAtTheSeam(const TempHome& home, QPoint inside)
    {
        const Seam seam = GetParam().seam;
        const QString gate = home.path() + QStringLiteral("/gate");
        // A compose parks until the gate file appears, so it needs the path; a parked move takes
        // none. The tool seam runs the ordinary program without parking, because there the log
        // line alone gives the moment.
        const QStringList parking = seam == Seam::compose ? QStringList{"compose", gate} : QStringList{"move"};
        RunningKivano kivano(seam == Seam::tool ? QStringList() : parking,
                             seam == Seam::tool ? RunningKivano::program() : kWindowShotParker);
        ASSERT_TRUE(kivano.waitForLaunch());
        ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));
        xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
        ASSERT_TRUE(pressAndWaitForGrab("alt+shift+w")) << kivano.log().toStdString();
        // The tool's process id is taken before the click, while the tool is sure to be running:
        // after the click it may finish at any time.
        const QStringList tools = children(kivano.pid());
        ASSERT_EQ(tools.size(), 1) << "the tool runs";
        const pid_t tool = pid_t(tools.first().toInt());
        xdotool({"click", "1"});
        if (seam == Seam::tool) {
            // The log line is the border between cancelling and keeping: a signal before it ends a
            // pick that has nothing to hand over, one after it must still yield the shot.
            ASSERT_TRUE(kivano.waitForLog("screencapture: picked", 30000)) << kivano.log().toStdString();
            // The tool itself is told to end too, as at a logout; a picked shot is still written.
            ::kill(tool, SIGTERM);
        } else {
            ASSERT_TRUE(kivano.waitForLog("parked window shot at", 30000)) << kivano.log().toStdString();
        }
        ::kill(pid_t(kivano.pid()), SIGTERM);
        ASSERT_TRUE(kivano.waitForLog("quit: termination signal")) << kivano.log().toStdString();
        // The gate opens only after the log has confirmed the quit. Opened sooner, the compose
        // could finish before the program began to end, and the case would no longer test a quit
        // during a running compose.
        if (seam == Seam::compose) {
            ASSERT_TRUE(writeFile(gate, {}));
        }
        ASSERT_TRUE(kivano.process().waitForFinished(15000)) << kivano.log().toStdString();
        EXPECT_EQ(kivano.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kivano.process().exitCode(), 0) << kivano.log().toStdString();
    }
};

} // namespace

TEST_P(WindowShotAtTermination, TheShotIsOnTheStackPaddedWithItsOriginalAfterARelaunch)
{
    startXApplication({.width = 1920, .windowManager = true});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture().copy(0, 0, 1920, 1080)));
    TempHome home;
    const std::optional<TopLevelWindows::Window> window = showWindow(pattern({320, 200}), {500, 300}, home.path(), false);
    ASSERT_TRUE(window);
    captureAndEndAtTheSeam(home, window->frame.center());
    // A fatal failure in the helper returns only from the helper. Without this check the test
    // would go on to relaunch and report misleading errors.
    if (HasFatalFailure())
        return;

    RunningKivano relaunched;
    ASSERT_TRUE(relaunched.waitForLaunch()) << relaunched.log().toStdString();
    const QString root = home.dataHome() + QStringLiteral("/Kivano");
    EXPECT_TRUE(folderEntries(root + QStringLiteral("/.tool-staging")).isEmpty());
    // Exactly one capture is expected, which rules out both a lost shot and one stored twice, by
    // the quit and again by the relaunch.
    const QStringList captures = folderEntries(root + QStringLiteral("/Captures"));
    ASSERT_EQ(captures.size(), 1) << captures.join(' ').toStdString();
    EXPECT_EQ(capturesOnStack(home.dataHome()), 1);
    const QStringList kept = folderEntries(root + QStringLiteral("/Originals"));
    ASSERT_EQ(kept.size(), 1) << "the shot as the tool made it";
    const QSize original = QImageReader(root + QStringLiteral("/Originals/") + kept.first()).size();
    const QSize padded = QImageReader(root + QStringLiteral("/Captures/") + captures.first()).size();
    // The tool's shot is the window's frame with its shadow's margin all round.
    EXPECT_GE(original.width(), window->frame.width());
    // Equal growth in width and height means one margin on all sides. A frame of 330 by 230 with a
    // margin of 40 gives 410 by 310, a difference of 80 both ways.
    EXPECT_EQ(original.width() - window->frame.width(), original.height() - window->frame.height());
    EXPECT_GT(padded.width(), original.width());
    EXPECT_EQ(padded.width() - original.width(), padded.height() - original.height()) << "the same margin all round";
}

// The suffixes are spelled out because GoogleTest accepts only letters, digits and underscores in
// test names, and the cases' own names contain spaces.
INSTANTIATE_TEST_SUITE_P(ScreenCaptureTool, WindowShotAtTermination,
                         ::testing::Values(SeamCase{"the tool picked", Seam::tool},
                                           SeamCase{"the compose running", Seam::compose},
                                           SeamCase{"the move pending", Seam::move}),
                         [](const auto& info) { return std::string(info.param.seam == Seam::tool ? "Tool"
                                                                   : info.param.seam == Seam::compose ? "Compose"
                                                                                                      : "Move"); });

TEST(ScreenCaptureTool, EscapeInTheWindowPickerStoresNothing)
{
    startXApplication({.width = 1920, .windowManager = true});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture().copy(0, 0, 1920, 1080)));
    TempHome home;
    RunningKivano kivano;
    ASSERT_NO_FATAL_FAILURE(openTheWindowPicker(kivano));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(kivano.waitForLog("screencapture exited 1", 10000)) << kivano.log().toStdString();
    // Checked after the tool's exit has been logged, so the result of the pick is already known to
    // the program.
    EXPECT_FALSE(kivano.log().contains("captured "));
    EXPECT_EQ(capturesOnStack(home.dataHome()), 0);
}

namespace {

// Shows the fixture in a window at (300, 300); once kivano is up, Ctrl+Shift+2 and a drag over it.
void selectTheFixtureForText(RunningKivano& kivano, const TempHome& home, const TextFixture& fixture)
{
    ASSERT_TRUE(showWindow(fixture.image, {300, 300}, home.path(), false));
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));
    const QRect picture(QPoint(300, 300), fixture.image.size());
    // The drag stays two pixels inside the picture. bottomRight() is the last pixel within the
    // rectangle, so a 100 by 50 image at (300, 300) is dragged from (302, 302) to (397, 347).
    const QPoint from = picture.topLeft() + QPoint(2, 2);
    const QPoint to = picture.bottomRight() - QPoint(2, 2);
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    EXPECT_TRUE(pressAndWaitForGrab("ctrl+shift+2")) << "an overlay is up";
    xdotool({"mousedown", "1"});
    // Passing through the midpoint gives the overlay motion with the button held before the end
    // point arrives.
    xdotool({"mousemove", QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2)});
    xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())});
    // The condition is never true, so this is simply a pause for the whole time limit, between the
    // last move and the release.
    waitUntil([] { return false; }, 100);
    xdotool({"mouseup", "1"});
}

// The text on the clipboard once there is some.
QString clipboardText()
{
    QString text;
    waitUntil([&] {
        // Asked for UTF-8 alone: xclip takes a refused answer as a cue to ask for Latin-1 text,
        // where every Korean letter comes out as "?"; a refused answer is asked again instead.
        text = QString::fromUtf8(runServing({"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"}).output);
        return !text.isEmpty();
    }, 30000);
    // After a timeout the text is still empty, and the caller's accuracy check is what reports it.
    return text;
}

// Has to run before the program is launched, since the file must be in place when the program
// starts.
void useDefaults(const TempHome& home, const QByteArray& json)
{
    ASSERT_TRUE(writeFile(home.configHome() + QStringLiteral("/ai.tamberlin.kivano.json"), json));
}

} // namespace

TEST(ScreenCaptureTool, TextKeyPutsTheFixturesLinesOnTheClipboardOnBothRoads)
{
    startXApplication({.width = 1920, .windowManager = true});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture().copy(0, 0, 1920, 1080)));
    for (const bool systemSelection : {false, true}) {
        TempHome home;
        if (systemSelection)
            useDefaults(home, R"({"useSystemSelection": true})");
        // Replaces the clipboard with empty content. Otherwise the text from the first round would
        // satisfy the wait in the second before anything was recognised.
        runTool({"xclip", "-selection", "clipboard", "-i", "/dev/null"});
        const TextFixture fixture = textFixtures().at(0);
        RunningKivano kivano;
        ASSERT_NO_FATAL_FAILURE(selectTheFixtureForText(kivano, home, fixture));
        const QString text = clipboardText();
        EXPECT_GE(characterAccuracy(fixture.lines, text), 0.9) << systemSelection << ":\n" << text.toStdString();
        // The tool's exit appears in the log only when the system selection is on, so this proves
        // that each round really took its own road.
        EXPECT_EQ(kivano.log().contains("screencapture exited 0"), systemSelection);
        EXPECT_TRUE(memoryMap(kivano.pid()).contains("/libtesseract")) << "the media module, loaded for the text";
        EXPECT_TRUE(QDir(home.runtimeDir() + QStringLiteral("/kivano")).entryList({"kivano-ocr-*"}).isEmpty());
        EXPECT_EQ(capturesOnStack(home.dataHome()), 0);
    }
}

TEST(ScreenCaptureTool, MissingRecognitionDataIsToldAndTheClipboardKept)
{
    startXApplication({.width = 1920, .windowManager = true});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture().copy(0, 0, 1920, 1080)));
    TempHome home;
    QDir(home.path()).mkdir(QStringLiteral("empty-tessdata"));
    // The variable is set in the test process, and the program inherits it when launched, so it
    // has to be set before the launch.
    qputenv("TESSDATA_PREFIX", (home.path() + QStringLiteral("/empty-tessdata/")).toUtf8());
    const TextFixture fixture = textFixtures().at(0);
    RunningKivano kivano;
    ASSERT_NO_FATAL_FAILURE(selectTheFixtureForText(kivano, home, fixture));
    EXPECT_TRUE(kivano.waitForLog("text recognition data could not be loaded", 15000)) << kivano.log().toStdString();
    // The helper waited until no window was visible before the drag, so the one counted here has
    // appeared since.
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 1; })) << "the toast";
    EXPECT_TRUE(runServing({"xclip", "-selection", "clipboard", "-o"}).output.isEmpty()) << "nothing copied";
    // The environment is shared by the whole test process, so programs launched by later tests
    // would inherit the empty folder too.
    qunsetenv("TESSDATA_PREFIX");
}
