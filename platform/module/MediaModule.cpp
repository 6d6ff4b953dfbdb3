/*
 * Finds, loads and checks the media module: functions() has ModuleFiles try load() on each
 * existing candidate file until one is accepted.
 */
#include "platform/module/MediaModule.h"

#include "platform/module/MediaFunctions.h"
#include "platform/module/ModuleFiles.h"

#include <cstring>

namespace kivano::MediaModule {

QStringList candidates(const QString& programFolder)
{
    return ModuleFiles::candidates(programFolder, fileName);
}

const MediaFunctions* load(const QString& path, QString* error)
{
    const auto entry =
        reinterpret_cast<const MediaFunctions* (*)()>(ModuleFiles::symbolIn(path, "kivano_media_functions", error));
    // Must be empty on entry, or a good module is refused. A file lacking the symbol gives null
    // without an error and is reported below.
    if (!error->isEmpty())
        return nullptr;
    const MediaFunctions* functions = entry ? entry() : nullptr;
    if (!functions || functions->size != sizeof(MediaFunctions) || std::strcmp(functions->build, ModuleFiles::kBuild) != 0) {
        *error = QStringLiteral("%1 is not a media module of this build").arg(path);
        return nullptr;
    }
    return functions;
}

const MediaFunctions* functions()
{
    // Initialised once even with several threads calling; a null result is kept too, so a failed
    // load is not retried.
    static const MediaFunctions* const loaded =
        ModuleFiles::loadBesideProgram(QStringLiteral("media module"), fileName, &load);
    return loaded;
}

} // namespace kivano::MediaModule
