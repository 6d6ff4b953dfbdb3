#pragma once

#include "support/SavedEnvironment.h"

#include <QStringList>
#include <QTemporaryDir>

namespace kivano::test {

// The desktop a display test runs on, whatever the machine has installed or its user set up:
// a home and XDG data, configuration and cache folders of its own; the system's shared data
// without its applications, so no installed program is the default for a file or a folder; no
// configuration from the system's folders and no mail capabilities, so no MIME defaults
// either; and no desktop environment named, so the desktop's opener goes by these defaults
// alone and falls back to the browser a test names. The previous environment comes back when it
// goes out of scope.
class PrivateDesktop {
public:
    PrivateDesktop();

private:
    static QString folderTemplate();
    QString sharedDataWithoutApplications(const QStringList& systemFolders) const;

    QTemporaryDir dir_{folderTemplate()};
    SavedEnvironment saved_{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS",
                            "XDG_CONFIG_DIRS", "MAILCAPS", "BROWSER",
                            // What names a desktop environment to the desktop's opener.
                            "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                            "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"};
};

} // namespace kivano::test
