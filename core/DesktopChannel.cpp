/*
 * Turns an application identifier into a channel and derives from it what keeps side-by-side
 * builds apart: identifier, product name, URL scheme and first hot-keys. The channel is fixed at
 * construction; the other members only read it, and settingsURL and acceptsCommandURL both build
 * on urlScheme, so the address produced is one the same channel accepts.
 */
#include "core/DesktopChannel.h"

namespace kivano {

namespace {
const QString kStableIdentifier = QStringLiteral("ai.tamberlin.kivano");
}

DesktopChannel::DesktopChannel(const std::optional<QString>& bundleIdentifier) : value_(stable)
{
    // An empty optional equals no string, so a missing identifier stays stable, as does an unknown
    // one.
    if (bundleIdentifier == kStableIdentifier + QStringLiteral(".beta"))
        value_ = beta;
    else if (bundleIdentifier == kStableIdentifier + QStringLiteral(".dev"))
        value_ = dev;
}

QString DesktopChannel::bundleIdentifier() const
{
    switch (value_) {
    case stable:
        return kStableIdentifier;
    case beta:
        return kStableIdentifier + QStringLiteral(".beta");
    case dev:
        return kStableIdentifier + QStringLiteral(".dev");
    }
    return kStableIdentifier;
}

QString DesktopChannel::productName() const
{
    switch (value_) {
    case stable:
        return QStringLiteral("Kivano");
    case beta:
        return QStringLiteral("Kivano Beta");
    case dev:
        return QStringLiteral("Kivano Dev");
    }
    return QStringLiteral("Kivano");
}

QString DesktopChannel::urlScheme() const
{
    switch (value_) {
    case stable:
        return QStringLiteral("kivano");
    case beta:
        return QStringLiteral("kivano-beta");
    case dev:
        return QStringLiteral("kivano-dev");
    }
    return QStringLiteral("kivano");
}

QUrl DesktopChannel::settingsURL() const
{
    return QUrl(urlScheme() + QStringLiteral("://settings?section=general"));
}

QString DesktopChannel::captureFolder(const std::optional<QString>& bundleIdentifier)
{
    // Works on the raw identifier, not on a channel: an unknown identifier counts as stable in the
    // constructor but gets a folder named after itself here.
    if (!bundleIdentifier || *bundleIdentifier == kStableIdentifier)
        return QStringLiteral("Kivano");
    return *bundleIdentifier;
}

bool DesktopChannel::acceptsCommandURL(const QUrl& url) const
{
    // Only the scheme decides; a relative URL has an empty one and is refused.
    const QString scheme = url.scheme();
    return !scheme.isEmpty() && scheme.toLower() == urlScheme();
}

CustomHotkeys DesktopChannel::initialHotkeys(const QStringList& actions) const
{
    CustomHotkeys hotkeys;
    // An empty object means switched off, so in dev each given action starts without a hot-key;
    // the other channels return no entries and keep the defaults.
    if (value_ == dev) {
        for (const QString& action : actions)
            hotkeys.dictionary[action.toStdString()] = nlohmann::json::object();
    }
    return hotkeys;
}

} // namespace kivano
