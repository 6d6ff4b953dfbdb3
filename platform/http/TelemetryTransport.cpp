/*
 * Posts a JSON body and reduces the reply to true or false. send remembers the reply for cancel
 * and arms the time limit; both of these end a request by aborting it, which leads to the same
 * finished handler as a normal answer.
 */
#include "platform/http/TelemetryTransport.h"

#include "platform/http/PrivateHttp.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace kivano {

namespace {

QNetworkRequest makeRequest(const QUrl& url, const QString& userAgent, const QString& language)
{
    QNetworkRequest request = PrivateHttp::request(url);
    // A redirect comes back as the answer itself: a 302 lies outside 200 to 299 and counts as
    // failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setRawHeader("Accept-Language", language.toUtf8());
    return request;
}

} // namespace

TelemetryTransport::TelemetryTransport(QString userAgent, QString language, QObject* parent)
    : QObject(parent), userAgent_(std::move(userAgent)), language_(std::move(language))
{
    PrivateHttp::prepare(manager_);
}

void TelemetryTransport::send(const QByteArray& body, const QUrl& url, std::function<void(bool)> completion)
{
    QNetworkReply* reply = manager_.post(makeRequest(url, userAgent_, language_), body);
    task_ = reply;
    PrivateHttp::abortAfter(reply, timeoutMs);
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion)] {
        // Without any HTTP answer the attribute is invalid and toInt gives 0, which also fails.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool success = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
        // Deletion is deferred because this runs inside a signal of the reply.
        reply->deleteLater();
        // Always later than the call that ended the request, even for an abort made by the owner.
        QMetaObject::invokeMethod(
            reply->manager(), [completion, success] { completion(success); }, Qt::QueuedConnection);
    });
}

void TelemetryTransport::cancel()
{
    // The QPointer is null once the reply is deleted, so a late cancel does nothing.
    if (task_)
        task_->abort();
    task_.clear();
}

} // namespace kivano
