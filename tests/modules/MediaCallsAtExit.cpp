// kivano-media-calls-at-exit: a worker that is never joined calls the program's media calls once
// the process has begun its exit, as a GIF conversion the quit stopped waiting for may. It prints
// what they answered, then "answered".
#include "platform/module/MediaCalls.h"
#include "platform/module/MediaModule.h"

#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <thread>

namespace {

// Never destroyed, as the worker is never joined.
struct Handover {
    std::binary_semaphore exiting{0};
    std::binary_semaphore answered{0};
};
Handover* const handover = new Handover;

// Registered before the media calls are made, so the exit runs it after everything their making
// left for it to run.
void letTheWorkerCall()
{
    handover->exiting.release();
    handover->answered.acquire();
}

} // namespace

int main()
{
    std::atexit(&letTheWorkerCall);
    kivano::MediaCalls& media = kivano::MediaModule::calls();
    std::printf("reads movies: %d\n", int(media.readsMovies()));
    std::thread([&media] {
        handover->exiting.acquire();
        QString error;
        const bool copied = media.faststart(QStringLiteral("/nonexistent/movie.mp4"),
                                            QStringLiteral("/nonexistent/copy.mp4"), &error, std::nullopt);
        std::printf("at exit, reads movies: %d, copied: %d\n", int(media.readsMovies()), int(copied));
        std::puts("answered");
        std::fflush(stdout);
        handover->answered.release();
    }).detach();
    return 0;
}
