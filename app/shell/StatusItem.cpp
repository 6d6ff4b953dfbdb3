#include "app/shell/StatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>

namespace kivano {

StatusItem::StatusItem(QMenu& menu, std::function<void(QMenu&)> rebuild, QObject* parent)
    : QObject(parent), menu_(menu), rebuild_(std::move(rebuild))
{
    connect(&menu_, &QMenu::aboutToShow, this, [this] { rebuild_(menu_); });
    tray_.setContextMenu(&menu_);
    connect(&tray_, &QSystemTrayIcon::activated, this, &StatusItem::activated);
    setState(StatusIcon::State::idle);
    tray_.show();
}

void StatusItem::setState(StatusIcon::State state)
{
    state_ = state;
    tray_.setIcon(StatusIcon::icon(state, QGuiApplication::palette().color(QPalette::WindowText)));
    tray_.setToolTip(StatusIcon::toolTip(state));
}

void StatusItem::activated(QSystemTrayIcon::ActivationReason reason)
{
    // A left click opens the menu too, as the status item of the menu bar does.
    if (reason == QSystemTrayIcon::Trigger)
        menu_.popup(QCursor::pos());
}

} // namespace kivano
