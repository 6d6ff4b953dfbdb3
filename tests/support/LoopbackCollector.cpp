/*
 * Speaks just enough HTTP over a local socket to record requests and send back chosen status
 * codes. Each connection feeds read, which gathers bytes until a request is whole, stores it, lets
 * answer reply and then emits received. Connections and data arrive through Qt signals, so an
 * event loop has to run meanwhile.
 */
#include "support/LoopbackCollector.h"

#include <QTcpSocket>

namespace kivano::test {

LoopbackCollector::LoopbackCollector(int defaultStatus) : defaultStatus_(defaultStatus)
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    });
}

void LoopbackCollector::read(QTcpSocket* socket)
{
    // TCP may deliver a request in pieces. The bytes so far are kept as a property of the socket,
    // so connections do not mix.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": with headerEnd 100 and a length of 20, reading goes on
    // until 124 bytes are there. A request without the header counts as having no body.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    requests.append(request);
    answer(socket);
    emit received();
}

void LoopbackCollector::answer(QTcpSocket* socket)
{
    const int status = script.isEmpty() ? defaultStatus_ : script.takeFirst();
    // The connection stays open and silent, so the client is left waiting.
    if (status == 0)
        return;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    if (status >= 300 && status < 400)
        response += "Location: /elsewhere/\r\n";
    for (const QByteArray& header : extraHeaders)
        response += header + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(response);
    // Closes only after the written bytes have gone out.
    socket->disconnectFromHost();
}

} // namespace kivano::test
