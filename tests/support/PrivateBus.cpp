/*
 * Runs a separate D-Bus daemon and puts a small settings service on a connection to it. PrivateBus
 * reads the daemon's address from its output and uses it for every connect; SettingsPortal
 * registers itself on the connection it is given and answers from one stored flag.
 */
#include "support/PrivateBus.h"

#include "support/XSession.h"

#include <QDBusMessage>

namespace kivano::test {

PrivateBus::PrivateBus()
{
    requireTool(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the process that QProcess started, so terminate reaches
    // it. The address comes on standard output, which is read below.
    daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (daemon_.waitForReadyRead(10000))
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    // Qt keeps named connections in a global table until they are dropped by name, so they are
    // closed before their daemon ends.
    for (const QString& name : names_)
        QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    daemon_.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    names_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

SettingsPortal::SettingsPortal(QDBusConnection bus, bool animations) : bus_(bus), animations_(animations)
{
    // Qt 6.4 relays a signal that carries a variant only once the type is known by its name.
    qRegisterMetaType<QDBusVariant>("QDBusVariant");
    bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    // The name is claimed after the object is in place, so a client that sees the name finds the
    // object too.
    bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void SettingsPortal::setAnimations(bool on)
{
    // Stored before the signal goes out, so a client that calls Read in response gets the new
    // value.
    animations_ = on;
    emit SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                        QDBusVariant(on));
}

QDBusVariant SettingsPortal::Read(const QString& group, const QString& key)
{
    if (group == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations_)));
    // Any other setting gets an empty string, not a D-Bus error.
    return QDBusVariant(QString());
}

} // namespace kivano::test
