// A program module of another build: the entry function, under the build text it is compiled with.
#include "platform/module/ProgramModule.h"

#include <cstdio>

namespace {

int otherMain(int, char**)
{
    std::puts("the program of another build ran");
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const kivano::ProgramEntry* kivano_program_entry()
{
    static const kivano::ProgramEntry entry{KIVANO_OTHER_BUILD, &otherMain};
    return &entry;
}
