/*
 * Keeps one process-wide pointer to the media calls, which use() must set before calls() hands it
 * out.
 */
#include "platform/module/ProgramMedia.h"

#include <QtGlobal>

namespace kivano::ProgramMedia {

namespace {

MediaCalls* named = nullptr;

} // namespace

void use(MediaCalls& calls)
{
    named = &calls;
}

MediaCalls& calls()
{
    Q_ASSERT_X(named, "ProgramMedia::calls", "the process's entry names its media calls first");
    return *named;
}

} // namespace kivano::ProgramMedia
