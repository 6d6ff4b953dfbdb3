/*
 * Checks how a release is picked from a JSON feed and when the next check is due. The helpers
 * build a feed from items, hand it to UpdateRelease::newest with the running build, and boil the
 * answer down to a short string. A bad item is passed over while the rest of the feed still
 * counts, but a feed of the wrong shape or size is refused whole.
 */
#include "core/install/UpdateRelease.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;

namespace {

// An Ed25519 signature is 64 bytes long, and the broken items below use 63 and 65 to test either
// side.
const QByteArray kSignature(64, '\x5a');

nlohmann::json item(const std::string& build, const std::string& version = "v")
{
    return {{"version", version},
            {"build", build},
            {"url", "https://dl.example/kivano-" + build + ".tar.gz"},
            {"length", 1000},
            {"ed25519", kSignature.toBase64().toStdString()}};
}

QByteArray feed(const nlohmann::json& items)
{
    return QByteArray::fromStdString(nlohmann::json{{"items", items}}.dump());
}

// The build the feed offers a copy running `running`, "-" for none, "!" for a refused feed.
std::string offered(const QByteArray& data, const QString& running)
{
    // The answer has two layers: an empty outer optional means the feed was refused, and an empty
    // inner one means it was read but offers nothing newer.
    const auto newest = UpdateRelease::newest(data, running);
    if (!newest)
        return "!";
    return newest->has_value() ? (*newest)->build.toStdString() : "-";
}

} // namespace

TEST(UpdateRelease, TheHighestStrictlyNewerBuildIsOffered)
{
    struct Case {
        std::vector<std::string> builds;
        QString running;
        std::string expected;
    };
    // The last build has twenty digits and is larger than an unsigned 64-bit integer can hold, so
    // builds cannot be compared by parsing them into one.
    const Case cases[] = {
        {{"41", "43", "42"}, "40", "43"},
        {{"9", "10"}, "8", "10"},           // by value, not text
        {{"1.9", "1.10"}, "1.8", "1.10"},   // digit runs by value
        {{"40"}, "40", "-"},                // the same build is not newer
        {{"39", "12"}, "40", "-"},          // never an older one
        {{}, "40", "-"},
        {{"99999999999999999999"}, "40", "99999999999999999999"},
    };
    for (const Case& c : cases) {
        // Starting from an explicit array matters for the case without builds: a default json
        // value is null and would be written as null, not as an empty list.
        nlohmann::json items = nlohmann::json::array();
        for (const std::string& build : c.builds)
            items.push_back(item(build));
        EXPECT_EQ(offered(feed(items), c.running), c.expected) << c.running.toStdString();
    }
}

TEST(UpdateRelease, ItemsThatCannotBeTrustedArePassedOver)
{
    // A null value removes the key instead of storing null. The broken item has build 50, above
    // the sound 45, so a check that failed to catch it would show up as "50" being offered.
    const auto with = [](const char* key, const nlohmann::json& value) {
        nlohmann::json broken = item("50");
        if (value.is_null())
            broken.erase(key);
        else
            broken[key] = value;
        return broken;
    };
    // The signature's Base64 repeats "Wlpa" and holds neither "+" nor "/", so the URL alphabet
    // alone would change nothing. Replacing "W" with "-" is what brings in a character that strict
    // Base64 refuses.
    const std::pair<const char*, nlohmann::json> breaks[] = {
        {"url", "http://dl.example/k.tar.gz"},         // plain HTTP to another host
        {"url", "ftp://dl.example/k.tar.gz"},
        {"url", "k.tar.gz"},                            // no host
        {"url", nullptr},
        {"length", 0},
        {"length", -5},
        {"length", "1000"},
        {"length", 1.5},
        {"length", 2LL << 30}, // 2 GiB: refused before any download
        {"ed25519", QByteArray(63, 'a').toBase64().toStdString()},
        {"ed25519", QByteArray(65, 'a').toBase64().toStdString()},
        {"ed25519", QByteArray(kSignature.toBase64() + "\n").toStdString()},
        {"ed25519", QByteArray(kSignature.toBase64(QByteArray::Base64UrlEncoding)).replace('W', '-').toStdString()},
        {"build", 50},
        {"build", ""},
        {"version", nullptr},
    };
    for (const auto& [key, value] : breaks) {
        // The broken item is the newest; the sound one below it is offered instead.
        EXPECT_EQ(offered(feed({with(key, value), item("45")}), "40"), "45") << key << " " << value.dump();
    }
}

TEST(UpdateRelease, TheOfferedItemKeepsEveryField)
{
    // json::array makes the one-item list explicit, because braces around a single json value may
    // be taken as a copy of that value.
    const auto newest = UpdateRelease::newest(feed(nlohmann::json::array({item("41", "1.4.1")})), "40");
    // The outer optional has to be tested before the inner one is reached, and the double
    // dereference below relies on both.
    ASSERT_TRUE(newest && newest->has_value());
    const UpdateRelease& release = **newest;
    EXPECT_EQ(release.version, "1.4.1");
    EXPECT_EQ(release.url, QUrl("https://dl.example/kivano-41.tar.gz"));
    EXPECT_EQ(release.length, 1000);
    EXPECT_EQ(release.signature, kSignature);
}

TEST(UpdateRelease, AFeedThatIsNotAListOfReleasesIsRefused)
{
    for (const QByteArray& data : {QByteArray("not json"), QByteArray("[]"), QByteArray("{}"),
                                   QByteArray(R"({"items": {}})"), QByteArray()})
        EXPECT_EQ(offered(data, "1"), "!") << data.toStdString();
    // Trailing blanks leave the JSON valid, so only the size limit can be the reason this feed is
    // refused.
    QByteArray padded = feed(nlohmann::json::array({item("41")}));
    padded.append(QByteArray(UpdateRelease::kMaxFeedBytes, ' '));
    EXPECT_EQ(offered(padded, "40"), "!");
    // Entries that are not objects are passed over like broken items.
    EXPECT_EQ(offered(feed({"x", 5, item("41")}), "40"), "41");
}

TEST(UpdateSchedule, ACheckIsDueOnceADayHasPassed)
{
    constexpr double day = UpdateSchedule::kIntervalSeconds;
    const double now = 800'000'000;
    struct Case {
        std::optional<double> last;
        bool due;
    };
    // The boundary is inclusive: exactly one interval after the last check is due, one second less
    // is not. No earlier check at all also counts as due.
    const Case cases[] = {
        {std::nullopt, true},
        {now - day, true},
        {now - day + 1, false},
        {now, false},
        {now - 3 * day, true},
        // A last check in the future means the clock went back: check rather than wait for it.
        {now + 60, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateSchedule::isDue(c.last, now), c.due) << (c.last ? *c.last - now : -1);
}
