#pragma once

#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <cstdlib>
#include <memory>

namespace kivano::test {

// The kivano program itself, started in the test's session and environment, with its log
// collected. Ended by its own pid when it goes out of scope.
class RunningKivano {
public:
    static QString program() { return QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano"); }

    explicit RunningKivano(const QStringList& arguments = {}, const QString& programPath = program())
    {
        process_.setProgram(programPath);
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // The interface's own language, whatever the machine's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LANGUAGE", "ko");
        environment.insert("LANG", "ko_KR.UTF-8");
        // The program's debug lines too (a scrolling capture's strips), which tests wait on.
        environment.insert("QT_LOGGING_RULES", "ai.tamberlin.kivano.*.debug=true");
        process_.setProcessEnvironment(environment);
        process_.start();
    }
    ~RunningKivano()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }
    const QByteArray& log()
    {
        log_ += process_.readAll();
        return log_;
    }
    // Waits until the log holds `text`.
    bool waitForLog(const QByteArray& text, int timeoutMs = 5000)
    {
        return waitUntil([&] { return log().contains(text); }, timeoutMs);
    }
    bool waitForLaunch() { return waitForLog("hotkeys registered"); }

private:
    QProcess process_;
    QByteArray log_;
};

// Puts this build's program module where an app folder around a copy of the program holds it:
// linked, as it is large.
inline bool placeProgramModule(const QString& appFolder)
{
    return QDir().mkpath(appFolder + "/lib/kivano")
        && QFile::link(QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano-program.so"),
                       appFolder + "/lib/kivano/kivano-program.so");
}

// Runs a second kivano to completion and returns its exit status.
inline int runSecondLaunch(const QStringList& arguments)
{
    QProcess second;
    second.start(RunningKivano::program(), arguments);
    if (!waitUntil([&] { return second.state() == QProcess::NotRunning; }, 5000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// The memory map of a process, as /proc lists it.
inline QByteArray memoryMap(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The captures on the stack as the running copy's index file lists them.
inline int capturesOnStack(const QString& dataHome)
{
    QFile index(dataHome + "/Kivano/index.json");
    if (!index.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QJsonValue& item : QJsonDocument::fromJson(index.readAll()).array())
        count += item.toObject().value("isOnStack").toBool() ? 1 : 0;
    return count;
}

// The file names of every capture the index file lists, once for each time it lists one, sorted.
inline QStringList storedFileNames(const QString& dataHome)
{
    QFile index(dataHome + "/Kivano/index.json");
    if (!index.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QJsonValue& item : QJsonDocument::fromJson(index.readAll()).array())
        names << item.toObject().value("fileName").toString();
    names.sort();
    return names;
}

// The windows of a process that are on screen.
inline int visibleWindows(qint64 pid)
{
    const QByteArray out = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}).output.trimmed();
    return out.isEmpty() ? 0 : int(out.count('\n')) + 1;
}

// A window's frame in root coordinates, as xdotool reports it.
inline QRect windowGeometry(const QString& window)
{
    QRect rect;
    for (const QByteArray& line : runTool({"xdotool", "getwindowgeometry", "--shell", window}).output.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair.at(1).toInt();
        if (pair.at(0) == "X")
            rect.moveLeft(value);
        else if (pair.at(0) == "Y")
            rect.moveTop(value);
        else if (pair.at(0) == "WIDTH")
            rect.setWidth(value);
        else if (pair.at(0) == "HEIGHT")
            rect.setHeight(value);
    }
    return rect;
}

// The frames of a process's windows that are on screen.
inline QList<QRect> visibleWindowFrames(qint64 pid)
{
    QList<QRect> frames;
    const QByteArray out = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}).output;
    for (const QByteArray& id : out.split('\n'))
        if (!id.isEmpty())
            frames.append(windowGeometry(QString::fromLatin1(id)));
    return frames;
}

// Presses a key that opens an overlay; true once the overlay holds the keyboard.
inline bool pressAndWaitForGrab(const QString& keys)
{
    return runTool({"xdotool", "key", keys}).exitCode == 0 && waitUntil(keyboardIsGrabbed);
}

} // namespace kivano::test
