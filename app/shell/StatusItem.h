#pragma once

#include "app/shell/StatusIcon.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace kivano {

// The program's permanent face: a tray icon (StatusNotifierItem where the session has a
// watcher, XEmbed where a tray owns the selection) carrying the status menu. Without any tray
// the program runs on without it.
class StatusItem : public QObject {
    Q_OBJECT
public:
    // The menu is rebuilt by `rebuild` each time it opens.
    StatusItem(QMenu& menu, std::function<void(QMenu&)> rebuild, QObject* parent = nullptr);

    void setState(StatusIcon::State state);
    StatusIcon::State state() const { return state_; }
    QSystemTrayIcon& trayIcon() { return tray_; }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QMenu& menu_;
    std::function<void(QMenu&)> rebuild_;
    QSystemTrayIcon tray_;
    StatusIcon::State state_ = StatusIcon::State::idle;
};

} // namespace kivano
