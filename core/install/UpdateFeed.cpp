/*
 * Builds the update feed's address and signing key from the bundle information, or gives none as
 * soon as one check fails. The address rule is separate because the releases listed in the feed
 * must pass it for their archives too.
 */
#include "core/install/UpdateFeed.h"

#include "core/store/DesktopChannel.h"
#include "core/foundation/StrictBase64.h"

namespace kivano {

bool UpdateFeed::isAllowed(const QUrl& url)
{
    // The encoded form is plain ASCII, so an international host name is compared in its Punycode
    // form.
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}

std::optional<UpdateFeed> UpdateFeed::fromInfo(const QJsonObject& info)
{
    const QJsonValue identifier = info.value(QLatin1String("CFBundleIdentifier"));
    const DesktopChannel channel(identifier.isString() ? std::optional(identifier.toString()) : std::nullopt);
    if (channel == DesktopChannel::dev)
        return std::nullopt;
    const QJsonValue address = info.value(urlKey);
    const QJsonValue key = info.value(publicKeyKey);
    if (!address.isString() || !key.isString())
        return std::nullopt;
    // Strict mode refuses a malformed address instead of repairing it.
    const QUrl url(address.toString(), QUrl::StrictMode);
    if (!url.isValid() || !isAllowed(url))
        return std::nullopt;
    const auto keyBytes = strictBase64(key.toString());
    if (!keyBytes || keyBytes->size() != kPublicKeyBytes)
        return std::nullopt;
    return UpdateFeed{url, key.toString()};
}

} // namespace kivano
