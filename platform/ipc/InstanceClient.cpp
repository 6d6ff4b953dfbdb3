#include "platform/ipc/InstanceClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kivano::InstanceClient {

namespace {

class Connection {
public:
    explicit Connection(int timeoutMs) : timeoutMs_(timeoutMs) { clock_.start(); }
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // None once connected to a listener of ours; otherwise why not.
    std::optional<Result> open(const QString& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            return Result::failed;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        if (native.isEmpty() || native.size() >= qsizetype(sizeof address.sun_path))
            return Result::noReceiver;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // A local socket connects at once or not at all: EAGAIN is a full queue of peers waiting
        // to be taken, which empties as the running copy takes them.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (errno == ENOENT || errno == ECONNREFUSED)
                return Result::noReceiver;
            return errno == EAGAIN ? Result::busy : Result::failed;
        }
        return peerIsUs() ? std::nullopt : std::optional(Result::failed);
    }

    bool write(const QByteArray& data)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            if (!wait(POLLOUT))
                return false;
            const ssize_t n = ::send(fd_, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            sent += qMax<ssize_t>(n, 0);
        }
        return true;
    }

    // The answer, if it came in time. Past the time, reading is shut first: the receiver's answer
    // either reached this end before, and counts, or finds it shut and the receiver drops the
    // message. Both ends thus agree whether the message was taken.
    std::optional<char> readAnswer()
    {
        char byte = 0;
        while (wait(POLLIN)) {
            const ssize_t n = ::recv(fd_, &byte, 1, 0);
            if (n == 1)
                return byte;
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return std::nullopt;
        }
        ::shutdown(fd_, SHUT_RD);
        if (::recv(fd_, &byte, 1, MSG_DONTWAIT) == 1)
            return byte;
        return std::nullopt;
    }

private:
    bool wait(short events)
    {
        const qint64 left = timeoutMs_ - clock_.elapsed();
        pollfd entry{fd_, events, 0};
        return left > 0 && ::poll(&entry, 1, int(left)) == 1 && (entry.revents & events);
    }

    // The listener must run as this user: anything else is not the running copy.
    bool peerIsUs() const
    {
        ucred credentials{};
        socklen_t length = sizeof credentials;
        return ::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
    }

    int fd_ = -1;
    int timeoutMs_;
    QElapsedTimer clock_;
};

} // namespace

Result send(const QString& socketPath, const InstanceMessage& message, int timeoutMs)
{
    Connection connection(timeoutMs);
    if (const auto failure = connection.open(socketPath))
        return *failure;
    const QByteArray body = message.encode();
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), frame.data());
    // A busy receiver answers and hangs up without reading, which may cut the write short.
    const bool written = connection.write(frame + body);
    const std::optional<char> answer = connection.readAnswer();
    if (answer == InstanceMessage::kBusy)
        return Result::busy;
    return written && answer == InstanceMessage::kAccepted ? Result::delivered : Result::failed;
}

} // namespace kivano::InstanceClient
