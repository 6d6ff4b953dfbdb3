#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace kivano {

// Whether the desktop asks programs to keep still: its interface setting "enable-animations"
// switched off, read through the settings portal without waiting and followed as it changes.
// Unknown (no portal, no answer yet) means motion is welcome.
class ReducedMotion : public QObject {
    Q_OBJECT
public:
    explicit ReducedMotion(const QDBusConnection& bus);

    // Over the user's session bus.
    static ReducedMotion& shared();

    bool isOn() const { return on_; }

signals:
    void changed(bool on);

public slots:
    // The portal's signal that a setting changed: group, key and value.
    void settingChanged(const QDBusMessage& signal);

private:
    void take(const QVariant& animationsEnabled);

    bool on_ = false;
};

} // namespace kivano
