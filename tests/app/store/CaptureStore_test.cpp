/*
 * Runs the capture store on a real folder tree under a temporary home and checks what ends up on
 * disk. Most tests either prepare capture files and an index and then construct a store, whose
 * list is filled right after construction, or append records through a subclass and read the index
 * back. Index bytes, folder modes and set-aside copies are compared directly, so the file format
 * is fixed here along with the in-memory list. The last tests cover naming helpers that need no
 * store.
 */
#include "app/store/CaptureStore.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using kivano::CaptureFiles;
using kivano::CaptureItem;
using kivano::CaptureStore;
using nlohmann::json;

namespace {

// Keeps the permission bits only, without the file type. A failed stat gives 0, so a missing path
// fails the comparison with 0700 or 0600.
unsigned mode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. Nothing creates
// the root up front; the helpers make the folders they need.
class CaptureStoreTest : public ::testing::Test {
protected:
    kivano::test::TempHome home;
    // Computed from home, so it has to stay declared after it.
    QString root = home.dataHome() + "/Kivano";

    // Builds the record only. Without a matching touch() the store drops it on loading.
    CaptureItem record(const QString& fileName, double created)
    {
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = fileName;
        item.createdAt = kivano::Date{created};
        item.stackedAt = item.createdAt;
        item.pixelWidth = 10;
        item.pixelHeight = 20;
        return item;
    }

