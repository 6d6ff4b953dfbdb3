#include "platform/ipc/InstanceServer.h"

#include "platform/ipc/InstanceSocket.h"
#include "platform/log/Log.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>

namespace kivano {

InstanceServer::InstanceServer(QString socketPath, QObject* parent)
    : InstanceServer(std::move(socketPath), Limits{}, parent)
{
}

InstanceServer::InstanceServer(QString socketPath, Limits limits, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), limits_(limits)
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer()
{
    server_.close();
}

bool InstanceServer::listen()
{
    if (path_.isEmpty() || !InstanceSocket::isPrivateFolder(QFileInfo(path_).path()))
        return false;
    QLocalServer::removeServer(path_);
    if (!server_.listen(path_)) {
        qCWarning(Log::app).noquote() << "instance socket: cannot listen:" << server_.errorString();
        return false;
    }
    return true;
}

void InstanceServer::accept()
{
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (peers_ >= limits_.maxPeers) {
            answerBusy(peer);
            continue;
        }
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
            credentials.uid != limits_.uid) {
            drop(peer, "peer of another user");
            continue;
        }
        ++peers_;
        connect(peer, &QObject::destroyed, this, [this] { --peers_; });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readFrom(peer); });
        QTimer::singleShot(limits_.peerTimeoutMs, peer, [this, peer] { drop(peer, "peer too slow"); });
        readFrom(peer);
    }
}

void InstanceServer::readFrom(QLocalSocket* peer)
{
    if (peer->bytesAvailable() < 4)
        return;
    char header[4];
    peer->peek(header, 4);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length == 0 || length > InstanceMessage::kMaxBodyBytes) {
        drop(peer, "message too large");
        return;
    }
    if (peer->bytesAvailable() < 4 + qint64(length))
        return;
    peer->skip(4);
    const auto message = InstanceMessage::decode(peer->read(length));
    if (!message || peer->bytesAvailable() > 0) {
        drop(peer, "malformed message");
        return;
    }
    peer->write(&InstanceMessage::kAccepted, 1);
    peer->flush();
    peer->disconnectFromServer();
    // The answer goes out before the program acts on the message, so a burst of peers is not
    // kept waiting while files are imported one after another.
    QMetaObject::invokeMethod(this, [this, message = *message] { emit received(message); }, Qt::QueuedConnection);
}

void InstanceServer::answerBusy(QLocalSocket* peer)
{
    qCInfo(Log::app) << "instance socket: busy, peer told to retry";
    peer->write(&InstanceMessage::kBusy, 1);
    peer->flush();
    peer->disconnectFromServer();
}

void InstanceServer::drop(QLocalSocket* peer, const char* reason)
{
    if (peer->state() == QLocalSocket::UnconnectedState)
        return;
    qCWarning(Log::app) << "instance socket: refused," << reason;
    peer->abort();
    peer->deleteLater();
}

} // namespace kivano
