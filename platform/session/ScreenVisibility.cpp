#include "platform/session/ScreenVisibility.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace kivano {

namespace {

// Also bounds how long the first read waits for its answers.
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
    const bool unknownIsUnseen = !settled_;
    return screenSaverActive_.value_or(unknownIsUnseen) || lockedHint_.value_or(unknownIsUnseen)
        || !active_.value_or(!unknownIsUnseen) || displayPower_.isAsleep();
}

void ScreenVisibility::onChange(QObject* context, std::function<void()> recheck)
{
    connect(this, &ScreenVisibility::changed, context, std::move(recheck));
}

void ScreenVisibility::settle()
{
    if (settled_)
        return;
    settled_ = true;
    emit changed();
}

void ScreenVisibility::ask(const QDBusConnection& bus, const QDBusMessage& message, std::optional<bool>* into)
{
    if (!bus.isConnected())
        return;
    ++pending_;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, into](QDBusPendingCallWatcher* call) {
        --pending_;
        const std::optional<bool> before = *into;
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
        if (!settled_ && pending_ == 0)
            settle();
        else if (*into != before)
            emit changed();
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
    // Neither bus there to ask: nothing more will be known.
    if (pending_ == 0)
        settle();
}

} // namespace kivano
