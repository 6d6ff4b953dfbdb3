/*
 * Keeps one thread pool for the process and gives its jobs a bounded wait at quit.
 */
#include "app/recording/GifJobs.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QEvent>

namespace kivano::GifJobs {

QThreadPool& pool()
{
    // Never deleted, because a QThreadPool's destructor waits for its jobs without a limit.
    static QThreadPool* jobs = new QThreadPool;
    return *jobs;
}

bool drain(std::chrono::milliseconds budget)
{
    const bool done = pool().waitForDone(int(budget.count()));
    if (!done)
        qCWarning(Log::capture()) << "quit: a GIF was still being made after" << budget.count() << "ms";
    // Results already queued are delivered even after a timeout.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    return done;
}

} // namespace kivano::GifJobs
