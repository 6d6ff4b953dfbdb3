/*
 * Merges requests for the same picture into one queued decode and remembers who waits for it. A
 * new key gets an entry here and a job in the queue; later requests join the entry. An entry
 * outlives its job's stay in the queue, and ends with finish() or with a cancelled prefetch.
 */
#include "core/history/ThumbnailRequests.h"

namespace kivano {

bool ThumbnailRequests::load(const ThumbnailQueue::Job& job, Priority priority, Completion completion)
{
    if (auto found = pending_.find(job.key); found != pending_.end()) {
        if (completion)
            found->completions.append(std::move(completion));
        // Priority is only ever raised here, so a prefetch cannot slow a decode that a visible
        // cell wants.
        if (found->priority < priority) {
            found->priority = priority;
            queue_.setPriority(job.key, priority);
        }
        return false;
    }
    Entry entry{priority, {}};
    if (completion)
        entry.completions.append(std::move(completion));
    pending_.insert(job.key, std::move(entry));
    queue_.push(job, priority);
    return true;
}

void ThumbnailRequests::cancelPrefetch(const QString& key)
{
    auto found = pending_.find(key);
    // A request without a completion is a prefetch; one waiting caller is enough to keep the
    // decode.
    if (found == pending_.end() || !found->completions.isEmpty())
        return;
    // When the queue no longer holds the job a worker has taken it, and the entry stays for
    // finish() and for callers who join meanwhile.
    if (queue_.remove(key))
        pending_.erase(found);
}

void ThumbnailRequests::deprioritize(const QString& key)
{
    auto found = pending_.find(key);
    if (found == pending_.end())
        return;
    found->priority = low;
    queue_.setPriority(key, low);
}

std::optional<QList<ThumbnailRequests::Completion>> ThumbnailRequests::finish(const QString& key)
{
    auto found = pending_.find(key);
    if (found == pending_.end())
        return std::nullopt;
    // The callers are handed back, not called. The entry is already gone when they run, so a
    // load() for the same key from inside one starts a new decode.
    QList<Completion> completions = std::move(found->completions);
    pending_.erase(found);
    return completions;
}

std::optional<ThumbnailRequests::Priority> ThumbnailRequests::priority(const QString& key) const
{
    const auto found = pending_.constFind(key);
    if (found == pending_.constEnd())
        return std::nullopt;
    return found->priority;
}

} // namespace kivano
