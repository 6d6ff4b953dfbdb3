#include "platform/ipc/InstanceServer.h"

#include "platform/ipc/InstanceSocket.h"
#include "platform/log/Log.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <utility>

namespace kivano {

namespace {

// How long the socket must be quiet before a message answered meanwhile reaches the program.
constexpr int kQuietMs = 100;

} // namespace

InstanceServer::InstanceServer(QString socketPath, QObject* parent)
    : InstanceServer(std::move(socketPath), Limits{}, parent)
{
}

InstanceServer::InstanceServer(QString socketPath, Limits limits, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), limits_(limits)
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    deliver_.setSingleShot(true);
    connect(&deliver_, &QTimer::timeout, this, &InstanceServer::deliverNext);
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
    // Acting on a message (importing files) blocks the event loop, and connections are taken one
    // per turn of it: while peers keep arriving, they are answered first.
    if (!inbox_.isEmpty() && !holds_)
        deliver_.start(kQuietMs);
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
    // Taken only when the answer reaches the sender: one that gave up has shut its end and hears
    // nothing, and its items are not acted on.
    if (!answer(peer, InstanceMessage::kAccepted)) {
        qCWarning(Log::app) << "instance socket: the sender gave up before its answer, message dropped";
        peer->abort();
        peer->deleteLater();
        return;
    }
    peer->disconnectFromServer();
    inbox_.append(*message);
    if (holds_)
        qCInfo(Log::app) << "instance socket: message held";
    else
        deliver_.start(kQuietMs);
}

void InstanceServer::deliverNext()
{
    // One a turn of the event loop: peers arriving meanwhile wait for one message's work at most,
    // not for all of them. It is taken off before it is handed on: acting on it may turn the loop.
    if (inbox_.isEmpty())
        return;
    emit received(inbox_.takeFirst());
    if (!inbox_.isEmpty())
        deliver_.start(0);
}

QList<InstanceMessage> InstanceServer::closeAndTakeUndelivered()
{
    server_.close();
    deliver_.stop();
    return std::exchange(inbox_, {});
}

void InstanceServer::answerBusy(QLocalSocket* peer)
{
    qCInfo(Log::app) << "instance socket: busy, peer told to retry";
    answer(peer, InstanceMessage::kBusy);
    peer->disconnectFromServer();
}

bool InstanceServer::answer(QLocalSocket* peer, char byte)
{
    // Written at once rather than through the socket's buffer: whether it went through decides.
    return ::send(int(peer->socketDescriptor()), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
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
