/*
 * Runs a pulseaudio process for one test and points PULSE_SERVER at its socket; a second type
 * points the variable at a path where no server listens. Each keeps the earlier value when made
 * and puts it back when destroyed, so nested ones must end in the reverse order of their making.
 */
#include "support/PulseServer.h"

#include "support/XSession.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace kivano::test {

PulseServer::PulseServer(const QString& runtimeDir)
    : previous_(qgetenv("PULSE_SERVER"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtimeDir);
    // The child starts from a copy of the test's environment, so an address already set there is
    // not passed on.
    environment.remove("PULSE_SERVER");
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    requireTool("pulseaudio");
    process_.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--log-level=error", "-L",
                                  "module-native-protocol-unix", "-L", "module-null-sink sink_name=sys", "-L",
                                  "module-sine-source source_name=mic frequency=880"});
    const QString socket = runtimeDir + "/pulse/native";
    // A failed start skips the wait for the socket file.
    running_ = process_.waitForStarted(10000) && waitUntil([&] { return QFileInfo::exists(socket); }, 15000);
    address_ = "unix:" + socket.toUtf8();
    qputenv("PULSE_SERVER", address_);
    // The socket exists a little before the server answers on it.
    running_ = running_ && waitUntil([&] { return runTool({"pactl", "info"}).exitCode == 0; }, 15000);
}

void PulseServer::kill()
{
    process_.kill();
    process_.waitForFinished(5000);
    running_ = false;
}

PulseServer::~PulseServer()
{
    kill();
    // A null array means the variable was unset; an empty one is a value to restore.
    if (previous_.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous_);
}

NoPulseServer::NoPulseServer()
    : previous_(qgetenv("PULSE_SERVER"))
{
    qputenv("PULSE_SERVER", "unix:/nonexistent");
}

NoPulseServer::~NoPulseServer()
{
    if (previous_.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous_);
}

} // namespace kivano::test
