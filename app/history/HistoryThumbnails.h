#pragma once

#include "core/store/CaptureItem.h"
#include "core/history/ThumbnailQueue.h"
#include "core/history/ThumbnailRequests.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

namespace kivano {

class CaptureStore;

// The pictures of the history grid's cells: decoded at the size a cell draws on four worker
// threads, best request first, one decode per picture however many ask, and kept in memory up to
// 100 MiB of pixels. Nothing is written to disk. GUI thread only, except the decoder.
class HistoryThumbnails : public QObject {
    Q_OBJECT
public:
    using Priority = ThumbnailRequests::Priority;
    using Completion = ThumbnailRequests::Completion;

    static constexpr int kWorkers = 4;
    static constexpr qsizetype kCacheBytes = 104857600;

    struct Environment {
        CaptureStore* store = nullptr;
        // The largest scale among the screens (2 without a screen).
        std::function<double()> scale;
        // Runs on a worker: the picture at `path`, its longest side at most `maxPixelSize`, or a
        // null image when it cannot be read.
        std::function<QImage(const QString& path, int maxPixelSize)> decode;
    };

    explicit HistoryThumbnails(Environment environment, QObject* parent = nullptr);
    ~HistoryThumbnails() override;
    static HistoryThumbnails& shared();
    static QImage decodeFile(const QString& path, int maxPixelSize);

    // A picture at hand without decoding: this cache, the store's, or a text or link drawn now.
    std::optional<QImage> cached(const CaptureItem& item);
    // Decodes the capture's picture unless that is under way; `completion` gets it (a null image
    // when it cannot be made) on the GUI thread.
    void load(const CaptureItem& item, Priority priority, Completion completion);
    void prefetch(const QList<CaptureItem>& items);
    void cancelPrefetch(const QList<CaptureItem>& items);
    void deprioritize(const CaptureItem& item);
    // Drops the waiting decodes and waits for the running ones; at quit.
    void shutDown();

    QString key(const CaptureItem& item) const;
    bool isCached(const QString& key) const { return cache_.contains(key); }

private:
    QString sourcePath(const CaptureItem& item) const;
    void finish(const QString& key, const QImage& image);
    void startWorker();

    Environment env_;
    QCache<QString, QImage> cache_{kCacheBytes};
    ThumbnailQueue queue_;
    ThumbnailRequests requests_{queue_};
    QThreadPool pool_;
};

} // namespace kivano
