#pragma once

#include "core/shell/KeyCombo.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

namespace kivano {

// What the application shell asks of the desktop session: the one running copy, the other
// applications and the desktop's screenshot shortcuts.
struct DesktopHooks {
    // Ends the process when another copy runs, handing it `request` (the items this launch was
    // given) when it listens.
    std::function<void(const QList<QUrl>& request)> claimSingleInstance;
    // A test's program keeps what second launches hand over until its quit takes it in.
    bool holdsHandedOverItems = false;
    std::function<void()> startTrackingOtherApps;
    std::function<void()> yieldIfActiveWithoutWindows;
    // The desktop's screenshot shortcuts that clash with the registered keys are switched off;
    // those no longer clashing come back. An empty list gives every one back.
    std::function<void(const QList<KeyCombo>&)> claimSystemShortcuts;
    std::function<void()> claimAllSystemShortcuts;
    // Calls back whenever another application becomes active; `context` ends the observation.
    std::function<void(QObject* context, std::function<void()>)> observeActivations;
};

} // namespace kivano
