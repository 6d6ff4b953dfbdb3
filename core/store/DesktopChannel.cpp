/*
 * Maps an application identifier to a release channel and supplies the names, URLs and starting
 * hotkeys that depend on it. The channel value is the row index into the tables below, so their
 * order must match the enumeration.
 */
#include "core/store/DesktopChannel.h"

namespace kivano {

DesktopChannel::DesktopChannel(const std::optional<QString>& bundleIdentifier) : value_(stable)
{
    for (Value candidate : {beta, dev}) {
        // A missing or unknown identifier matches neither candidate and leaves the channel stable.
        if (bundleIdentifier == DesktopChannel(candidate).bundleIdentifier())
            value_ = candidate;
    }
}

namespace {

struct ChannelValues {
    const char* bundleIdentifier;
    const char* productName;
    const char* urlScheme;
};

// Indexed by DesktopChannel::Value.
const ChannelValues kValues[] = {
    {"ai.tamberlin.kivano", "Kivano", "kivano"},
    {"ai.tamberlin.kivano.beta", "Kivano Beta", "kivano-beta"},
    {"ai.tamberlin.kivano.dev", "Kivano Dev", "kivano-dev"},
};

} // namespace

QString DesktopChannel::bundleIdentifier() const
{
    return QString::fromLatin1(kValues[value_].bundleIdentifier);
}

QString DesktopChannel::productName() const
{
    return QString::fromLatin1(kValues[value_].productName);
}

QString DesktopChannel::telemetryName() const
{
    // Uses the same index as the table above, so a new channel needs an entry in both.
    static const char* const names[] = {"stable", "beta", "dev"};
    return QString::fromLatin1(names[value_]);
}

QString DesktopChannel::urlScheme() const
{
    return QString::fromLatin1(kValues[value_].urlScheme);
}

QUrl DesktopChannel::settingsURL() const
{
    return QUrl(urlScheme() + QStringLiteral("://settings?section=general"));
}

QString DesktopChannel::captureFolder(const std::optional<QString>& bundleIdentifier)
{
    // Works on the raw identifier, not the channel: an unknown one counts as stable elsewhere but
    // gets a folder of its own here.
    if (!bundleIdentifier || *bundleIdentifier == DesktopChannel(stable).bundleIdentifier())
        return QStringLiteral("Kivano");
    return *bundleIdentifier;
}

bool DesktopChannel::acceptsCommandURL(const QUrl& url) const
{
    const QString scheme = url.scheme();
    // Compares the scheme alone, ignoring letter case; a URL without one is refused.
    return !scheme.isEmpty() && scheme.toLower() == urlScheme();
}

CustomHotkeys DesktopChannel::initialHotkeys(const QStringList& actions) const
{
    CustomHotkeys hotkeys;
    if (value_ == dev) {
        // On dev each given action starts with an empty JSON object; the other channels start with
        // no entries.
        for (const QString& action : actions)
            hotkeys.dictionary[action.toStdString()] = nlohmann::json::object();
    }
    return hotkeys;
}

} // namespace kivano
