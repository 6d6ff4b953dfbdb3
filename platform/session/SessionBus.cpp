/*
 * Chooses the session bus by the environment: a named address gets its own connection, held
 * through PerApplication, and no address means Qt's shared one.
 */
#include "platform/session/SessionBus.h"

#include "platform/process/PerApplication.h"

namespace kivano::SessionBus {

namespace {

class ApplicationBus {
public:
    // name_ is declared before connection_, so it is already set when the connection is opened
    // under it. The destructor needs the same name to close it.
    explicit ApplicationBus(const QString& address)
        : name_(QStringLiteral("kivano session bus ") + address),
          connection_(QDBusConnection::connectToBus(address, name_))
    {
    }
    ~ApplicationBus() { QDBusConnection::disconnectFromBus(name_); }
    ApplicationBus(const ApplicationBus&) = delete;
    ApplicationBus& operator=(const ApplicationBus&) = delete;

    const QDBusConnection& connection() const { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
};

} // namespace

QDBusConnection connection()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return PerApplication::object<ApplicationBus>([&address] { return new ApplicationBus(address); }).connection();
}

} // namespace kivano::SessionBus
