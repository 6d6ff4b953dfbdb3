// A module whose loading never finishes, as on a disk that stopped answering: it says so, then
// waits for ever.
#include <cstdio>
#include <unistd.h>

__attribute__((constructor)) static void stall()
{
    std::fputs("module loading stalled\n", stderr);
    for (;;)
        pause();
}
