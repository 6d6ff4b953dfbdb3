/*
 * Checks when telemetry may run and where it sends. A JSON resource is parsed strictly into a
 * config or into nothing; the config, the build's identifier, the environment and the presence of
 * an update feed then decide availability, and an available result carries the target with its
 * batch address. The helpers build one valid resource, which the tests change one member at a
 * time, so a refusal can be traced to that member.
 */
#include "core/install/AnalyticsConfig.h"
#include "core/install/TelemetryAvailability.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;

namespace {

// Host and key are built from the accessors of AnalyticsConfig, so a different collector or prefix
// needs no change here. The key's tail mixes capitals, small letters, an underscore and a digit,
// the kinds of characters a key may have.
nlohmann::json validResource()
{
    return {{"enabled", true},
            {"mode", "opt-in"},
            {"host", AnalyticsConfig::collectorAddress().toStdString()},
            {"projectKey", (AnalyticsConfig::keyPrefix() + "Ab_9").toStdString()},
            {"region", "eu"},
            {"retention", "90d"},
            {"privacyUrl", "https://example.org/privacy"}};
}

// Goes through serialised bytes, the same form in which the real resource arrives.
std::optional<AnalyticsConfig> parse(const nlohmann::json& resource)
{
    return AnalyticsConfig::fromData(QByteArray::fromStdString(resource.dump()));
}

// Relies on validResource() being accepted; the optional is read without a check, so a new
// required member has to be added there first.
AnalyticsConfig validConfig()
{
    return *parse(validResource());
}

} // namespace

TEST(AnalyticsConfig, AcceptsAValidResourceFieldByField)
{
    nlohmann::json resource = validResource();
    resource["extra"] = 42; // further members are ignored
    const auto config = parse(resource);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->mode, TelemetryMode::optIn);
    EXPECT_EQ(config->host, QUrl("https://" + AnalyticsConfig::collectorHost()));
    EXPECT_EQ(config->projectKey, AnalyticsConfig::keyPrefix() + "Ab_9");
    EXPECT_EQ(config->region, "eu");
    EXPECT_EQ(config->retention, "90d");
    EXPECT_EQ(config->privacyURL, QUrl("https://example.org/privacy"));
    // The address must not end in a slash because the batch path is appended with its own.
    EXPECT_EQ(AnalyticsConfig::keyPrefix().size(), 4);
    EXPECT_FALSE(AnalyticsConfig::collectorAddress().endsWith('/'));
}

