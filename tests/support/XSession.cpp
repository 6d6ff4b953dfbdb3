/*
 * Builds a throwaway desktop for one test: an X server, optional monitors, font DPI, session bus
 * and window manager, and the QApplication that runs on it. startXApplication() makes the session
 * before the application, because the session's constructor sets the DISPLAY that QApplication
 * connects to; stopXApplication() takes them down the other way round. Long-running helpers start
 * through spawnWithFd() and have their pids kept in children_, which the destructor ends last to
 * first. Short tools go through QProcess instead: runTool() blocks until they end, while
 * runServing() keeps this process's events flowing through waitUntil().
 */
#include "support/XSession.h"

#include "platform/process/PerApplication.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <sys/prctl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace kivano::test {

namespace {

std::vector<std::string> toStd(const QStringList& argv)
{
    std::vector<std::string> out;
    for (const QString& a : argv)
        out.push_back(a.toStdString());
    return out;
}

// Children die with the test process (PDEATHSIG) and never hold its output pipes, so
// CTest sees the test end even when a test crashes.
pid_t spawnWithFd(const QStringList& argv, int stdoutFd, int extraFd)
{
    // Checked before the fork, so a missing program throws in the caller; the child could only
    // report it with exit status 127.
    if (!toolIsInstalled(argv.first()))
        throw std::runtime_error(argv.first().toStdString() + " is not installed");
    auto args = toStd(argv);
    // These pointers lead into the strings of `args`, which must stay unchanged until execvp. The
    // array is built before the fork so that the child has nothing left to allocate, and it ends
    // in the null that execvp requires.
    std::vector<char*> raw;
    for (auto& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork for " + args[0]);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // prctl, the child already has another parent, and it leaves by itself.
        if (getppid() != parent)
            _exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(stdoutFd >= 0 ? stdoutFd : null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Descriptor 3 is the number that startServer() names to Xvfb with -displayfd.
        if (extraFd >= 0)
            ::dup2(extraFd, 3);
        execvp(raw[0], raw.data());
        // Reached only when execvp fails. _exit skips the exit handlers and unflushed output that
        // the child copied from the test process.
        _exit(127);
    }
    return pid;
}

// Returns what arrives up to a newline, the end of the pipe or the time limit. The newline matters
// because the servers keep running with the pipe open: "7\n" is returned at once instead of
// waiting for an end that does not come.
QByteArray readAll(int fd, int timeoutMs)
{
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    char buffer[256];
    while (timer.elapsed() < timeoutMs) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
            if (data.endsWith('\n'))
                break;
        } else if (n == 0) {
            break;
        }
    }
    return data;
}

bool rootHasWindowManager(const QString& display)
{
    xcb_connection_t* c = xcb_connect(display.toUtf8().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect returns an object even when it fails, and that object has to be released
        // too.
        xcb_disconnect(c);
        return false;
    }
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for the atom only if it exists: before any client has named it there is nothing
    // to look up, and the answer is false.
    auto* atomReply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    bool found = false;
    if (atomReply && atomReply->atom != XCB_ATOM_NONE) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atomReply->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // The length is in bytes: one 32-bit window id gives 4, a property that is not set gives
        // 0.
        found = prop && xcb_get_property_value_length(prop) == 4;
        free(prop);
    }
    free(atomReply);
    xcb_disconnect(c);
    return found;
}

