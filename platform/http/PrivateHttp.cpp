/*
 * Keeps cookies, cache and stored credentials out of HTTP exchanges and limits how long a reply
 * may take in all. prepare sets up the manager once, while request covers each single request.
 */
#include "platform/http/PrivateHttp.h"

#include "platform/http/NoCookieJar.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace kivano::PrivateHttp {

void prepare(QNetworkAccessManager& manager)
{
    manager.setCookieJar(new NoCookieJar(&manager));
    manager.setCache(nullptr);
}

QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

void abortAfter(QNetworkReply* reply, int timeoutMs)
{
    // The reply is also the timer's context object, so if it is deleted first, the lambda never
    // runs on a dangling pointer.
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, reply, [reply] { reply->abort(); });
}

} // namespace kivano::PrivateHttp
