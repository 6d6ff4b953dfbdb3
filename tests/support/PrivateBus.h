#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QStringList>

namespace kivano::test {

// A bus daemon of the test's own, ended by its pid with the test; each `connect` is a client of
// its own on it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QDBusConnection connect(const QString& name);

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// The desktop's settings portal, holding one value: the interface's "enable-animations". It
// answers `Read` the way the portal does, with the value wrapped twice.
class SettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    SettingsPortal(QDBusConnection bus, bool animations);
    // Changes the value and says so, as the portal does.
    void setAnimations(bool on);

public slots:
    QDBusVariant Read(const QString& group, const QString& key);

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection bus_;
    bool animations_;
};

} // namespace kivano::test