// The window manager names itself on the root before it answers map requests; a map request
// sent in between is lost. A probe window that becomes viewable proves it is ready. While none
// has, a fresh probe follows every 50 ms beside the earlier ones, so a lost request costs no
// more than that and a slow answer to an earlier probe still counts.
bool windowManagerMapsWindows(const QString& display, int timeoutMs)
{
    xcb_connection_t* c = xcb_connect(display.toUtf8().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<xcb_window_t> probes;
    // Waiting for a reply also sends the requests queued before it, so the create and map requests
    // of a new probe need no flush of their own.
    const auto anyViewable = [&] {
        for (const xcb_window_t probe : probes) {
            auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
            const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            free(reply);
            if (viewable)
                return true;
        }
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer sinceProbe;
    bool viewable = false;
    while (!viewable && timer.elapsed() < timeoutMs) {
        // The timer is invalid until its first start, so the first pass makes a probe without
        // waiting 50 ms.
        if (!sinceProbe.isValid() || sinceProbe.elapsed() >= 50) {
            const xcb_window_t probe = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(c, probe);
            probes.push_back(probe);
            sinceProbe.start();
        }
        viewable = anyViewable();
        if (!viewable)
            QThread::msleep(10);
    }
    for (const xcb_window_t probe : probes)
        xcb_destroy_window(c, probe);
    // The destroy requests are only queued so far; without the flush they could be dropped with
    // the connection.
    xcb_flush(c);
    xcb_disconnect(c);
    return viewable;
}

std::unique_ptr<XSession> g_session;
std::unique_ptr<QApplication> g_app;
XSessionOptions g_options;
// QApplication keeps references to argc and argv for its whole life, so they live here and not on
// the stack of startXApplication().
int g_argc = 1;
char g_arg0[] = "kivano_x_tests";
char* g_argv[] = {g_arg0, nullptr};

} // namespace

// The order matters. Everything after the server needs DISPLAY, and the window manager inherits
// its environment when it starts, so the bus address has to be set by then. The DPI is merged
// before the window manager and the application start, so both find it in place.
XSession::XSession(const XSessionOptions& options)
{
    startServer(options);
    qputenv("DISPLAY", display_.toUtf8());
    if (options.monitors > 1)
        splitMonitors(options);
    // With 192 the file reads "Xft.dpi: 192"; 0 leaves the resource unset. The pid in the name
    // keeps test processes running side by side off each other's file, and runTool() returns after
    // xrdb has ended, so the file can go right away.
    if (options.dpi > 0) {
        const QString file = QDir::tempPath() + "/kivano-xrdb-" + QString::number(getpid());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("Xft.dpi: " + QByteArray::number(options.dpi) + "\n");
        f.close();
        runTool({"xrdb", "-merge", file});
        QFile::remove(file);
    }
    if (options.dbus)
        startBus();
    if (options.windowManager)
        startWindowManager();
}

// Ends the children in reverse order, so the window manager and the helpers go before the bus and
// the server they are connected to.
XSession::~XSession()
{
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        kill(*it);
    // The next test must not find this session's bus, gone with it, as its own.
    if (!dbusAddress_.isEmpty()) {
        // A null value means the variable was not set before, an empty one that it was set to
        // nothing; only the first is restored by unsetting.
        if (busBefore_.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", busBefore_);
    }
}

// Xvfb picks a free display number and writes it to descriptor 3: "7\n" becomes ":7". -noreset
// keeps the server's state when its last client leaves; otherwise the DPI merged by xrdb would be
// lost as soon as xrdb disconnects.
void XSession::startServer(const XSessionOptions& options)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const QString screen = QString("%1x%2x24").arg(options.width).arg(options.height);
    const pid_t pid = spawnWithFd({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                   "-noreset", "+extension", "RANDR"},
                                  -1, fds[1]);
    ::close(fds[1]);
    children_.push_back(pid);
    // This process has closed its own write end, so an Xvfb that dies early ends the pipe and
    // leaves the number empty.
    const QByteArray number = readAll(fds[0], 10000).trimmed();
    ::close(fds[0]);
    if (number.isEmpty())
        throw std::runtime_error("Xvfb did not report a display");
    display_ = ":" + QString::fromLatin1(number);
}

// Any count above 1 gives the same two halves. The default 3840x1080 makes LEFT 1920x1080 at +0+0
// and RIGHT the same size at +1920+0. The screen's one output goes to LEFT, so RIGHT is made with
// none.
void XSession::splitMonitors(const XSessionOptions& options)
{
    const int half = options.width / 2;
    const QString geometry = QString("%1/508x%2/286").arg(half).arg(options.height);
    runTool({"xrandr", "--setmonitor", "LEFT", geometry + "+0+0", "screen"});
    runTool({"xrandr", "--setmonitor", "RIGHT", geometry + QString("+%1+0").arg(half), "none"});
}

// Waits in two steps: up to 10 s for the window manager to name itself on the root, then up to 5 s
// for it to map a probe window.
void XSession::startWindowManager()
{
    spawn({"openbox", "--sm-disable"});
    QElapsedTimer timer;
    timer.start();
    while (!rootHasWindowManager(display_) && timer.elapsed() < 10000)
        QThread::msleep(20);
    windowManagerMapsWindows(display_, 5000);
}

// A session bus like a desktop's, less the services it would start on demand: a call to a name
// nobody owns fails at once instead of starting whatever the machine has installed for it (a
// file manager, a notification daemon).
QString XSession::writeBusConfig()
{
    // Kept as a member because QTemporaryFile deletes its file when destroyed, and the daemon
    // reads it only after this method has returned.
    busConfig_ = std::make_unique<QTemporaryFile>();
    if (!busConfig_->open())
        throw std::runtime_error("cannot write the session bus's configuration");
    busConfig_->write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    busConfig_->close();
    return busConfig_->fileName();
}

// The daemon prints its address on standard output, which is the pipe here. --nofork keeps it in
// the process that was spawned, so the pid in children_ is the daemon's own.
void XSession::startBus()
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    children_.push_back(spawnWithFd(
        {"dbus-daemon", "--config-file=" + writeBusConfig(), "--nofork", "--print-address=1"}, fds[1], -1));
    ::close(fds[1]);
    dbusAddress_ = QString::fromUtf8(readAll(fds[0], 10000).trimmed());
    ::close(fds[0]);
    if (dbusAddress_.isEmpty())
        throw std::runtime_error("dbus-daemon did not report an address");
    // Remembered before it is overwritten, so the destructor can put it back.
    busBefore_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", dbusAddress_.toUtf8());
}

