#include "platform/module/MediaModule.h"

#include "platform/log/Log.h"
#include "platform/module/MediaFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>

namespace kivano::MediaModule {

namespace {

const MediaFunctions* loadBesideProgram()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QStringList errors;
    for (const QString& path : candidates(QFileInfo(program).path())) {
        if (!QFileInfo::exists(path))
            continue;
        QString error;
        if (const MediaFunctions* loaded = load(path, &error))
            return loaded;
        errors.append(error);
    }
    if (errors.isEmpty())
        errors.append(QStringLiteral("%1 not found beside %2").arg(fileName, program));
    qCCritical(Log::app).noquote() << QStringLiteral("media module could not be loaded: %1").arg(errors.join("; "));
    return nullptr;
}

} // namespace

QStringList candidates(const QString& programFolder)
{
    const QDir folder(programFolder);
    return {QDir::cleanPath(folder.filePath(fileName)), QDir::cleanPath(folder.filePath("../lib/kivano/" + fileName))};
}

const MediaFunctions* load(const QString& path, QString* error)
{
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    const auto entry = reinterpret_cast<const MediaFunctions* (*)()>(dlsym(module, "kivano_media_functions"));
    const MediaFunctions* functions = entry ? entry() : nullptr;
    if (!functions || functions->size != sizeof(MediaFunctions) || std::strcmp(functions->build, kMediaBuild) != 0) {
        *error = QStringLiteral("%1 is not a media module of this build").arg(path);
        return nullptr;
    }
    return functions;
}

const MediaFunctions* functions()
{
    static const MediaFunctions* const loaded = loadBesideProgram();
    return loaded;
}

} // namespace kivano::MediaModule
