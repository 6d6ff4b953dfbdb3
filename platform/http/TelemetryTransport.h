#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkReply;

namespace kivano {

// Posts one usage-statistics batch and reports plain success or failure on the GUI thread.
// Leaves no trace and talks only to the address it is given: no cookies, no cache, no stored
// credentials, no redirects followed, and a request gives up after 10 seconds in all.
class TelemetryTransport : public QObject {
    Q_OBJECT
public:
    static constexpr int timeoutMs = 10'000;

    TelemetryTransport(QString userAgent, QString language, QObject* parent = nullptr);

    // Returns at once; `completion` runs exactly once, later, with true for a 2xx answer.
    void send(const QByteArray& body, const QUrl& url, std::function<void(bool)> completion);
    // Aborts the request started last; its completion still runs, with false.
    void cancel();

private:
    QNetworkAccessManager manager_;
    QString userAgent_;
    QString language_;
    QPointer<QNetworkReply> task_;
};

} // namespace kivano
