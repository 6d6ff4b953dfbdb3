#include "platform/module/ModuleFiles.h"

#include "platform/log/Log.h"
#include "platform/module/ModuleImage.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace kivano::ModuleFiles {

QString programFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

QStringList candidates(const QString& programFolder, const QString& fileName)
{
    const QDir folder(programFolder);
    return {QDir::cleanPath(folder.filePath(fileName)), QDir::cleanPath(folder.filePath("../lib/kivano/" + fileName))};
}

void* symbolIn(const QString& path, const char* symbol, QString* error)
{
    if (const std::optional<QString> damage = ModuleImage::damage(path)) {
        *error = *damage;
        return nullptr;
    }
    // Bound on first call, as the program's own calls are: a module is linked with every symbol
    // it needs, and binding them all up front costs the launch thousands of look-ups.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!module) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    return dlsym(module, symbol);
}

void logNotLoaded(const QString& what, const QString& fileName, const QString& programFolder, QStringList errors)
{
    if (errors.isEmpty())
        errors.append(QStringLiteral("%1 not found beside the program in %2").arg(fileName, programFolder));
    qCCritical(Log::app).noquote() << QStringLiteral("%1 could not be loaded: %2").arg(what, errors.join("; "));
}

} // namespace kivano::ModuleFiles
