#pragma once

#include "platform/ipc/InstanceMessage.h"

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QTimer>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

class QLocalSocket;

namespace kivano {

// The running copy's end of the instance socket. Only peers running as this user are heard;
// a peer gets one message of limited size and a few seconds to send it, a few peers at a time
// (one more is told to retry). Anything else is dropped with a log line and nothing reaches the
// program. A message is taken only when its answer reaches the sender: one whose sender gave up
// waiting is dropped. Messages reach the program, in the order they came, after their senders have
// their answer, once no more peers are arriving.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        uid_t uid = ::getuid(); // the user a peer must run as
        int maxPeers = 8;
        int peerTimeoutMs = 2000;
    };

    explicit InstanceServer(QString socketPath, QObject* parent = nullptr);
    InstanceServer(QString socketPath, Limits limits, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Replaces a socket left by a copy that died: call only while holding the instance lock.
    bool listen();
    const QString& socketPath() const { return path_; }
    // For the quit: stops listening and gives back the messages whose senders were told they
    // were delivered but which have not reached the program yet.
    QList<InstanceMessage> closeAndTakeUndelivered();
    // Keeps every message taken from now on for closeAndTakeUndelivered, each logged as held: a
    // test's program, whose quit then always finds messages waiting.
    void holdMessages() { holds_ = true; }

signals:
    void received(const kivano::InstanceMessage& message);

private:
    void accept();
    void readFrom(QLocalSocket* peer);
    void deliverNext();
    void answerBusy(QLocalSocket* peer);
    static bool answer(QLocalSocket* peer, char byte);
    void drop(QLocalSocket* peer, const char* reason);

    QString path_;
    QLocalServer server_;
    Limits limits_;
    int peers_ = 0;
    QList<InstanceMessage> inbox_; // answered, not yet handed to the program
    QTimer deliver_;
    bool holds_ = false;
};

} // namespace kivano
