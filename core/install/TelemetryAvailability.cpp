/*
 * Decides whether this process may have usage statistics, and builds the target its batches go to.
 * make() tries the QA port first, then the release or beta identity together with the update feed,
 * and last the analytics configuration. The target it returns carries the channel, the test mark
 * and any loopback settings, from which batchURL() forms the address.
 */
#include "core/install/TelemetryAvailability.h"

namespace kivano {

namespace {

const QString kReleaseIdentifier = QStringLiteral("ai.tamberlin.kivano");
const QString kBetaIdentifier = QStringLiteral("ai.tamberlin.kivano.beta");

TelemetryAvailability available(TelemetryTarget target)
{
    return {TelemetryAvailability::Kind::available, std::move(target)};
}

// A whole decimal number in 1...highest, an optional sign, leading zeros allowed; else none.
std::optional<int> wholeNumber(const std::optional<QString>& value, int highest)
{
    if (!value)
        return std::nullopt;
    QStringView digits(*value);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    qint64 number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The cap keeps long input from overflowing, while the loop still reads on to reject a
        // later non-digit. It must stay above every `highest` passed in, now 65535 and 60, so that
        // a capped number fails the range check.
        number = std::min<qint64>(number * 10 + (c.unicode() - u'0'), 1'000'000);
    }
    // A minus sign is accepted by the parser, but "-5" becomes -5 and "-0" stays 0, and both fall
    // below 1.
    if (value->startsWith(u'-'))
        number = -number;
    if (number < 1 || number > highest)
        return std::nullopt;
    return int(number);
}

std::optional<QString> variable(const QMap<QString, QString>& environment, const char* key)
{
    const auto found = environment.constFind(QString::fromLatin1(key));
    return found == environment.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace

QUrl TelemetryTarget::batchURL() const
{
    // Should the loopback address come out invalid, the configured host is used instead.
    if (loopbackPort) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(*loopbackPort);
        url.setPath(QStringLiteral("/batch/"));
        if (url.isValid())
            return url;
    }
    return QUrl(config.host.toString(QUrl::FullyEncoded) + QStringLiteral("/batch/"));
}

std::optional<int> TelemetryAvailability::loopbackPort(const std::optional<QString>& value)
{
    return wholeNumber(value, 65535);
}

TelemetryAvailability TelemetryAvailability::make(const QJsonObject& info, const std::optional<AnalyticsConfig>& config,
                                                  const QMap<QString, QString>& environment, bool hasUpdateFeed)
{
    const QJsonValue idValue = info.value(QStringLiteral("CFBundleIdentifier"));
    const std::optional<QString> identifier = idValue.isString() ? std::optional(idValue.toString()) : std::nullopt;
    const std::optional<int> port = loopbackPort(variable(environment, qaEnvironmentKey));

    // A valid port skips the identifier and feed checks, so a development build can have
    // statistics too. An invalid port counts as unset and the ordinary rules follow.
    if (port) {
        if (!config)
            return {Kind::turnedOff, std::nullopt};
        return available({*config, DesktopChannel(identifier), true, port,
                          wholeNumber(variable(environment, qaIntervalEnvironmentKey), 60)});
    }
    const bool release = identifier == kReleaseIdentifier;
    const bool beta = identifier == kBetaIdentifier;
    // Comes before the configuration check, so a development build without a configuration reports
    // `developmentBuild`, not `turnedOff`.
    if ((!release && !beta) || !hasUpdateFeed)
        return {Kind::developmentBuild, std::nullopt};
    if (!config)
        return {Kind::turnedOff, std::nullopt};
    // Beta records are marked as test records; stable ones are not.
    return available({*config, beta ? DesktopChannel::beta : DesktopChannel::stable, beta, std::nullopt});
}

} // namespace kivano
