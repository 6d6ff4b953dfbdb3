// A media module of another build: the entry function and a table of this program's size, under
// the build text it is compiled with.
#include "platform/module/MediaFunctions.h"

extern "C" __attribute__((visibility("default"))) const kivano::MediaFunctions* kivano_media_functions()
{
    static const kivano::MediaFunctions functions{KIVANO_OTHER_BUILD, sizeof(kivano::MediaFunctions)};
    return &functions;
}
