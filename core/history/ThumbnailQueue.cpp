/*
 * Holds waiting decodes in two structures that must change together under the mutex: an ordered
 * set that says which job is next, and a hash that finds a job by key. Each hash entry keeps a
 * copy of its place in the set, which is how a job is erased or moved there.
 */
#include "core/history/ThumbnailQueue.h"

namespace kivano {

void ThumbnailQueue::push(const Job& job, int priority)
{
    QMutexLocker lock(&mutex_);
    // A second push under the same key replaces the first. Its old place must go, or take() would
    // later meet a key that the hash no longer holds.
    if (auto found = waiting_.find(job.key); found != waiting_.end())
        order_.erase(found->place);
    const Place place{-priority, job.sourcePixels, sequence_++, job.key};
    order_.insert(place);
    waiting_.insert(job.key, {job, place});
}

bool ThumbnailQueue::setPriority(const QString& key, int priority)
{
    QMutexLocker lock(&mutex_);
    auto found = waiting_.find(key);
    if (found == waiting_.end())
        return false;
    order_.erase(found->place);
    // Set elements cannot be changed in place, so the place is erased, edited and inserted again.
    // The sequence number stays, so the job keeps its age among equals.
    std::get<0>(found->place) = -priority;
    order_.insert(found->place);
    return true;
}

bool ThumbnailQueue::remove(const QString& key)
{
    QMutexLocker lock(&mutex_);
    auto found = waiting_.find(key);
    if (found == waiting_.end())
        return false;
    order_.erase(found->place);
    waiting_.erase(found);
    return true;
}

std::optional<ThumbnailQueue::Job> ThumbnailQueue::take()
{
    QMutexLocker lock(&mutex_);
    if (order_.empty())
        return std::nullopt;
    const QString key = std::get<3>(*order_.begin());
    order_.erase(order_.begin());
    return waiting_.take(key).job;
}

qsizetype ThumbnailQueue::size() const
{
    QMutexLocker lock(&mutex_);
    return waiting_.size();
}

void ThumbnailQueue::clear()
{
    QMutexLocker lock(&mutex_);
    order_.clear();
    waiting_.clear();
}

} // namespace kivano
