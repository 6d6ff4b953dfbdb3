#include "platform/http/PrivateHttp.h"
#include "support/LoopbackCollector.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::LoopbackCollector;

TEST(PrivateHttp, RequestNeitherCachesNorCarriesCookiesNorReusesCredentials)
{
    const QNetworkRequest request = PrivateHttp::request(QUrl("http://127.0.0.1/feed"));
    const struct {
        QNetworkRequest::Attribute attribute;
        QVariant expected;
    } cases[] = {
        {QNetworkRequest::CacheLoadControlAttribute, int(QNetworkRequest::AlwaysNetwork)},
        {QNetworkRequest::CacheSaveControlAttribute, false},
        {QNetworkRequest::CookieLoadControlAttribute, int(QNetworkRequest::Manual)},
        {QNetworkRequest::CookieSaveControlAttribute, int(QNetworkRequest::Manual)},
        {QNetworkRequest::AuthenticationReuseAttribute, int(QNetworkRequest::Manual)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request.attribute(c.attribute), c.expected) << "attribute " << int(c.attribute);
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
