/*
 * Fills a listening Unix socket's queue by opening connections and holding them until one fails.
 * The descriptors stay open in waiting_ until empty() or the destructor closes them.
 */
#include "support/FullSocketQueue.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kivano::test {

namespace {

constexpr int kMostConnections = 100000;

} // namespace

FullSocketQueue::FullSocketQueue(const QString& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    // Copies at most one byte less than the field holds; the zeroed structure supplies the
    // terminator.
    std::memcpy(address.sun_path, native.constData(), std::min(size_t(native.size()), sizeof address.sun_path - 1));
    while (int(waiting_.size()) < kMostConnections) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // A non-blocking connect gives EAGAIN when the queue has no room. Other errors, such
            // as no listener, leave full_ false.
            full_ = errno == EAGAIN;
            ::close(fd);
            return;
        }
        waiting_.push_back(fd);
    }
}

FullSocketQueue::~FullSocketQueue()
{
    empty();
}

void FullSocketQueue::empty()
{
    for (const int fd : waiting_)
        ::close(fd);
    waiting_.clear();
}

} // namespace kivano::test
