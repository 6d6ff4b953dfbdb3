/*
 * Keeps one flag in step with the desktop's animation setting over D-Bus. The constructor
 * subscribes to the portal's change signal and sends one asynchronous read; the reply and later
 * signals both end in take(), which inverts the value and signals only a real change.
 */
#include "platform/session/ReducedMotion.h"

#include "platform/process/PerApplication.h"
#include "platform/session/SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace kivano {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");
constexpr int kTimeoutMs = 1000;

// The portal wraps a value in one variant, or in two (its older Read).
QVariant unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

ReducedMotion::ReducedMotion(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the read is under way is not
    // missed. The copy is there because connect() is not a const method.
    QDBusConnection(bus).connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                                 SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusMessage reply = call->reply();
        // An error reply, as when no portal runs or the timeout passes, leaves the flag as it was.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(reply.arguments().first());
        call->deleteLater();
    });
}

ReducedMotion& ReducedMotion::shared()
{
    return PerApplication::object<ReducedMotion>([] { return new ReducedMotion(SessionBus::connection()); });
}

void ReducedMotion::settingChanged(const QDBusMessage& signal)
{
    const QVariantList arguments = signal.arguments();
    // The signal also carries other settings, so group and key must both match.
    if (arguments.size() == 3 && arguments.at(0).toString() == kGroup && arguments.at(1).toString() == kKey)
        take(arguments.at(2));
}

void ReducedMotion::take(const QVariant& animationsEnabled)
{
    const QVariant value = unwrapped(animationsEnabled);
    // A value of another type is ignored rather than converted, since a conversion to false would
    // switch reduced motion on.
    if (value.userType() != QMetaType::Bool)
        return;
    const bool on = !value.toBool();
    if (on == on_)
        return;
    on_ = on;
    emit changed(on_);
}

} // namespace kivano
