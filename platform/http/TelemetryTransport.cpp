#include "platform/http/TelemetryTransport.h"

#include "platform/http/NoCookieJar.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kivano {

namespace {

QNetworkRequest makeRequest(const QUrl& url, const QString& userAgent, const QString& language)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setRawHeader("Accept-Language", language.toUtf8());
    return request;
}

} // namespace

TelemetryTransport::TelemetryTransport(QString userAgent, QString language, QObject* parent)
    : QObject(parent), userAgent_(std::move(userAgent)), language_(std::move(language))
{
    manager_.setCookieJar(new NoCookieJar(&manager_));
    manager_.setCache(nullptr);
}

void TelemetryTransport::send(const QByteArray& body, const QUrl& url, std::function<void(bool)> completion)
{
    QNetworkReply* reply = manager_.post(makeRequest(url, userAgent_, language_), body);
    task_ = reply;
    // The transfer timeout of Qt only measures silence; a trickle must end too.
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion)] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool success = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
        reply->deleteLater();
        // Always later than the call that ended the request, even for an abort made by the owner.
        QMetaObject::invokeMethod(
            reply->manager(), [completion, success] { completion(success); }, Qt::QueuedConnection);
    });
}

void TelemetryTransport::cancel()
{
    if (task_)
        task_->abort();
    task_.clear();
}

} // namespace kivano
