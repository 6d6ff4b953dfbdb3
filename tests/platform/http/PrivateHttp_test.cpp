/*
 * Runs PrivateHttp against a loopback server to show that cookies, cached answers and proven
 * credentials stay out of the exchange. One test sends a PrivateHttp request through a manager
 * loaded with all three; the other sends a plain request through a manager set up by
 * PrivateHttp::prepare, so each guard is tested without the help of the other. The collector keeps
 * the requests in order of arrival, and the checks index into that list.
 */
#include "platform/http/PrivateHttp.h"
#include "support/LoopbackCollector.h"

#include <QNetworkAccessManager>
#include <QAuthenticator>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::LoopbackCollector;

namespace {

QNetworkReply* finishedGet(QNetworkAccessManager& manager, const QNetworkRequest& request)
{
    QNetworkReply* reply = manager.get(request);
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 30'000);
    return reply;
}

} // namespace

// The request alone, through a manager that keeps everything: a disk cache holding the answer,
// a cookie jar holding a cookie for the host, and credentials an earlier exchange proved.
// Nothing of them reaches the server, and nothing the server answers is kept.
TEST(PrivateHttp, RequestSendsAndKeepsNothingOfAnOrdinaryManager)
{
    LoopbackCollector collector(200);
    collector.body = "{}";
    collector.extraHeaders = {"Set-Cookie: session=abc; Path=/", "Cache-Control: public, max-age=3600",
                              "WWW-Authenticate: Basic realm=\"feed\""};
    const QUrl url(QString("http://127.0.0.1:%1/feed").arg(collector.port()));
    const QUrl fresh(QString("http://127.0.0.1:%1/fresh").arg(collector.port()));
    // Declared before the manager, so that the folder is removed only after the manager and the
    // cache it owns are gone.
    QTemporaryDir cacheFolder;
    QNetworkAccessManager manager;
    auto* cache = new QNetworkDiskCache(&manager);
    cache->setCacheDirectory(cacheFolder.path());
    manager.setCache(cache);
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager,
                     [](QNetworkReply*, QAuthenticator* authenticator) {
                         authenticator->setUser("user");
                         authenticator->setPassword("secret");
                     });
    // The 401 makes the manager ask for credentials and repeat the request with them; the 200 is
    // the answer that gets cached. One get() therefore leaves two requests in the collector.
    collector.script = {401, 200};
    delete finishedGet(manager, QNetworkRequest(url));
    ASSERT_EQ(collector.requests.size(), 2);
    ASSERT_TRUE(collector.requests[1].headers.contains("authorization")) << "the manager proved its credentials";
    ASSERT_TRUE(cache->metaData(url).isValid()) << "the manager cached the answer";
    // A new jar drops the session cookie that the setup exchange was offered, so a second cookie
    // found at the end can only come from the private requests.
    manager.setCookieJar(new QNetworkCookieJar);
    manager.cookieJar()->setCookiesFromUrl({QNetworkCookie("kept", "1")}, url);

    // The cache holds an answer for url, which would show it being used; it holds none for fresh,
    // which would show an answer being stored.
    for (const QUrl& target : {url, fresh}) {
        QNetworkReply* reply = finishedGet(manager, PrivateHttp::request(target));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_FALSE(reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());
        delete reply;
    }
    ASSERT_EQ(collector.requests.size(), 4) << "the cached answer is not used";
    // Requests 0 and 1 are the setup's 401 and its repeat; 2 and 3 are the private ones.
    for (int i = 2; i < 4; ++i) {
        EXPECT_FALSE(collector.requests[i].headers.contains("cookie")) << i;
        EXPECT_FALSE(collector.requests[i].headers.contains("authorization")) << i;
    }
    const QList<QNetworkCookie> cookies = manager.cookieJar()->cookiesForUrl(url);
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies.first().name(), "kept");
    EXPECT_FALSE(cache->metaData(fresh).isValid()) << "the answer is not stored";
}

// The jar alone, with a request that would let it load and save: a caller's own request must
// not be the only guard.
TEST(PrivateHttp, PreparedManagerKeepsNoCookieAndNoCache)
{
    LoopbackCollector collector;
    collector.extraHeaders = {"Set-Cookie: session=abc; Path=/"};
    QNetworkAccessManager manager;
    PrivateHttp::prepare(manager);
    EXPECT_EQ(manager.cache(), nullptr);
    const QUrl url(QString("http://127.0.0.1:%1/feed").arg(collector.port()));
    // The first answer offers the cookie and only the second request could carry it back, so a
    // single round would not test sending.
    for (int i = 0; i < 2; ++i) {
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        ASSERT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 30'000));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        delete reply;
    }
    ASSERT_EQ(collector.requests.size(), 2);
    EXPECT_FALSE(collector.requests[1].headers.contains("cookie"));
    EXPECT_TRUE(manager.cookieJar()->cookiesForUrl(url).isEmpty());
}
