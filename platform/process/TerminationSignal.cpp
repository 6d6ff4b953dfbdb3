#include "platform/process/TerminationSignal.h"

#include "platform/log/Log.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kivano {

namespace {

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void TerminationSignal::blockInThisThread()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TerminationSignal::unblockInThisThread()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminationSignal::isPending()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGTERM) == 1;
}

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    const sigset_t set = terminationSet();
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        qCWarning(Log::app) << "termination signal: signalfd failed, errno" << errno;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignal::read);
}

TerminationSignal::~TerminationSignal()
{
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

void TerminationSignal::read()
{
    signalfd_siginfo info{};
    bool any = false;
    while (::read(fd_, &info, sizeof info) == ssize_t(sizeof info))
        any = true;
    if (any)
        emit received();
}

} // namespace kivano

// Its meta-object lives in this file, not in the library's shared moc file: the launcher links this
// file for its signal mask and no other QObject of the library with it.
#include "moc_TerminationSignal.cpp"
