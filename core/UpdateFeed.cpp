/*
 * Decides whether an application's info object describes a usable update feed. fromInfo checks the
 * channel, then the address, then the public key, and gives nothing at the first check that fails,
 * so a returned feed has passed all of them.
 */
#include "core/UpdateFeed.h"

#include "core/DesktopChannel.h"

#include <QByteArray>

namespace kivano {

namespace {

bool isBase64Letter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/');
}

// Padded standard Base64 and nothing else: no blanks, no line breaks, no URL alphabet.
std::optional<QByteArray> strictBase64(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // Counts at most two trailing '=': "QQ==" leaves "QQ" for the letter check, while in "Q==="
    // the third '=' lands in that check and is refused.
    while (padding < 2 && padding < text.size() && text.at(text.size() - 1 - padding) == QLatin1Char('='))
        ++padding;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Letter(text.at(i)))
            return std::nullopt;
    }
    // The loop has left only ASCII characters, so toLatin1 loses nothing.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

bool UpdateFeed::isAllowed(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http passes for these two spellings of the local machine only; "::1", for example, is
    // refused.
    return scheme == QLatin1String("http") && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}

std::optional<UpdateFeed> UpdateFeed::fromInfo(const QJsonObject& info)
{
    const QJsonValue identifier = info.value(QLatin1String("CFBundleIdentifier"));
    // An identifier that is not a string counts as missing and so gives the stable channel.
    const DesktopChannel channel(identifier.isString() ? std::optional(identifier.toString()) : std::nullopt);
    if (channel == DesktopChannel::dev)
        return std::nullopt;
    const QJsonValue address = info.value(urlKey);
    const QJsonValue key = info.value(publicKeyKey);
    if (!address.isString() || !key.isString())
        return std::nullopt;
    // Strict mode makes malformed text invalid, where the default tolerant mode would repair it.
    const QUrl url(address.toString(), QUrl::StrictMode);
    if (!url.isValid() || !isAllowed(url))
        return std::nullopt;
    const auto keyBytes = strictBase64(key.toString());
    // Valid Base64 is not enough: the decoded length must match too, which also catches an empty
    // text if a key has any bytes.
    if (!keyBytes || keyBytes->size() != kPublicKeyBytes)
        return std::nullopt;
    // The feed keeps the key as text; the decoded bytes served only for the check.
    return UpdateFeed{url, key.toString()};
}

} // namespace kivano
