#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

namespace kivano::test {

// A usage-statistics collector on 127.0.0.1 and a port the system picks. It keeps every request
// it receives and answers them in the scripted order (then with the default answer):
// a status code, or 0 for never answering.
class LoopbackCollector : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit LoopbackCollector(int defaultStatus = 204);
    quint16 port() const { return server_.serverPort(); }

    QList<int> script;
    // Extra header lines sent with every answer, such as "Set-Cookie: id=1".
    QList<QByteArray> extraHeaders;
    // The body of every answer.
    QByteArray body;
    QList<Request> requests;

signals:
    void received();

private:
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer server_;
    int defaultStatus_;
};

} // namespace kivano::test
