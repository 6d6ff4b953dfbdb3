#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace kivano {

// The update feed named by the bundle information, validated. A build without one gets no
// updates, and its absence also marks a build that is not a release.
struct UpdateFeed {
    static inline const QString urlKey = QStringLiteral("KivanoUpdateFeedURL");
    static inline const QString publicKeyKey = QStringLiteral("KivanoUpdatePublicKey");
    static constexpr int kPublicKeyBytes = 32;

    QUrl url;
    // The signing key as Base64 text, exactly as found.
    QString publicKey;

    // None for the development channel, an address that is not HTTPS (or plain HTTP to this
    // machine), or a key that is not strict Base64 of exactly 32 bytes.
    static std::optional<UpdateFeed> fromInfo(const QJsonObject& info);
    static bool isAllowed(const QUrl& url);
    friend bool operator==(const UpdateFeed&, const UpdateFeed&) = default;
};

} // namespace kivano
