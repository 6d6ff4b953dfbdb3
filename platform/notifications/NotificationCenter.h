#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace kivano {

// The five application-wide notification names.
namespace Notifications {
inline const QString settingsDidChange = QStringLiteral("Kivano.settingsDidChange");
inline const QString storeDidChange = QStringLiteral("Kivano.storeDidChange");
inline const QString storeItemDidUpdate = QStringLiteral("Kivano.storeItemDidUpdate");
inline const QString recordingStateDidChange = QStringLiteral("Kivano.recordingStateDidChange");
inline const QString hotkeyRegistrationDidChange = QStringLiteral("Kivano.hotkeyRegistrationDidChange");
} // namespace Notifications

struct Notification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

// Named posts with an object and user info. Observers run on the GUI thread: a post made
// there is delivered synchronously, a post from another thread is queued to it.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});
    // The observer lives as long as `context`; disconnect the returned connection to stop earlier.
    QMetaObject::Connection observe(const QString& name, QObject* context,
                                    std::function<void(const Notification&)> handler);

signals:
    void posted(const kivano::Notification& notification);
};

} // namespace kivano
