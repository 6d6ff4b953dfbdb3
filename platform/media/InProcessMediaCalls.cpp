/*
 * Builds the media function table once, on first use, and hands that same table to each instance's
 * base class.
 */
#include "platform/media/InProcessMediaCalls.h"

#include "platform/media/MediaFunctionTable.h"

namespace kivano {

namespace {

const MediaFunctions& inProcessFunctions()
{
    static const MediaFunctions functions = mediaFunctionTable();
    return functions;
}

} // namespace

InProcessMediaCalls::InProcessMediaCalls()
    : FunctionTableMediaCalls(inProcessFunctions())
{
}

} // namespace kivano
