/*
 * Checks how command-line arguments become a message, how a message travels as a JSON body, and
 * how a long one is divided. An empty item list means reopen throughout: no arguments produce it,
 * encoding and decoding preserve it, and splitting still yields one message for it. What encode
 * writes decode must accept, while a body with a wrong version, shape, size or item is refused.
 */
#include "platform/ipc/InstanceMessage.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(InstanceMessage, ArgumentsBecomeURLsOrAbsoluteFiles)
{
    // Relative paths resolve against the folder passed in: ../up/shot.png from /work/dir gives
    // /work/up/shot.png. The name a:b.png could be read as a URL with the scheme a, yet it must
    // come out as a file in that folder.
    const struct {
        QString argument;
        QUrl item;
    } cases[] = {
        {"kivano://capture-area", QUrl("kivano://capture-area")},
        {"KIVANO://Capture-Area?x=1", QUrl("KIVANO://Capture-Area?x=1")},
        {"https://example.com/a.png", QUrl("https://example.com/a.png")},
        {"shot.png", QUrl::fromLocalFile("/work/dir/shot.png")},
        {"../up/shot.png", QUrl::fromLocalFile("/work/up/shot.png")},
        {"/abs/a b.png", QUrl::fromLocalFile("/abs/a b.png")},
        {"file:///abs/c.png", QUrl::fromLocalFile("/abs/c.png")},
        {"a:b.png", QUrl::fromLocalFile("/work/dir/a:b.png")},
    };
    for (const auto& c : cases) {
        const auto message = InstanceMessage::fromArguments({c.argument}, "/work/dir");
        ASSERT_EQ(message.items.size(), 1);
        EXPECT_EQ(message.items.first(), c.item) << c.argument.toStdString();
    }
    EXPECT_TRUE(InstanceMessage::fromArguments({}, "/").isReopen());
}

TEST(InstanceMessage, RoundTrip)
{
    InstanceMessage message;
    message.items = {QUrl("kivano://menu"), QUrl::fromLocalFile("/tmp/한글 이름.png")};
    const auto decoded = InstanceMessage::decode(message.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->items, message.items);

    const auto reopen = InstanceMessage::decode(InstanceMessage{}.encode());
    ASSERT_TRUE(reopen);
    EXPECT_TRUE(reopen->isReopen());
}

TEST(InstanceMessage, RefusesMalformedBodies)
{
    QByteArray many = R"({"v":1,"items":[)";
    // The <= adds one item more than kMaxItems. Each item is valid by itself, so the count is what
    // decode has to refuse.
    for (int i = 0; i <= InstanceMessage::kMaxItems; ++i)
        many += (i ? "," : "") + QByteArray(R"("kivano://menu")");
    many += "]}";
    const QByteArray cases[] = {
        "",
        "garbage\x01\x02",
        "[]",
        R"({"items":["kivano://menu"]})",
        R"({"v":2,"items":["kivano://menu"]})",
        R"({"v":1})",
        R"({"v":1,"reopen":false})",
        R"({"v":1,"reopen":true,"items":["kivano://menu"]})",
        R"({"v":1,"items":[]})",
        R"({"v":1,"items":"kivano://menu"})",
        R"({"v":1,"items":[42]})",
        R"({"v":1,"items":["relative/path.png"]})",
        R"({"v":1,"items":["file:relative.png"]})",
        R"({"v":1,"items":["http://exa mple.com"]})",
        many,
        R"({"v":1,"items":[")" + QByteArray(InstanceMessage::kMaxBodyBytes, 'a') + R"("]})",
    };
    for (const QByteArray& body : cases)
        EXPECT_FALSE(InstanceMessage::decode(body)) << body.left(80).toStdString();
}

TEST(InstanceMessage, SplitsIntoMessagesWithinTheLimitsInOrder)
{
    const auto urls = [](int count, int length) {
        QList<QUrl> list;
        for (int i = 0; i < count; ++i)
            list.append(QUrl::fromLocalFile(QStringLiteral("/tmp/%1/").arg(i) + QString(length, QLatin1Char('a'))));
        return list;
    };
    const struct {
        QList<QUrl> items;
        QList<qsizetype> sizes;
    } cases[] = {
        {urls(1, 10), {1}},
        {urls(256, 10), {256}},
        {urls(600, 10), {256, 256, 88}},
        // about 4 KiB each: 63 fit in 256 KiB
        {urls(130, 4090), {63, 63, 4}},
    };
    for (const auto& c : cases) {
        const QList<InstanceMessage> parts = InstanceMessage{c.items}.split();
        QList<qsizetype> sizes;
        QList<QUrl> joined;
        for (const InstanceMessage& part : parts) {
            sizes.append(part.items.size());
            joined += part.items;
            EXPECT_LE(part.encode().size(), InstanceMessage::kMaxBodyBytes);
            EXPECT_TRUE(InstanceMessage::decode(part.encode()));
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(joined, c.items);
    }
    const QList<InstanceMessage> reopen = InstanceMessage{}.split();
    ASSERT_EQ(reopen.size(), 1);
    EXPECT_TRUE(reopen.first().isReopen());
}
