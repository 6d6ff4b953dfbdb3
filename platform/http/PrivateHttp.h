#pragma once

#include <QNetworkRequest>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// HTTP that leaves no trace: no cookies, no cache, no stored credentials. The caller chooses
// the redirect policy and the headers.
namespace kivano::PrivateHttp {

// Gives `manager` no cache and a cookie jar that keeps nothing.
void prepare(QNetworkAccessManager& manager);

// A request to `url` that reads and writes no cache, sends and keeps no cookie and reuses no
// credentials.
QNetworkRequest request(const QUrl& url);

// Aborts `reply` once `timeoutMs` have passed in all. The transfer timeout of Qt only measures
// silence; a trickle must end too.
void abortAfter(QNetworkReply* reply, int timeoutMs);

} // namespace kivano::PrivateHttp
