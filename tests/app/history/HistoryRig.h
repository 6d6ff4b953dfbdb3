#pragma once

#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryGridController.h"
#include "app/history/HistoryThumbnails.h"
#include "app/stack/ItemActions.h"
#include "app/store/StoreFixture.h"
#include "support/XSession.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutex>
#include <QVBoxLayout>
#include <QWaitCondition>
#include <QWidget>
#include <memory>

namespace kivano::test {

// A decoder that holds every decode until the test lets it go, noting what was asked and how
// many ran at once.
class DecodeGate {
public:
    QImage decode(const QString& path, int maxPixelSize)
    {
        QMutexLocker lock(&mutex_);
        started_.append(path);
        sizes_.append(maxPixelSize);
        ++running_;
        mostAtOnce_ = std::max(mostAtOnce_, running_);
        while (allowed_ == 0 && !let_.contains(path))
            changed_.wait(&mutex_);
        if (!let_.removeOne(path))
            --allowed_;
        --running_;
        if (unreadable_.contains(path))
            return {};
        return QImage(8, 4, QImage::Format_ARGB32);
    }
    void allow(int count)
    {
        QMutexLocker lock(&mutex_);
        allowed_ += count;
        changed_.wakeAll();
    }
    // Lets one decode of `path` through.
    void let(const QString& path)
    {
        QMutexLocker lock(&mutex_);
        let_.append(path);
        changed_.wakeAll();
    }
    void makeUnreadable(const QString& path)
    {
        QMutexLocker lock(&mutex_);
        unreadable_.append(path);
    }
    QStringList started() const
    {
        QMutexLocker lock(&mutex_);
        return started_;
    }
    QList<int> sizes() const
    {
        QMutexLocker lock(&mutex_);
        return sizes_;
    }
    int mostAtOnce() const
    {
        QMutexLocker lock(&mutex_);
        return mostAtOnce_;
    }
    // Lets every decode through from now on.
    void open() { allow(1 << 20); }

private:
    mutable QMutex mutex_;
    QWaitCondition changed_;
    QStringList started_;
    QList<int> sizes_;
    QStringList unreadable_;
    QStringList let_;
    int allowed_ = 0;
    int running_ = 0;
    int mostAtOnce_ = 0;
};

// A private store with its own thumbnails (decoded through a gate that holds every decode until
// the test lets it go), item actions, and on request a history grid in a shown window whose drags
// are recorded instead of run.
class HistoryFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ItemActions::Environment actionsEnvironment;
        actionsEnvironment.store = store.get();
        actionsEnvironment.closeAfterUse = [] { return false; };
        actionsEnvironment.exportFolder = [this] { return exportFolder; };
        actionsEnvironment.modifiers = [] { return Qt::NoModifier; };
        actionsEnvironment.toast = [this](const QString& text, const QString&, double) { toasts << text; };
        actionsEnvironment.chooseSaveLocation = [](const QString&, const QString&) { return QString(); };
        actionsEnvironment.clipboard = QGuiApplication::clipboard();
        actionsEnvironment.pin = [this](const QUuid& id) { pinned << id; };
        actions = std::make_unique<ItemActions>(std::move(actionsEnvironment));
        thumbnails = std::make_unique<HistoryThumbnails>(HistoryThumbnails::Environment{
            store.get(), [this] { return scale; },
            [this](const QString& path, int size) { return gate.decode(path, size); }});
    }

    void TearDown() override
    {
        gate.open();
        window.reset();
        thumbnails.reset();
        StoreFixture::TearDown();
    }

    // The grid in a window of the history's size, shown, with every decode let through.
    HistoryGridController& makeGrid()
    {
        gate.open();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new HistoryGridController({store.get(), actions.get(), thumbnails.get(), quickLook,
                                          [this] { return exportFolder; },
                                          [this](QMimeData* data, QWidget*) { drags.emplace_back(data); }},
                                         window.get());
        layout->addWidget(grid->view());
        window->resize(880, 600);
        window->show();
        EXPECT_TRUE(waitUntil([this] { return grid->view()->viewport()->width() > 0; }));
        return *grid;
    }

    // Newest first, as the history shows them.
    QList<CaptureItem> newestFirst() const
    {
        QList<CaptureItem> items = store->items();
        std::reverse(items.begin(), items.end());
        return items;
    }

    QList<CaptureItem> addShots(int count)
    {
        QList<CaptureItem> added;
        for (int i = 0; i < count; ++i)
            added.append(addShot(QStringLiteral("shot %1.png").arg(i)));
        return added;
    }

    QString exportFolder = home.path() + QStringLiteral("/Export");
    QStringList toasts;
    QList<QUuid> pinned;
    double scale = 2;
    DecodeGate gate;
    std::unique_ptr<ItemActions> actions;
    std::unique_ptr<HistoryThumbnails> thumbnails;
    std::unique_ptr<QWidget> window;
    HistoryGridController* grid = nullptr;
    QuickLookController* quickLook = nullptr; // none unless a test sets one before makeGrid()
    std::vector<std::unique_ptr<QMimeData>> drags;
};

} // namespace kivano::test
