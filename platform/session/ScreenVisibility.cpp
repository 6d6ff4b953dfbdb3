#include "platform/session/ScreenVisibility.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace kivano {

namespace {

constexpr int kTimeoutMs = 200;

} // namespace

ScreenVisibility::ScreenVisibility(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
    : sessionBus_(sessionBus), systemBus_(systemBus)
{
}

ScreenVisibility& ScreenVisibility::shared()
{
    static ScreenVisibility* visibility = new ScreenVisibility(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    return *visibility;
}

bool ScreenVisibility::isScreenUnseen()
{
    refresh();
    return screenSaverActive_.value_or(false) || lockedHint_.value_or(false) || !active_.value_or(true)
        || displayPower_.isAsleep();
}

void ScreenVisibility::ask(const QDBusConnection& bus, const QDBusMessage& message, std::optional<bool>* into)
{
    if (!bus.isConnected())
        return;
    ++pending_;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, into](QDBusPendingCallWatcher* call) {
        --pending_;
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            QVariant value = reply.arguments().first();
            if (value.canConvert<QDBusVariant>())
                value = value.value<QDBusVariant>().variant();
            *into = value.toBool();
        } else {
            // Gone or silent: no longer counts against the screen being seen.
            into->reset();
        }
        call->deleteLater();
    });
}

void ScreenVisibility::refresh()
{
    if (pending_ > 0)
        return;
    ask(sessionBus_,
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive")),
        &screenSaverActive_);
    const QString session = QStringLiteral("/org/freedesktop/login1/session/auto");
    for (auto [property, into] : {std::pair{"LockedHint", &lockedHint_}, std::pair{"Active", &active_}}) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), session,
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
        message << QStringLiteral("org.freedesktop.login1.Session") << QString::fromLatin1(property);
        ask(systemBus_, message, into);
    }
}

} // namespace kivano
