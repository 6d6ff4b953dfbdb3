/*
 * Combines three D-Bus answers and two X server answers into one verdict without blocking. Each
 * isScreenUnseen() starts new questions where none are out and judges by the answers held so far;
 * bus replies arrive later through the event loop. settled_ turns true once, when the first round
 * on the buses has ended and the X server has answered, and from then on a missing bus answer
 * counts as seen. After that a changed bus answer emits changed(), while a change at the X server
 * shows only at the next read.
 */
#include "platform/session/ScreenVisibility.h"

#include "platform/process/PerApplication.h"
#include "platform/session/SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace kivano {

namespace {

// Also bounds how long the first read waits for its answers.
constexpr int kTimeoutMs = 200;
// The X server answers within a round trip.
constexpr int kXServerPollMs = 10;

} // namespace

ScreenVisibility::ScreenVisibility(const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                                   DisplayAsleep displayAsleep)
    : sessionBus_(sessionBus), systemBus_(systemBus), displayAsleep_(std::move(displayAsleep))
{
    if (!displayAsleep_)
        displayAsleep_ = [this] { return displayPower_.isAsleep(); };
    xServerPoll_.setInterval(kXServerPollMs);
    connect(&xServerPoll_, &QTimer::timeout, this, &ScreenVisibility::xServerSaysUnseen);
}

ScreenVisibility& ScreenVisibility::shared()
{
    return PerApplication::object<ScreenVisibility>(
        [] { return new ScreenVisibility(SessionBus::connection(), QDBusConnection::systemBus()); });
}

bool ScreenVisibility::isScreenUnseen()
{
    refresh();
    const bool xServerUnseen = xServerSaysUnseen();
    // The missing answers take opposite defaults because active_ has the opposite sense. Before
    // settling, the gaps read as true, true and, for active_, false, each of which means unseen;
    // afterwards they read as false, false and true.
    const bool unknownIsUnseen = !settled_;
    return xServerUnseen || screenSaverActive_.value_or(unknownIsUnseen) || lockedHint_.value_or(unknownIsUnseen)
        || !active_.value_or(!unknownIsUnseen);
}

bool ScreenVisibility::xServerSaysUnseen()
{
    // Both are read each time: each read sends the next question.
    const std::optional<bool> asleep = displayAsleep_();
    const std::optional<bool> blanked = xScreenSaver_.isActive();
    if (!xServerAnswered_) {
        // Tests whether both optionals hold a value, not what they say: two answers of false still
        // count as answered.
        xServerAnswered_ = asleep && blanked;
        if (xServerAnswered_) {
            xServerPoll_.stop();
            // Later: the signal makes readers read again, and this may be one of their reads.
            QMetaObject::invokeMethod(this, &ScreenVisibility::settle, Qt::QueuedConnection);
        } else {
            // Each timeout calls this method again, so the first answers come in even if nobody
            // reads in the meantime.
            xServerPoll_.start();
        }
    }
    return asleep.value_or(true) || blanked.value_or(true);
}

void ScreenVisibility::onChange(QObject* context, std::function<void()> recheck)
{
    connect(this, &ScreenVisibility::changed, context, std::move(recheck));
}

void ScreenVisibility::settle()
{
    // Bus replies and the X server lead here in either order; only the first call that finds both
    // answered gets through.
    if (settled_ || !busesAnswered_ || !xServerAnswered_)
        return;
    settled_ = true;
    emit changed();
}

void ScreenVisibility::ask(const QDBusConnection& bus, const QDBusMessage& message, std::optional<bool>* into)
{
    if (!bus.isConnected())
        return;
    // Counts the questions still out; refresh() starts no new round until this is back at 0. A bus
    // that is not connected adds nothing, and its answers stay empty.
    ++pending_;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kTimeoutMs), this);
    // The callback writes through `into`, which points to a member of this object; the watcher is
    // a child of the same object, so the target is still there when it runs.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, into](QDBusPendingCallWatcher* call) {
        --pending_;
        const std::optional<bool> before = *into;
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            QVariant value = reply.arguments().first();
            // logind's property read wraps the value in a variant, while GetActive gives a bare
            // Boolean.
            if (value.canConvert<QDBusVariant>())
                value = value.value<QDBusVariant>().variant();
            *into = value.toBool();
        } else {
            // Gone or silent: no longer counts against the screen being seen.
            into->reset();
        }
        call->deleteLater();
        // Failed calls count down as well, so an absent service cannot keep the object from
        // settling.
        if (pending_ == 0)
            busesAnswered_ = true;
        if (!settled_)
            settle();
        else if (*into != before)
            emit changed();
    });
}

void ScreenVisibility::refresh()
{
    // Reads that come faster than the replies share the round under way instead of piling up
    // calls.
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
    // Neither bus there to ask: nothing more will be known from them.
    if (pending_ == 0) {
        busesAnswered_ = true;
        settle();
    }
}

} // namespace kivano
