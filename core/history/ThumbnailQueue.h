#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>
#include <set>
#include <tuple>

namespace kivano {

// Decodes waiting for a worker, best first: the higher priority, then the smaller source (so a
// screen of cells fills up fast while a large picture decodes), then the earlier request. A
// thread pool runs work in the order it was given and cannot reorder it, so the workers take
// their next job from here instead. Any thread.
class ThumbnailQueue {
public:
    struct Job {
        QString key;
        QString path;
        int maxPixelSize = 0;
        qint64 sourcePixels = 0;
        friend bool operator==(const Job&, const Job&) = default;
    };

    void push(const Job& job, int priority);
    // False when the job is not waiting any more (taken by a worker, or never queued).
    bool setPriority(const QString& key, int priority);
    // Takes a job out before a worker started it; false once it has been taken.
    bool remove(const QString& key);
    // The best waiting job, now counted as started; none when nothing waits.
    std::optional<Job> take();
    qsizetype size() const;
    void clear();

private:
    // Priority negated, so that the set's first element is the best.
    using Place = std::tuple<int, qint64, quint64, QString>;
    struct Waiting {
        Job job;
        Place place;
    };

    mutable QMutex mutex_;
    std::set<Place> order_;
    QHash<QString, Waiting> waiting_;
    quint64 sequence_ = 0;
};

} // namespace kivano
