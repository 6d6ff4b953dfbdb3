/*
 * Builds a folder tree inside a temporary directory, then points the environment variables at it.
 * The folders come first, so code that reads the variables finds them in place. On destruction the
 * members go in reverse order: the saved environment returns before the directory goes.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QStandardPaths>

namespace kivano::test {

TempHome::TempHome()
{
    const QString root = dir_.path();
    QDir(root).mkpath(".local/share");
    QDir(root).mkpath(".config");
    QDir(root).mkpath(".cache");
    QDir(root).mkpath("run");
    // The XDG rules want a runtime folder that its owner alone can enter.
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/.cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    // In test mode Qt would ignore these variables and use its own test paths.
    QStandardPaths::setTestModeEnabled(false);
}

TempHome::~TempHome() = default;

QString TempHome::dataHome() const { return dir_.path() + "/.local/share"; }
QString TempHome::configHome() const { return dir_.path() + "/.config"; }
QString TempHome::runtimeDir() const { return dir_.path() + "/run"; }

QString outputFolder(const QString& testName)
{
    QString base = qEnvironmentVariable("KIVANO_TEST_OUTPUT");
    if (base.isEmpty())
        base = QStringLiteral(KIVANO_TEST_BINARY_DIR "/test-output");
    const QString folder = base + "/" + testName;
    QDir().mkpath(folder);
    return folder;
}

} // namespace kivano::test
