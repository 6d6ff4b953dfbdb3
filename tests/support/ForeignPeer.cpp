/*
 * Plays a client under another user id. A forked child drops its privileges, connects, sends the
 * bytes and waits for one byte of answer; its exit status carries the outcome back to the parent,
 * which maps it to a ForeignPeerResult.
 */
#include "support/ForeignPeer.h"

#include "support/XSession.h"

#include <QFile>
#include <QtGlobal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivano::test {

ForeignPeerResult sendAsOtherUser(const QString& socketPath, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(socketPath);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is no longer root, the process may not change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        // One byte counts as an answer; a connection closed without a byte, or a receive error,
        // counts as none.
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || !waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }) || !WIFEXITED(status))
        return ForeignPeerResult::failed;
    // Status 3, a child that could not change its ids, has no case and ends as failed.
    switch (WEXITSTATUS(status)) {
    case 0:
        return ForeignPeerResult::answered;
    case 1:
        return ForeignPeerResult::unanswered;
    case 2:
        return ForeignPeerResult::couldNotConnect;
    }
    return ForeignPeerResult::failed;
}

void letOtherUsersThrough(const QStringList& folders, const QString& socketPath)
{
    for (const QString& folder : folders)
        ::chmod(QFile::encodeName(folder).constData(), 0711);
    ::chmod(QFile::encodeName(socketPath).constData(), 0777);
}

} // namespace kivano::test
