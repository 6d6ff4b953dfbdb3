#include "support/TempHome.h"

#include <QDir>
#include <QStandardPaths>

namespace kivano::test {

namespace {
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "XDG_RUNTIME_DIR"};
}

TempHome::TempHome()
{
    for (const char* name : kVariables)
        saved_.append({name, qgetenv(name)});
    const QString root = dir_.path();
    QDir(root).mkpath(".local/share");
    QDir(root).mkpath(".config");
    QDir(root).mkpath(".cache");
    QDir(root).mkpath("run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/.cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : saved_) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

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
