// The media module's one exported function (every other symbol stays inside the module).
#include "platform/media/FFmpegLog.h"
#include "platform/media/MediaFunctionTable.h"

extern "C" __attribute__((visibility("default"))) const kivano::MediaFunctions* kivano_media_functions()
{
    static const kivano::MediaFunctions functions = [] {
        kivano::FFmpegLog::install();
        return kivano::mediaFunctionTable();
    }();
    return &functions;
}
