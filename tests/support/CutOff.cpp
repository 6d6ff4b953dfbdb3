/*
 * Forks a child to run the work and tells by its exit status whether it stopped at `die` or ran to
 * the end.
 */
#include "support/CutOff.h"

#include "support/XSession.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kivano::test {

namespace {

constexpr int kDied = 77;

} // namespace

bool cutOff(const std::function<void(const std::function<void()>& die)>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        work([] { ::_exit(kDied); });
        ::_exit(0);
    }
    if (child < 0)
        return false;
    int status = -1;
    // WNOHANG turns the wait into a poll, so a hung child is killed and reaped after 60 seconds.
    if (!waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kDied;
}

} // namespace kivano::test
