#include "platform/process/RunningCopies.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kivano::RunningCopies {

namespace {

constexpr int kPollMs = 100;

bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

bool hasExited(int pidfd)
{
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

// Lets the event loop run in 0.1 s steps until every process has ended or the time is up.
bool waitForExit(const QList<int>& pidfds, int timeoutMs)
{
    const auto allGone = [&] { return std::all_of(pidfds.cbegin(), pidfds.cend(), hasExited); };
    for (int waited = 0; !allGone(); waited += kPollMs) {
        if (waited >= timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void signalAll(const QList<int>& pidfds, int signal)
{
    for (int pidfd : pidfds)
        ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

} // namespace

QList<int> inFolder(const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    QList<int> pids;
    if (root.isEmpty())
        return pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const int pid = entry.toInt(&isNumber);
        if (!isNumber || pid == ::getpid())
            continue;
        struct stat info {};
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (isInside(exe, root))
            pids.append(pid);
    }
    return pids;
}

bool quit(const QList<int>& pids, int termMs, int killMs)
{
    QList<int> pidfds;
    for (int pid : pids) {
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0)
            pidfds.append(pidfd);
    }
    signalAll(pidfds, SIGTERM);
    bool gone = waitForExit(pidfds, termMs);
    if (!gone) {
        signalAll(pidfds, SIGKILL);
        gone = waitForExit(pidfds, killMs);
    }
    for (int pidfd : pidfds)
        ::close(pidfd);
    return gone;
}

} // namespace kivano::RunningCopies
