#pragma once

#include <QApplication>
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace kivano::test {

struct XSessionOptions {
    int width = 3840;
    int height = 1080;
    int monitors = 1;            // 2 splits the screen into LEFT and RIGHT RandR monitors
    bool windowManager = false;  // openbox, waited for until it owns the screen
    bool dbus = false;           // a private session bus
    int dpi = 0;                 // Xft.dpi through xrdb (192 gives a device pixel ratio of 2)

    bool operator==(const XSessionOptions&) const = default;
};

// A private X server (Xvfb picking its own display number) with optional monitors,
// window manager and session bus. Every process it starts is ended by its own pid.
class XSession {
public:
    explicit XSession(const XSessionOptions& options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const QString& display() const { return display_; }
    const QString& dbusAddress() const { return dbusAddress_; }
    // A connection to the session's bus. Qt's session bus stays with the first bus the process
    // used, which ends with its test.
    QDBusConnection bus() const;
    // Starts a helper process in the background; it is ended with the session. Throws when the
    // program is not installed.
    pid_t spawn(const QStringList& argv);
    void kill(pid_t pid);

private:
    void startServer(const XSessionOptions& options);
    void splitMonitors(const XSessionOptions& options);
    void startWindowManager();
    void startBus();
    QString writeBusConfig();

    QString display_;
    QString dbusAddress_;
    QByteArray busBefore_;
    std::vector<pid_t> children_;
    std::unique_ptr<QTemporaryFile> busConfig_;
};

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};

// Whether `program` (a path, or a name looked up in PATH) is there to run.
bool toolIsInstalled(const QString& program);
// The same, failing the running test when it is not: a test that calls an outside tool must not
// pass for the tool's silence.
bool requireTool(const QString& program);

// Runs a program to completion (absolute path or a name looked up in PATH) and returns
// its exit code and standard output; a program that is not installed fails the test.
ToolResult runTool(const QStringList& argv, int timeoutMs = 10000);
// The same while this process keeps handling its events, for tools that talk to the program
// under test: xclip asks the clipboard's owner for its data, and a drag must see the pointer
// move in real time and the drop target's answers before the button is let go.
ToolResult runServing(const QStringList& argv, int timeoutMs = 10000);

// The X session and the QApplication of the running test, made on its first call. A test has
// one session: a later call with other options throws.
QApplication& startXApplication(const XSessionOptions& options = {});
XSession& xSession();
// Ends the application and then the session. The test main calls it after every test, so the
// next one starts on a fresh server whether it runs in this process or in one of its own, and
// before returning, since a QApplication left to static destruction crashes and leaves the
// session's processes behind.
void stopXApplication();

// Processes events until the predicate holds or the time runs out; returns the predicate.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 15000);

} // namespace kivano::test
