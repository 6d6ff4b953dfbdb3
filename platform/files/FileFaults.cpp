/*
 * Holds one process-wide fault that file code asks about before its steps. Injected sets and
 * clears it; the query functions look at g_active first, without the lock, so a run without a
 * fault pays one atomic load. The byte and failure counters are shared by all files and threads,
 * and start at zero with each Injected.
 */
#include "platform/files/FileFaults.h"

#include <QMutex>
#include <atomic>
#include <optional>

namespace kivano::FileFaults {

namespace {

std::atomic<bool> g_active{false};
QMutex g_mutex;
std::optional<Fault> g_fault;
qint64 g_written = 0;
int g_failures = 0;

} // namespace

Injected::Injected(Fault fault)
{
    QMutexLocker lock(&g_mutex);
    g_fault = fault;
    g_written = 0;
    g_failures = 0;
    g_active = true;
}

// Clears whatever fault is set, so two Injected objects must not overlap: the end of either ends
// both.
Injected::~Injected()
{
    QMutexLocker lock(&g_mutex);
    g_fault.reset();
    g_active = false;
}

qint64 allowedWrite(qint64 want)
{
    if (!g_active)
        return want;
    QMutexLocker lock(&g_mutex);
    if (!g_fault || g_fault->step != Step::write)
        return want;
    const qint64 left = g_fault->afterBytes - g_written;
    // With afterBytes at 10, two requests for 8 get 8 and 2, and the third gets -1.
    if (left <= 0) {
        errno = g_fault->error;
        return -1;
    }
    const qint64 allowed = qMin(want, left);
    g_written += allowed;
    return allowed;
}

void unused(qint64 bytes)
{
    if (!g_active || bytes <= 0)
        return;
    QMutexLocker lock(&g_mutex);
    if (g_fault && g_fault->step == Step::write)
        g_written -= bytes;
}

bool fails(Step step)
{
    if (!g_active)
        return false;
    QMutexLocker lock(&g_mutex);
    if (!g_fault || g_fault->step != step || (g_fault->times > 0 && g_failures >= g_fault->times))
        return false;
    ++g_failures;
    errno = g_fault->error;
    return true;
}

std::optional<qint64> freeSpace()
{
    if (!g_active)
        return std::nullopt;
    QMutexLocker lock(&g_mutex);
    if (!g_fault || g_fault->step != Step::freeSpace)
        return std::nullopt;
    return g_fault->afterBytes;
}

} // namespace kivano::FileFaults