// Fields are compared exactly and with their case; nothing is trimmed or repaired. The privacy
// address in capitals shows that the text itself is checked, since QUrl alone would turn the
// scheme into small letters. The key with é shows that only ASCII letters count. One wrong member
// is enough to refuse the whole resource, so there is no half valid config.
TEST(AnalyticsConfig, RejectsEveryBadField)
{
    const QString prefix = AnalyticsConfig::keyPrefix();
    const std::string address = AnalyticsConfig::collectorAddress().toStdString();
    const struct {
        const char* label;
        const char* key;
        nlohmann::json value; // null removes the member
    } cases[] = {
        {"enabled false", "enabled", false},
        {"enabled as text", "enabled", "true"},
        {"no enabled", "enabled", nullptr},
        {"unknown mode", "mode", "Opt-In"},
        {"mode as number", "mode", 1},
        {"host with trailing slash", "host", address + "/"},
        {"host over http", "host", "http://" + AnalyticsConfig::collectorHost().toStdString()},
        {"other host", "host", "https://example.org"},
        {"key equal to the prefix", "projectKey", prefix.toStdString()},
        {"key without the prefix", "projectKey", "abcdefgh"},
        {"key with a dash", "projectKey", (prefix + "a-b").toStdString()},
        {"key with a blank", "projectKey", (prefix + "a b").toStdString()},
        {"key with a non-ASCII letter", "projectKey", (prefix + "\u00e9").toStdString()},
        {"empty region", "region", ""},
        {"no retention", "retention", nullptr},
        {"empty retention", "retention", ""},
        {"privacy over http", "privacyUrl", "http://example.org/privacy"},
        {"privacy in capitals", "privacyUrl", "HTTPS://example.org/privacy"},
        {"privacy without host", "privacyUrl", "https:///privacy"},
        {"privacy not a URL", "privacyUrl", "https://exa mple.org"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one bad member from leaking into the next.
        nlohmann::json resource = validResource();
        if (c.value.is_null())
            resource.erase(c.key);
        else
            resource[c.key] = c.value;
        EXPECT_FALSE(parse(resource)) << c.label;
    }
    // No data, JSON that is not an object and JSON cut off in the middle all give nothing, and
    // none of them throws.
    EXPECT_FALSE(AnalyticsConfig::fromData(std::nullopt));
    EXPECT_FALSE(AnalyticsConfig::fromData(QByteArray("[1,2]")));
    EXPECT_FALSE(AnalyticsConfig::fromData(QByteArray("{\"enabled\": true,")));

    // The lower limit of the key: the prefix alone is refused above, one more character is enough.
    nlohmann::json oneLetter = validResource();
    oneLetter["projectKey"] = (prefix + "x").toStdString();
    EXPECT_TRUE(parse(oneLetter));
}

// The resource built into the program has to leave telemetry off. The second check parses it
// separately, so the refusal is known to come with readable JSON whose enabled member is false,
// and not from a missing or broken file.
TEST(AnalyticsConfig, CompiledInResourceIsDisabled)
{
    QFile file(":/analytics.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_FALSE(AnalyticsConfig::fromData(data));
    EXPECT_FALSE(nlohmann::json::parse(data.toStdString())["enabled"].get<bool>());
}

// A port is 1 to 65535 in plain digits, with an optional plus sign and leading zeros. Blanks, a
// minus sign, trailing letters and a number too long for an integer all count as no port.
TEST(TelemetryAvailability, LoopbackPortFromTheVariable)
{
    const struct {
        std::optional<QString> value;
        std::optional<int> port;
        std::optional<int> interval = std::nullopt;
    } cases[] = {
        {std::nullopt, std::nullopt}, {QString(""), std::nullopt},     {QString("0"), std::nullopt},
        {QString("65536"), std::nullopt}, {QString("80a"), std::nullopt}, {QString(" 80"), std::nullopt},
        {QString("-80"), std::nullopt}, {QString("+"), std::nullopt},  {QString("99999999999999999999"), std::nullopt},
        {QString("+8080"), 8080},       {QString("08080"), 8080},      {QString("1"), 1},
        {QString("65535"), 65535},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryAvailability::loopbackPort(c.value), c.port) << c.value.value_or("(none)").toStdString();
}

TEST(TelemetryAvailability, BuildsAndVariablesDecide)
{
    using Kind = TelemetryAvailability::Kind;
    // One config serves all rows; the table's bool only says whether it is passed in.
    const AnalyticsConfig config = validConfig();
    const QJsonObject release{{"CFBundleIdentifier", "ai.tamberlin.kivano"}};
    const QJsonObject beta{{"CFBundleIdentifier", "ai.tamberlin.kivano.beta"}};
    const QJsonObject dev{{"CFBundleIdentifier", "ai.tamberlin.kivano.dev"}};
    const QJsonObject numeric{{"CFBundleIdentifier", 7}};
    const QMap<QString, QString> none;
    // The QA variable holds a loopback port. A valid one makes a build available whatever its
    // identifier or feed, as long as there is a config; "0" is no port and works as if the
    // variable were not set.
    const QMap<QString, QString> qa{{"KIVANO_TELEMETRY_QA", "5555"}};
    const QMap<QString, QString> badQA{{"KIVANO_TELEMETRY_QA", "0"}};
    // The interval is read only together with a valid port. "020" is 20; 61 and 0 are out of range
    // and drop just the interval, while the target stays available.
    const QMap<QString, QString> qaEvery{{"KIVANO_TELEMETRY_QA", "5555"}, {"KIVANO_TELEMETRY_QA_INTERVAL", "020"}};
    const QMap<QString, QString> qaTooRare{{"KIVANO_TELEMETRY_QA", "5555"}, {"KIVANO_TELEMETRY_QA_INTERVAL", "61"}};
    const QMap<QString, QString> qaNever{{"KIVANO_TELEMETRY_QA", "5555"}, {"KIVANO_TELEMETRY_QA_INTERVAL", "0"}};
    const QMap<QString, QString> intervalAlone{{"KIVANO_TELEMETRY_QA_INTERVAL", "20"}};
    // Without a config the rows end in turnedOff, even with QA. With one, release and beta builds
    // need a feed, and other identifiers count as development builds unless QA is set. Beta builds
    // and QA runs are marked as tests. An identifier that is not text falls back to the stable
    // channel. Where the kind is not available, the channel, test and port columns are only
    // filler, as there is no target to compare.
    const struct {
        const char* label;
        QJsonObject info;
        bool config;
        QMap<QString, QString> environment;
        bool feed;
        Kind kind;
        DesktopChannel channel;
        bool isTest;
        std::optional<int> port;
        std::optional<int> interval = std::nullopt;
    } cases[] = {
        {"release", release, true, none, true, Kind::available, DesktopChannel::stable, false, std::nullopt},
        {"beta", beta, true, none, true, Kind::available, DesktopChannel::beta, true, std::nullopt},
        {"release without feed", release, true, none, false, Kind::developmentBuild, DesktopChannel::stable, false, {}},
        {"release without config", release, false, none, true, Kind::turnedOff, DesktopChannel::stable, false, {}},
        {"dev with valid resource", dev, true, none, true, Kind::developmentBuild, DesktopChannel::stable, false, {}},
        {"no identifier", {}, true, none, true, Kind::developmentBuild, DesktopChannel::stable, false, {}},
        {"dev with QA", dev, true, qa, false, Kind::available, DesktopChannel::dev, true, 5555},
        {"release with QA", release, true, qa, true, Kind::available, DesktopChannel::stable, true, 5555},
        {"identifier not text with QA", numeric, true, qa, false, Kind::available, DesktopChannel::stable, true, 5555},
        {"QA without config", dev, false, qa, false, Kind::turnedOff, DesktopChannel::stable, false, {}},
        {"bad QA on dev", dev, true, badQA, true, Kind::developmentBuild, DesktopChannel::stable, false, {}},
        {"QA with interval", dev, true, qaEvery, false, Kind::available, DesktopChannel::dev, true, 5555, 20},
        {"QA with too long an interval", dev, true, qaTooRare, false, Kind::available, DesktopChannel::dev, true, 5555},
        {"QA with no interval", dev, true, qaNever, false, Kind::available, DesktopChannel::dev, true, 5555},
        {"interval without QA", release, true, intervalAlone, true, Kind::available, DesktopChannel::stable, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto availability = TelemetryAvailability::make(c.info, c.config ? std::optional(config) : std::nullopt,
                                                              c.environment, c.feed);
        EXPECT_EQ(availability.kind, c.kind) << c.label;
        // A target exists exactly when the kind is available, so callers may use either to decide.
        EXPECT_EQ(availability.target.has_value(), c.kind == Kind::available) << c.label;
        if (availability.target) {
            EXPECT_EQ(availability.target->config, config) << c.label;
            EXPECT_EQ(availability.target->channel, c.channel) << c.label;
            EXPECT_EQ(availability.target->isTest, c.isTest) << c.label;
            EXPECT_EQ(availability.target->loopbackPort, c.port) << c.label;
            EXPECT_EQ(availability.target->loopbackInterval, c.interval) << c.label;
        }
    }
}

TEST(TelemetryAvailability, BatchAddress)
{
    // The target starts without a loopback port and so uses the collector. Setting the port sends
    // the same path to the local machine over plain http, so a QA run does not reach the
    // collector.
    TelemetryTarget target{validConfig(), DesktopChannel::stable, false, std::nullopt};
    EXPECT_EQ(target.batchURL().toString(), AnalyticsConfig::collectorAddress() + "/batch/");
    target.loopbackPort = 5555;
    EXPECT_EQ(target.batchURL().toString(), "http://127.0.0.1:5555/batch/");
}
