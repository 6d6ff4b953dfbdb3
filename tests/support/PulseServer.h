#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace kivano::test {

// A private PulseAudio server for one test: a null sink "sys" (its monitor is the system
// audio) and a sine source "mic" at 880 Hz, the defaults. PULSE_SERVER points at it while it
// lives. Ended by its own process.
class PulseServer {
public:
    explicit PulseServer(const QString& runtimeDir);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool isRunning() const { return running_; }
    // Ends the server at once, as when it crashes; its clients are cut off.
    void kill();
    const QByteArray& address() const { return address_; }

private:
    QProcess process_;
    QByteArray address_;
    QByteArray previous_;
    bool running_ = false;
};

// While it lives, libpulse finds no server (and starts none).
class NoPulseServer {
public:
    NoPulseServer();
    ~NoPulseServer();

private:
    QByteArray previous_;
};

} // namespace kivano::test
