#include "app/services/SecondLaunch.h"

#include "app/store/CaptureFiles.h"
#include "core/store/DesktopChannel.h"
#include "platform/instance/InstanceLock.h"
#include "platform/ipc/InstanceSocket.h"
#include "platform/log/Log.h"

#include <QDeadlineTimer>
#include <QThread>

namespace kivano::SecondLaunch {

namespace {

// How long a holder still launching gets to listen, and a busy copy to take this launch: a burst of
// launches on a busy machine keeps it busy for seconds.
constexpr int kListenPatienceMs = 5000;
constexpr int kBusyPatienceMs = 15000;
constexpr int kRetryMs = 50;

// The messages in order, each tried again while the copy is busy or not listening yet.
// Looking for the lock's holder reads /proc/locks, which can take tens of milliseconds: only a copy
// that found the lock taken looks.
Handoff send(const QString& socket, const QString& storeRoot, const QList<InstanceMessage>& messages,
             Unanswered unanswered, const Sender& sender)
{
    const QDeadlineTimer listening(kListenPatienceMs);
    const QDeadlineTimer busy(kBusyPatienceMs);
    qsizetype sent = 0;
    while (sent < messages.size()) {
        const InstanceClient::Result result = sender(socket, messages[sent]);
        switch (result) {
        case InstanceClient::Result::delivered:
            ++sent;
            continue;
        case InstanceClient::Result::failed:
            return Handoff::failed;
        case InstanceClient::Result::busy:
            break;
        case InstanceClient::Result::noReceiver:
            if (sent > 0)
                return Handoff::failed; // the running copy went away halfway
            if (unanswered == Unanswered::launch || !InstanceLock::holder(storeRoot))
                return Handoff::launch;
            break;
        }
        // A copy that never listened is stuck before it could: the launch goes on and the
        // single-instance check tells the user.
        if (result == InstanceClient::Result::noReceiver && listening.hasExpired())
            return Handoff::launch;
        if (result == InstanceClient::Result::busy && busy.hasExpired())
            return Handoff::failed;
        QThread::msleep(kRetryMs);
    }
    return Handoff::delivered;
}

} // namespace

Handoff handOver(const std::optional<QString>& identifier, const QList<QUrl>& items, Unanswered unanswered)
{
    return handOver(identifier, items, unanswered,
                    [](const QString& socket, const InstanceMessage& message) { return InstanceClient::send(socket, message); });
}

Handoff handOver(const std::optional<QString>& identifier, const QList<QUrl>& items, Unanswered unanswered,
                 const Sender& sender)
{
    const QString socket = InstanceSocket::path(DesktopChannel(identifier).urlScheme());
    if (socket.isEmpty())
        return Handoff::launch;
    const Handoff result = send(socket, CaptureFiles::rootDirectory(identifier), InstanceMessage{items}.split(), unanswered, sender);
    if (result == Handoff::failed)
        qCCritical(Log::app) << "another copy is running but did not take the request";
    return result;
}

} // namespace kivano::SecondLaunch
