/*
 * Finds this user's other processes whose program file lies in a folder, and ends them first by
 * request, then by force. openCopies opens a handle for each numeric entry of /proc and keeps
 * those isCopyIn accepts. quit uses one such list for both signals and both waits, so a copy
 * started after the list was made is neither signalled nor waited for.
 */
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
#include <utility>
#include <vector>

namespace kivano::RunningCopies {

namespace {

constexpr int kPollMs = 100;

bool isInside(const QString& path, const QString& folder)
{
    // The added slash keeps siblings out: for /opt/app, the path /opt/app/bin/x is inside and
    // /opt/app2/x is not.
    return path.startsWith(folder + QLatin1Char('/'));
}

// Lets the event loop run in 0.1 s steps until every process has ended or the time is up.
bool waitForExit(const std::vector<Handle>& copies, int timeoutMs)
{
    const auto allGone = [&] { return std::all_of(copies.cbegin(), copies.cend(), [](const Handle& h) { return h.hasExited(); }); };
    // The exit test comes before the time test, so an empty list answers true at once. Time counts
    // in whole steps: a limit of 250 ms gives up after three, about 300 ms.
    for (int waited = 0; !allGone(); waited += kPollMs) {
        if (waited >= timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void signalAll(const std::vector<Handle>& copies, int signal)
{
    for (const Handle& copy : copies)
        copy.signal(signal);
}

// Each process is opened before /proc is read for it, so the checks describe the process the
// handle names.
std::vector<Handle> openCopies(const QString& folder)
{
    // The exe links in /proc hold resolved paths, so the folder must be resolved too for the
    // prefix to match. A folder that does not exist gives an empty path and so no copies.
    const QString root = QFileInfo(folder).canonicalFilePath();
    std::vector<Handle> copies;
    if (root.isEmpty())
        return copies;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const int pid = entry.toInt(&isNumber);
        if (!isNumber || pid == ::getpid())
            continue;
        Handle handle(pid);
        if (handle.isCopyIn(root))
            copies.push_back(std::move(handle));
    }
    return copies;
}

} // namespace

Handle::Handle(int pid) : pid_(pid), pidfd_(int(::syscall(SYS_pidfd_open, pid, 0)))
{
}

Handle::~Handle()
{
    if (pidfd_ >= 0)
        ::close(pidfd_);
}

// The moved-from handle is left with -1, so its destructor does not close the descriptor this one
// now owns.
Handle::Handle(Handle&& other) noexcept : pid_(other.pid_), pidfd_(std::exchange(other.pidfd_, -1))
{
}

bool Handle::hasExited() const
{
    // A pidfd turns readable when its process ends; the zero timeout looks without waiting.
    pollfd entry{pidfd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

bool Handle::isCopyIn(const QString& folder) const
{
    if (!isValid())
        return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid_);
    struct stat info {};
    if (::stat(QFile::encodeName(proc).constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    const QString exe = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    return isInside(exe, folder) && !hasExited();
}

void Handle::signal(int signal) const
{
    ::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0);
}

QList<int> inFolder(const QString& folder)
{
    QList<int> pids;
    for (const Handle& copy : openCopies(folder))
        pids.append(copy.pid());
    return pids;
}

bool quit(const QString& folder, int termMs, int killMs)
{
    const std::vector<Handle> copies = openCopies(folder);
    signalAll(copies, SIGTERM);
    if (waitForExit(copies, termMs))
        return true;
    signalAll(copies, SIGKILL);
    return waitForExit(copies, killMs);
}

} // namespace kivano::RunningCopies
