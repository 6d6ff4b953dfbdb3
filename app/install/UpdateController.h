#pragma once

#include "core/install/UpdateNotice.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

class Updater;

// The update controller as the status item, the menu, the relaunch and the settings use it. A
// build gets one only when its app folder's information names a valid update feed; builds from
// source carry none.
class UpdateController : public QObject {
    Q_OBJECT
public:
    // The running program's controller, started; none without a feed.
    static std::shared_ptr<UpdateController> make();

    virtual std::optional<UpdateNotice> notice() const = 0;
    // Installs the update that is ready, otherwise brings the program forward and checks.
    virtual void openNotice() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
    // Set while a downloaded update waits to install on quit: installs it and relaunches.
    virtual std::function<void()> installNow() const { return {}; }
    // The updater behind the controller: its switches, whether a check can start, its feed.
    virtual Updater* standard() const { return nullptr; }

signals:
    void noticeChanged();
    // The updater's switches, or whether a check can start, changed.
    void updaterChanged();
};

} // namespace kivano
