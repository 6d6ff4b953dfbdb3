/*
 * Checks how an update feed's settings are read from an info object, and how the telemetry mode is
 * parsed. UpdateFeed::fromInfo yields a feed only when address, public key and app identifier all
 * pass, so each test starts from a sound object and spoils one part of it.
 */
#include "core/install/TelemetryMode.h"
#include "core/install/UpdateFeed.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

// Bytes whose Base64 text holds "+" and "/".
QString keyOf(int bytes)
{
    QByteArray data;
    // Three bytes are added at a time, so the loop may overshoot: for 32 it stops at 33, and
    // left() cuts the surplus. Each full group encodes as "++//".
    while (data.size() < bytes)
        data.append("\xfb\xef\xff", 3);
    return QString::fromLatin1(data.left(bytes).toBase64());
}

QJsonObject info(const QString& url, const QString& key, const QString& identifier = "ai.tamberlin.kivano")
{
    return {{"CFBundleIdentifier", identifier}, {UpdateFeed::urlKey, url}, {UpdateFeed::publicKeyKey, key}};
}

} // namespace

TEST(UpdateFeed, Address)
{
    // The scheme is matched in any case and HTTPS needs a host. Plain HTTP passes only for this
    // machine, and the host must match whole, or "localhost.example.com" would get through.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/feed.json", true},
        {"HTTPS://updates.example.com/feed.json", true},
        {"http://localhost:8123/any/path.json", true},
        {"http://127.0.0.1:9/feed", true},
        {"http://example.com/feed.json", false},
        {"http://localhost.example.com/feed", false},
        {"ftp://example.com/feed", false},
        {"file:///etc/feed.json", false},
        {"https:///feed.json", false},
        {"updates.example.com/feed.json", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateFeed::fromInfo(info(c.url, keyOf(32))).has_value(), c.allowed) << c.url;
}

TEST(UpdateFeed, KeyIsStrictBase64OfThirtyTwoBytes)
{
    const QString good = keyOf(32);
    // Keys of 31, 32 and 33 bytes all encode to 44 characters, so the text's length cannot tell
    // them apart and the decoded bytes must be counted. QByteArray::fromBase64 skips stray
    // characters by default, so the line break and the blank would pass a lenient decode.
    const struct {
        QString key;
        bool valid;
    } cases[] = {
        {good, true},
        {keyOf(31), false},
        {keyOf(33), false},
        {good.chopped(1), false},                                   // padding left out
        {good.left(20) + "\n" + good.mid(20), false},               // a line break
        {" " + good, false},                                        // a stray blank
        {QString(good).replace('+', '-').replace('/', '_'), false}, // URL alphabet
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateFeed::fromInfo(info("https://e.example/f", c.key)).has_value(), c.valid) << c.key.toStdString();
}

TEST(UpdateFeed, ChannelAndTypes)
{
    const QString key = keyOf(32);
    const auto feed = UpdateFeed::fromInfo(info("https://e.example/f", key));
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->url, QUrl("https://e.example/f"));
    EXPECT_EQ(feed->publicKey, key);
    // The beta identifier is accepted and the dev one refused, while an object with no identifier
    // at all still gives a feed.
    EXPECT_TRUE(UpdateFeed::fromInfo(info("https://e.example/f", key, "ai.tamberlin.kivano.beta")));
    EXPECT_FALSE(UpdateFeed::fromInfo(info("https://e.example/f", key, "ai.tamberlin.kivano.dev")));
    QJsonObject noIdentifier = info("https://e.example/f", key);
    noIdentifier.remove("CFBundleIdentifier");
    EXPECT_TRUE(UpdateFeed::fromInfo(noIdentifier));
    QJsonObject numberKey = info("https://e.example/f", key);
    // A key of the wrong JSON type is refused like a missing one, not turned into text.
    numberKey[UpdateFeed::publicKeyKey] = 5;
    EXPECT_FALSE(UpdateFeed::fromInfo(numberKey));
    EXPECT_FALSE(UpdateFeed::fromInfo({}));
}

TEST(TelemetryMode, RawValues)
{
    EXPECT_EQ(TelemetryModes::parse("default-on"), TelemetryMode::defaultOn);
    EXPECT_EQ(TelemetryModes::parse("opt-in"), TelemetryMode::optIn);
    // Raw values match by case, and unknown text gives no mode instead of a default.
    EXPECT_EQ(TelemetryModes::parse("Opt-In"), std::nullopt);
    EXPECT_EQ(TelemetryModes::parse(""), std::nullopt);
    for (TelemetryMode mode : {TelemetryMode::defaultOn, TelemetryMode::optIn})
        EXPECT_EQ(TelemetryModes::parse(TelemetryModes::rawValue(mode)), mode);
}
