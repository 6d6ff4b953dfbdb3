#pragma once

#include "support/SavedEnvironment.h"

#include <QString>
#include <QTemporaryDir>

namespace kivano::test {

// Gives the running test its own HOME and XDG folders, so the real path rules run
// against a private tree. The previous environment comes back when it goes out of scope.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString dataHome() const;
    QString configHome() const;
    QString runtimeDir() const;

private:
    QTemporaryDir dir_;
    SavedEnvironment saved_{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
};

// Folder where a test may leave files worth looking at (screenshots), made on demand.
QString outputFolder(const QString& testName);

} // namespace kivano::test
