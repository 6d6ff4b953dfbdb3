/*
 * Captures output in two ways: stderrOf points file descriptor 2 at a temporary file, while
 * LoggedLines swaps the Qt message handler. That handler is a plain function without captures, so
 * it reaches the living collector through a shared pointer under a lock; one collector at a time
 * is assumed.
 */
#include "support/CapturedOutput.h"

#include <QMutex>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

namespace kivano::test {

QByteArray stderrOf(const std::function<void()>& work)
{
    QTemporaryFile capture;
    if (!capture.open())
        return "cannot capture standard error";
    // Text buffered earlier goes to the real standard error, not into the capture.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

namespace {
QMutex collectingLock;
QStringList* collecting = nullptr;
} // namespace

LoggedLines::LoggedLines()
{
    QMutexLocker lock(&collectingLock);
    collecting = &lines_;
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        QMutexLocker lock(&collectingLock);
        if (collecting)
            collecting->append(message);
    });
}

LoggedLines::~LoggedLines()
{
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&collectingLock);
    collecting = nullptr;
}

QStringList LoggedLines::lines() const
{
    QMutexLocker lock(&collectingLock);
    return lines_;
}

} // namespace kivano::test
