/*
 * Turns the bytes of the analytics configuration into a checked value, or into nothing. Parsing
 * goes in stages: JSON object, presence and type of every member, the enabled switch, then the
 * content of each field. The first failure ends it, so a caller never gets a partly filled
 * configuration. The expected host and key prefix come from macros set at build time, not from the
 * data.
 */
#include "core/install/AnalyticsConfig.h"

#include <nlohmann/json.hpp>

namespace kivano {

namespace {

std::optional<QString> stringMember(const nlohmann::json& object, const char* key)
{
    // A member that is absent and one of another type give the same result; an empty string still
    // passes here.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The prefix, then at least one more character, every one an ASCII letter, digit or "_".
bool isProjectKey(const QString& key)
{
    // The size test refuses the bare prefix, which the character loop below would accept if it
    // held only allowed characters.
    if (!key.startsWith(AnalyticsConfig::keyPrefix()) || key.size() <= AnalyticsConfig::keyPrefix().size())
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

// QUrl lower-cases the scheme, so the scheme is compared in the text as written.
bool isPrivacyURL(const QString& text, const QUrl& url)
{
    return text.startsWith(QLatin1String("https:")) && url.isValid() && !url.host(QUrl::FullyEncoded).isEmpty();
}

} // namespace

QString AnalyticsConfig::collectorHost()
{
    return QStringLiteral(KIVANO_TELEMETRY_COLLECTOR_HOST);
}

QString AnalyticsConfig::keyPrefix()
{
    return QStringLiteral(KIVANO_TELEMETRY_KEY_PREFIX);
}

QString AnalyticsConfig::collectorAddress()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict mode makes QUrl reject a malformed host instead of repairing it; the check below then
    // returns an empty address.
    url.setHost(collectorHost(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

std::optional<AnalyticsConfig> AnalyticsConfig::fromData(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // fails the next test.
    const nlohmann::json raw = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (!raw.is_object())
        return std::nullopt;
    const auto enabled = raw.find("enabled");
    const auto mode = stringMember(raw, "mode");
    const auto host = stringMember(raw, "host");
    const auto key = stringMember(raw, "projectKey");
    const auto region = stringMember(raw, "region");
    const auto retention = stringMember(raw, "retention");
    const auto privacy = stringMember(raw, "privacyUrl");
    if (enabled == raw.end() || !enabled->is_boolean() || !mode || !host || !key || !region || !retention || !privacy)
        return std::nullopt;
    // A disabled configuration looks the same to the caller as a missing or broken one.
    if (!enabled->get<bool>())
        return std::nullopt;

    AnalyticsConfig config;
    const auto parsedMode = TelemetryModes::parse(*mode);
    if (!parsedMode)
        return std::nullopt;
    config.mode = *parsedMode;

    const QString address = collectorAddress();
    config.host = QUrl(*host, QUrl::StrictMode);
    // The text itself is compared, not the parsed URL, so a trailing slash, a port or capital
    // letters in the file's host make it fail. The empty check comes first so that an empty member
    // cannot match an address that could not be formed.
    if (address.isEmpty() || *host != address || !config.host.isValid())
        return std::nullopt;

    if (!isProjectKey(*key))
        return std::nullopt;
    config.projectKey = *key;

    if (region->isEmpty() || retention->isEmpty())
        return std::nullopt;
    config.region = *region;
    config.retention = *retention;

    config.privacyURL = QUrl(*privacy, QUrl::StrictMode);
    if (!isPrivacyURL(*privacy, config.privacyURL))
        return std::nullopt;
    return config;
}

} // namespace kivano
