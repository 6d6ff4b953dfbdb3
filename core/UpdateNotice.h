#pragma once

#include <QString>

namespace kivano {

// What the update controller has to say: a newer version to install, or one downloaded and
// ready to install with a relaunch.
struct UpdateNotice {
    enum class Kind { available, readyToInstall };
    Kind kind = Kind::available;
    QString version;

    // The status menu's title for the notice.
    QString menuTitle() const;
    friend bool operator==(const UpdateNotice&, const UpdateNotice&) = default;
};

} // namespace kivano
