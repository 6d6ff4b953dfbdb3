#include "platform/session/ScreenVisibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kivano {

namespace {

constexpr int kTimeoutMs = 200;

} // namespace

ScreenVisibility& ScreenVisibility::shared()
{
    static ScreenVisibility* visibility = new ScreenVisibility;
    return *visibility;
}

bool ScreenVisibility::isScreenUnseen()
{
    if (probe_) {
        const State state = probe_();
        return state.locked || !state.onConsole;
    }
    refresh();
    return screenSaverActive_.value_or(false) || lockedHint_.value_or(false) || !active_.value_or(true);
}

void ScreenVisibility::refresh()
{
    if (pending_ > 0)
        return;
    const auto ask = [this](const QDBusConnection& bus, QDBusMessage message, std::optional<bool>& into) {
        if (!bus.isConnected())
            return;
        ++pending_;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, &into](QDBusPendingCallWatcher* call) {
            --pending_;
            const QDBusMessage reply = call->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                QVariant value = reply.arguments().first();
                if (value.canConvert<QDBusVariant>())
                    value = value.value<QDBusVariant>().variant();
                into = value.toBool();
            }
            call->deleteLater();
        });
    };
    ask(QDBusConnection::sessionBus(),
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive")),
        screenSaverActive_);
    const QString session = QStringLiteral("/org/freedesktop/login1/session/auto");
    for (auto [property, into] : {std::pair{"LockedHint", &lockedHint_}, std::pair{"Active", &active_}}) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), session,
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
        message << QStringLiteral("org.freedesktop.login1.Session") << QString::fromLatin1(property);
        ask(QDBusConnection::systemBus(), message, *into);
    }
}

} // namespace kivano
