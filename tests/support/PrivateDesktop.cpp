#include "support/PrivateDesktop.h"

#include <QDir>
#include <QFile>

namespace kivano::test {

PrivateDesktop::PrivateDesktop()
{
    const QString root = dir_.path();
    for (const char* folder : {"home/.local/share", "home/.config", "home/.cache", "config"})
        QDir(root).mkpath(folder);
    QFile(root + "/mailcap").open(QIODevice::WriteOnly);
    QString systemData = qEnvironmentVariable("XDG_DATA_DIRS");
    if (systemData.isEmpty())
        systemData = QStringLiteral("/usr/local/share:/usr/share");
    const QString data = sharedDataWithoutApplications(systemData.split(':', Qt::SkipEmptyParts));
    saved_.unsetAll();
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/home/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/home/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/home/.cache").toUtf8());
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + "/config").toUtf8());
    // The viewers the system's mail capabilities name are installed programs too.
    qputenv("MAILCAPS", (root + "/mailcap").toUtf8());
}

// Under the user's own cache, not the temporary folder: the program counts a copy of itself in
// a temporary folder as one not yet installed, and the install tests make theirs in this home.
QString PrivateDesktop::folderTemplate()
{
    const QString cache = QDir::homePath() + QStringLiteral("/.cache");
    QDir().mkpath(cache);
    return cache + QStringLiteral("/kivano-test-desktop-XXXXXX");
}

// For each system folder, in its order, one of this desktop's own holding links to all it
// holds but the desktop entries of the programs installed.
QString PrivateDesktop::sharedDataWithoutApplications(const QStringList& systemFolders) const
{
    QStringList folders;
    for (const QString& system : systemFolders) {
        const QString own = dir_.path() + "/share/" + QString::number(folders.size());
        QDir().mkpath(own);
        const QDir source(system);
        for (const QString& entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            if (entry != QLatin1String("applications"))
                QFile::link(source.filePath(entry), own + "/" + entry);
        }
        folders << own;
    }
    return folders.join(':');
}

} // namespace kivano::test
