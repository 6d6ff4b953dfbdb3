#pragma once

#include <QString>
#include <optional>

namespace kivano {

// What the update controller has to say: a newer version to install, or one downloaded and
// ready to install with a relaunch.
struct UpdateNotice {
    enum class Kind { available, readyToInstall };
    Kind kind = Kind::available;
    QString version;

    // The status menu's title for the notice.
    QString menuTitle() const;

    // The notice once `version` is found: a download of that very version (compared as exact text)
    // stays ready to install, anything else becomes an available update.
    static UpdateNotice shown(const QString& version, const std::optional<UpdateNotice>& current);
    // What outlives the end of an update session: only an update ready to install.
    static std::optional<UpdateNotice> afterSessionEnds(const std::optional<UpdateNotice>& current);

    friend bool operator==(const UpdateNotice&, const UpdateNotice&) = default;
};

} // namespace kivano
