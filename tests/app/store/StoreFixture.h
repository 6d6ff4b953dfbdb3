#pragma once

#include "app/store/CaptureStore.h"
#include "Pasting.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/workspace/Trash.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>

namespace kivano::test {

// Remembers what was put in the Trash; removes nothing unless told to take the files away.
class RecordingTrash final : public Trash {
public:
    using Trash::moveToTrash;
    bool moveToTrash(const QString& path, const QString&) override
    {
        if (!QFileInfo::exists(path))
            return false;
        trashed.append(QFileInfo(path).fileName());
        return !takesFilesAway || QFile::remove(path);
    }
    QStringList trashed;
    bool takesFilesAway = false;
};

// A store over a private root with a hand-set clock, counted identifiers, its own
// notification centre and a recording Trash.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.dataHome() + QStringLiteral("/Kivano");
        store = makeStore();
    }

    std::unique_ptr<CaptureStore> makeStore(CaptureIndex::FileOps ops = CaptureIndex::FileOps::system())
    {
        CaptureStore::Environment environment;
        environment.now = [this] { return clock; };
        environment.makeId = [this] { return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(++ids, 12, 10, QLatin1Char('0'))); };
        environment.notifications = &center;
        environment.trash = &trash;
        environment.indexFileOps = std::move(ops);
        environment.indexSaveFailed = [this] { ++indexSaveToasts; };
        environment.importFailed = [this](int count) { importFailures.append(count); };
        auto made = std::make_unique<CaptureStore>(root, std::move(environment));
        center.observe(Notifications::storeDidChange, made.get(), [this](const Notification&) { ++changes; });
        center.observe(Notifications::storeItemDidUpdate, made.get(),
                       [this](const Notification& n) { updates.append(n.userInfo.value("id").toUuid()); });
        return made;
    }

    QString captures() const { return root + QStringLiteral("/Captures"); }
    QString capturePath(const QString& name) const { return captures() + QLatin1Char('/') + name; }
    QByteArray indexBytes() const { return readFile(root + QStringLiteral("/index.json")); }
    QStringList captureEntries() const
    {
        return QDir(captures()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    void advance(double seconds) { clock = clock.addMSecs(qint64(seconds * 1000)); }

    // A PNG written straight into the captures folder and added the way a screenshot is.
    CaptureItem addShot(const QString& name = QStringLiteral("shot.png"))
    {
        writeFile(capturePath(name), encoded(solidImage({20, 10}), "png"));
        auto item = store->intake().add(capturePath(name), QStringLiteral("Terminal"));
        EXPECT_TRUE(item);
        advance(1);
        return item.value_or(CaptureItem{});
    }

    // Text or a web address added the way a paste is.
    CaptureItem addPasted(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        auto item = pasteInto(*store, data);
        EXPECT_TRUE(item);
        advance(1);
        return item ? *item : CaptureItem{};
    }

    // A record appended for a file its maker wrote into the captures folder (a recording, a GIF).
    CaptureItem appendFile(const QString& name, const QByteArray& content,
                           const std::function<void(CaptureItem&)>& adjust = {})
    {
        writeFile(capturePath(name), content);
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = name;
        item.createdAt = Date::fromDateTime(clock);
        if (adjust)
            adjust(item);
        store->append(item);
        return item;
    }

    TempHome home;
    QString root;
    QDateTime clock = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    int ids = 0;
    NotificationCenter center;
    InProcessMediaCalls media;
    RecordingTrash trash;
    int changes = 0;
    int indexSaveToasts = 0;
    QList<int> importFailures;
    QList<QUuid> updates;
    std::unique_ptr<CaptureStore> store;
};

} // namespace kivano::test