// Qt keeps connections by name and hands out the existing one for a name in use. With the address
// in the name, calls within a session share a connection and the next session gets a new one.
QDBusConnection XSession::bus() const
{
    return QDBusConnection::connectToBus(dbusAddress_, QStringLiteral("kivano-test ") + dbusAddress_);
}

pid_t XSession::spawn(const QStringList& argv)
{
    const pid_t pid = spawnWithFd(argv, -1, -1);
    children_.push_back(pid);
    return pid;
}

// Gives the process about 1 s (100 checks, 10 ms apart) to end on SIGTERM, then uses SIGKILL. Pids
// of 0 and below are refused because kill() would address whole groups of processes. A pid ended
// by a test stays in children_ and comes here again from the destructor; waitpid then reports an
// error, not 0, which ends the loop at once.
void XSession::kill(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        QThread::msleep(10);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

namespace {

// A tool that ran out of time is killed and gives the default result: exit code -1 and no output,
// even if it had written some. A crash also gives -1, since exitCode() means something only after
// a normal exit.
ToolResult collect(QProcess& process, bool finished)
{
    ToolResult result;
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    return result;
}

} // namespace

bool toolIsInstalled(const QString& program)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    const QFileInfo file(path);
    // A directory can count as executable too, hence the check for a file.
    return !path.isEmpty() && file.isFile() && file.isExecutable();
}

bool requireTool(const QString& program)
{
    if (toolIsInstalled(program))
        return true;
    ADD_FAILURE() << program.toStdString() << " is not installed: scripts/install-deps installs what the tests call";
    return false;
}

ToolResult runTool(const QStringList& argv, int timeoutMs)
{
    if (!requireTool(argv.first()))
        return {};
    QProcess process;
    process.setProgram(argv.first());
    process.setArguments(argv.mid(1));
    // The tool's complaints go to the test's own error stream and stay out of `output`.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return {};
    return collect(process, process.waitForFinished(timeoutMs));
}

ToolResult runServing(const QStringList& argv, int timeoutMs)
{
    if (!requireTool(argv.first()))
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(argv.first(), argv.mid(1));
    // Waiting through waitUntil() also delivers the events by which QProcess learns that the tool
    // has ended.
    return collect(process, waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs));
}

namespace {

// Windows the program keeps for reuse outside the application's objects (the toast) go with
// their application too, after those objects have taken theirs: a window of an ended session
// shown on the next one crashes.
void deleteWindowsLeftOver()
{
    // Deleting one window can take others in the list with it; their QPointers then turn null, and
    // deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    // An animation deleted while it runs stops Qt's animation timer through two queued calls:
    // a timer left running with this application's dispatcher never drives the next one's.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

QApplication& startXApplication(const XSessionOptions& options)
{
    if (g_app && !(options == g_options))
        throw std::logic_error("this test's X session already runs with other options");
    if (!g_app) {
        // Has to be set before the QApplication is made, which chooses its platform plugin in its
        // constructor.
        qputenv("QT_QPA_PLATFORM", "xcb");
        g_session = std::make_unique<XSession>(options);
        g_options = options;
        g_app = std::make_unique<QApplication>(g_argc, g_argv);
        // A test may close its last window and go on; that must not ask the application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        PerApplication::endWithApplication(&deleteWindowsLeftOver);
    }
    return *g_app;
}

// The application goes first, since it still needs the X server while it closes. A second call
// finds both pointers null and does nothing.
void stopXApplication()
{
    g_app.reset();
    g_session.reset();
}

// Valid only between startXApplication() and stopXApplication(); outside of that there is no
// session to refer to.
XSession& xSession()
{
    return *g_session;
}

// The predicate is asked before the clock, so it is tried at least once even with a timeout of 0,
// and a condition that already holds returns without handling any events.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace kivano::test
