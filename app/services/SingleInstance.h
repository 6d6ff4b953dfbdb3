#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QMessageBox;

namespace kivano {

// One running copy per release channel: copies of a channel share the store folder, so the
// second would overwrite the first one's index. The lock is on the store folder itself.
namespace SingleInstance {

// Returns only when this copy holds the lock of the channel's store folder, which it keeps until
// it exits. When another copy holds it (one started in the same instant), hands it `request` (the
// items this copy was given; none asks it to reopen) and exits with status 0 when it took them,
// 1 when it refused; when it does not listen, tells the user and exits with status 0. When the
// folder cannot be created, opened or locked, shows an error and exits with status 1. Called at
// launch before anything touches the store.
void claim(const std::optional<QString>& bundleIdentifier, const QList<QUrl>& request);

// The alert of a second copy; `runningCopy` is the running copy's executable, when known.
std::unique_ptr<QMessageBox> alreadyRunningAlert(const QString& productName, const QString& runningCopy);
std::unique_ptr<QMessageBox> unavailableAlert(const QString& productName);

} // namespace SingleInstance

} // namespace kivano
