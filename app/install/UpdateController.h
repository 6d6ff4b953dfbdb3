#pragma once

#include "core/UpdateNotice.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

// The update controller as the status item and menu use it. A build gets one only when its
// bundle information names an update feed; builds from source carry none.
class UpdateController : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<UpdateController> make();

    virtual std::optional<UpdateNotice> notice() const = 0;
    // Installs the update that is ready, otherwise brings the program forward and checks.
    virtual void openNotice() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
    // Set while a downloaded update waits to install on quit: installs it and relaunches.
    virtual std::function<void()> installNow() const { return {}; }

signals:
    void noticeChanged();
};

} // namespace kivano
