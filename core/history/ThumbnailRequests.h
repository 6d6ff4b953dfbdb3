#pragma once

#include "core/history/ThumbnailQueue.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kivano {

// The decodes in flight, by key, with the callers waiting for each. However many cells and
// prefetches ask for one picture, one decode runs; every waiting caller gets its result, in the
// order they asked. GUI thread only; the queue it fills is shared with the workers.
class ThumbnailRequests {
public:
    // A cell on screen, a cell about to scroll in, a cell that was reused for another capture.
    enum Priority { low = -4, normal = 0, high = 4 };
    using Completion = std::function<void(const QImage&)>;

    explicit ThumbnailRequests(ThumbnailQueue& queue) : queue_(queue) {}

    // Joins the decode under job.key, raising its priority when this request is more urgent, or
    // queues a new one. True when a new decode was queued (a worker must be started for it).
    bool load(const ThumbnailQueue::Job& job, Priority priority, Completion completion);
    // Drops a decode only prefetches asked for, while no worker has started it.
    void cancelPrefetch(const QString& key);
    // A reused cell no longer needs its picture soon.
    void deprioritize(const QString& key);
    // The decode under `key` is done: its waiting callers, in order, and the entry is gone. None
    // when no entry is left (it was cancelled meanwhile): the result is dropped.
    std::optional<QList<Completion>> finish(const QString& key);

    bool isPending(const QString& key) const { return pending_.contains(key); }
    std::optional<Priority> priority(const QString& key) const;
    qsizetype size() const { return pending_.size(); }

private:
    struct Entry {
        Priority priority = normal;
        QList<Completion> completions;
    };

    ThumbnailQueue& queue_;
    QHash<QString, Entry> pending_;
};

} // namespace kivano