    // The single byte is no real image; a record survives loading because its file is there, not
    // because of what it holds.
    void touch(const QString& fileName)
    {
        QDir().mkpath(root + "/Captures");
        QFile file(root + "/Captures/" + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // Takes raw bytes so that tests can plant text that is not a valid index. Opening for writing
    // truncates, so an earlier index is replaced.
    void writeIndex(const QByteArray& text)
    {
        QDir().mkpath(root);
        QFile file(root + "/index.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void writeIndex(const QList<CaptureItem>& records)
    {
        json list = json::array();
        for (const auto& r : records)
            list.push_back(r.toJson());
        // dump() without an indent gives one compact line, unlike the store's indented output, so
        // a rewrite by the store would show up in a byte comparison.
        writeIndex(QByteArray::fromStdString(list.dump()));
    }

    QByteArray readIndex() const
    {
        QFile file(root + "/index.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList damagedCopies() const
    {
        return QDir(root).entryList({"index.json.damaged-*"}, QDir::Files);
    }
};

// Exposes save() after a change, as the store's own operations do.
class TestableStore : public CaptureStore {
public:
    using CaptureStore::CaptureStore;
    // Goes straight to the protected list, with no look at the file or at duplicates; the
    // damaged-index test appends new.png twice this way.
    void append(const CaptureItem& item)
    {
        items_.append(item);
        save();
    }
};

} // namespace

TEST_F(CaptureStoreTest, CreatesPrivateFoldersAndStartsEmptyWithoutIndex)
{
    TestableStore store(root);
    EXPECT_TRUE(store.items().isEmpty());
    for (const char* name : {"Captures", "Originals", "Annotations", "Posters"}) {
        ASSERT_TRUE(QFileInfo(root + "/" + name).isDir()) << name;
        EXPECT_EQ(mode(root + "/" + name), 0700u) << name;
    }
    // Construction makes the folders but no index; the first save creates it.
    EXPECT_FALSE(QFileInfo::exists(store.files().indexURL()));

    touch("one.png");
    store.append(record("one.png", 1));
    const json saved = json::parse(readIndex().toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["fileName"], "one.png");
    EXPECT_EQ(mode(store.files().indexURL()), 0600u);
    EXPECT_EQ(mode(root), 0700u);
}

TEST_F(CaptureStoreTest, LoadDropsRecordsWhoseFileIsGoneAndLeavesFileUntilNextSave)
{
    // Of the five records, b has no file and d links to nothing, which leaves a, c and e.
    const auto a = record("a.png", 1), b = record("b.png", 2), c = record("c.png", 3);
    const auto dangling = record("d.png", 4), linked = record("e.png", 5);
    touch("a.png");
    touch("c.png");
    // Relative link targets resolve from the Captures folder that holds the link: gone.png is
    // never created there, while c.png is.
    ASSERT_EQ(::symlink("gone.png", QFile::encodeName(root + "/Captures/d.png").constData()), 0);
    ASSERT_EQ(::symlink("c.png", QFile::encodeName(root + "/Captures/e.png").constData()), 0);
    writeIndex(QList<CaptureItem>{a, b, c, dangling, linked});
    const QByteArray before = readIndex();

    TestableStore store(root);
    ASSERT_EQ(store.items().size(), 3);
    EXPECT_EQ(store.items()[0], a);
    EXPECT_EQ(store.items()[1], c);
    EXPECT_EQ(store.items()[2], linked) << "a link counts by what it points to";
    // Records are dropped in memory only; the file still lists all five until something saves.
    EXPECT_EQ(readIndex(), before);
    EXPECT_TRUE(damagedCopies().isEmpty());
}

TEST_F(CaptureStoreTest, LoadSortsByCreationKeepingFileOrderOfEqualDates)
{
    // File order is 50, 10, 10, 5. Sorting has to be stable, or the two records dated 10 could
    // change places.
    const auto late = record("late.png", 50), tieFirst = record("tie1.png", 10), tieSecond = record("tie2.png", 10),
               early = record("early.png", 5);
    for (const auto& r : {late, tieFirst, tieSecond, early})
        touch(r.fileName);
    writeIndex(QList<CaptureItem>{late, tieFirst, tieSecond, early});

    TestableStore store(root);
    QStringList names;
    for (const auto& r : store.items())
        names << r.fileName;
    EXPECT_EQ(names, (QStringList{"early.png", "tie1.png", "tie2.png", "late.png"}));
}

TEST_F(CaptureStoreTest, SaveIsPrettyPrintedWithSortedKeysInListOrder)
{
    touch("x.png");
    touch("y.png");
    TestableStore store(root);
    // x.png is dated 2 and y.png 1, yet x.png is appended first, so finding it first in the file
    // shows that saving does not sort by date.
    auto first = record("x.png", 2);
    first.closedAt = kivano::Date{3};
    store.append(first);
    store.append(record("y.png", 1));

    const QByteArray text = readIndex();
    // Matches an array element opened on its own line with an indent of two spaces.
    EXPECT_TRUE(text.contains("\n  {\n"));
    const qsizetype closed = text.indexOf("\"closedAt\""), created = text.indexOf("\"createdAt\""),
                    file = text.indexOf("\"fileName\"");
    EXPECT_LT(closed, created);
    EXPECT_LT(created, file);
    const json saved = json::parse(text.toStdString());
    EXPECT_EQ(saved[0]["fileName"], "x.png");
    EXPECT_EQ(saved[1]["fileName"], "y.png");
}

TEST_F(CaptureStoreTest, DamagedIndexIsSetAsideBeforeTheNextSave)
{
    const struct {
        const char* label;
        std::function<QByteArray(const CaptureItem&)> text;
        // Records still usable after loading: 0 when the text as a whole is no list, 1 when one of
        // two records is bad.
        int survivors;
    } cases[] = {
        {"not json", [](const CaptureItem&) { return QByteArray("[{\"id\": truncated"); }, 0},
        {"not a list", [](const CaptureItem&) { return QByteArray("{\"id\": 1}"); }, 0},
        {"record without fileName",
         [](const CaptureItem& good) {
             json bad = good.toJson();
             bad.erase("fileName");
             return QByteArray::fromStdString(json::array({good.toJson(), bad}).dump());
         },
         1},
        {"fileName with a path",
         [](const CaptureItem& good) {
             json bad = good.toJson();
             // Seen from Captures this path leads to the index itself, which exists, so a check
             // for presence alone would accept it.
             bad["fileName"] = "../index.json";
             return QByteArray::fromStdString(json::array({bad, good.toJson()}).dump());
         },
         1},
        {"fileName dot-dot",
         [](const CaptureItem& good) {
             json bad = good.toJson();
             // Has no slash but names an existing folder, so looking for separators would not be
             // enough to reject it.
             bad["fileName"] = "..";
             return QByteArray::fromStdString(json::array({bad, good.toJson()}).dump());
         },
         1},
    };
    for (const auto& c : cases) {
        // The cases share one root; a copy set aside by the previous case would otherwise be
        // counted again.
        QDir(root).removeRecursively();
        const auto good = record("good.png", 1);
        touch("good.png");
        touch("new.png");
        const QByteArray original = c.text(good);
        writeIndex(original);

        TestableStore store(root);
        EXPECT_EQ(store.items().size(), c.survivors) << c.label;
        // Loading leaves the damaged text in place; it moves aside only when a save is about to
        // replace it.
        EXPECT_EQ(readIndex(), original) << c.label;

        store.append(record("new.png", 2));
        const QStringList aside = damagedCopies();
        ASSERT_EQ(aside.size(), 1) << c.label;
        QFile kept(root + "/" + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), original) << c.label;
        // The new index holds the survivors and the appended record, for example 1 + 1 = 2 when
        // one of two records was bad.
        EXPECT_EQ(json::parse(readIndex().toStdString()).size(), std::size_t(c.survivors + 1)) << c.label;

        store.append(record("new.png", 3));
        EXPECT_EQ(damagedCopies().size(), 1) << c.label << ": set aside only once";
    }
}

TEST_F(CaptureStoreTest, UniqueURLCountsFromTwo)
{
    QDir().mkpath(root);
    EXPECT_EQ(kivano::uniqueURL(root, "a", "png"), root + "/a.png");
    touch("a.png");
    touch("a (2).png");
    const QString folder = root + "/Captures";
    // a.png and a (2).png are taken, so the next free number is 3. The plain name counts as the
    // first, and no (1) is used.
    EXPECT_EQ(kivano::uniqueURL(folder, "a", "png"), folder + "/a (3).png");
    // A folder blocks a name just as a file does.
    QDir().mkpath(folder + "/b.png");
    EXPECT_EQ(kivano::uniqueURL(folder, "b", "png"), folder + "/b (2).png");
}

TEST_F(CaptureStoreTest, RootFolderFollowsBundleIdentifier)
{
    const QString data = home.dataHome();
    EXPECT_EQ(CaptureFiles::rootDirectory(QString("ai.tamberlin.kivano")), data + "/Kivano");
    // Having no identifier gives the same folder as the main one; a different identifier becomes
    // the folder name itself.
    EXPECT_EQ(CaptureFiles::rootDirectory(std::nullopt), data + "/Kivano");
    EXPECT_EQ(CaptureFiles::rootDirectory(QString("ai.tamberlin.kivano.beta")), data + "/ai.tamberlin.kivano.beta");
}

TEST_F(CaptureStoreTest, FileDateTextUsesLocalTimeInPosixForm)
{
    // Seoul is nine hours ahead of UTC, so 05:07:09 becomes 14.07.09. The zone has to be set
    // before the text is made.
    qputenv("TZ", "Asia/Seoul");
    const QDateTime utc(QDate(2026, 3, 5), QTime(5, 7, 9), Qt::UTC);
    EXPECT_EQ(CaptureFiles::fileDateText(utc), "Kivano 2026-03-05 at 14.07.09");
    // The environment belongs to the whole process, so later tests would otherwise run in Seoul
    // time.
    qunsetenv("TZ");
}
