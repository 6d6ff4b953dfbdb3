#include "StoreFixture.h"

#include "app/store/CaptureIndex.h"
#include "platform/files/FileFaults.h"
#include "support/MovieFixtures.h"

#include <QMap>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

class CaptureStoreUnreadableIndex : public StoreFixture {
protected:
    // The store steps of the next launch, as the shell runs them.
    void launch()
    {
        advance(60);
        store = makeStore();
        store->intake().removeTemporaryFiles();
        store->intake().adoptUnindexedCaptures(media);
        store->prune(7);
    }

    // Every file in the folders of kept originals, edit and trim documents and posters, with its bytes.
    QMap<QString, QByteArray> keptFiles() const
    {
        QMap<QString, QByteArray> files;
        for (const QString folder : {"/Originals", "/Annotations", "/Posters"}) {
            for (const QString& name : QDir(root + folder).entryList(QDir::Files | QDir::Hidden))
                files.insert(folder + "/" + name, readFile(root + folder + "/" + name));
        }
        return files;
    }

    QStringList setAside(const char* kind) const { return QDir(root).entryList({QString("index.json.") + kind + "-*"}); }
};

} // namespace

// A padded window shot (its capture, unpadded original and edit document), a capture on the
// stack and a recording with its poster, under an index that fails on every read for one launch or
// two in a row: nothing kept is deleted meanwhile, and the first launch that reads it has every
// record back as it was, beside what was captured in between, each once.
TEST_F(CaptureStoreUnreadableIndex, ItsRecordsComeBackWithTheirKeptFilesOnceItCanBeRead)
{
    for (const int failingLaunches : {1, 2}) {
        SCOPED_TRACE(failingLaunches);
        QDir(root).removeRecursively();
        store = makeStore();
        const CaptureItem window = addShot("window.png");
        writeFile(store->files().originalImage(window.id), encoded(solidImage({12, 6}), "png"));
        writeFile(store->files().editDocument(window.id), R"({"padding": 1})");
        store->itemDidChangeImage(window.id);
        store->close(window.id);
        addShot("pinned.png");
        ASSERT_TRUE(writeRecording(capturePath("clip.mp4"), 0));
        const CaptureItem clip = appendFile("clip.mp4", readFile(capturePath("clip.mp4")), [](CaptureItem& item) {
            item.sourceApp = QStringLiteral("Recorder");
            item.duration = 1;
        });
        writeFile(store->files().poster(clip.id), encoded(solidImage({32, 24}), "png"));
        QList<CaptureItem> expected = store->items();
        ASSERT_EQ(expected.size(), 3);
        ASSERT_EQ(expected.first().revision, std::optional<qint64>(1));
        const QMap<QString, QByteArray> kept = keptFiles();

        for (int failing = 0; failing < failingLaunches; ++failing) {
            const FileFaults::Injected unreadable({FileFaults::Step::read, 0, EIO});
            launch();
            EXPECT_EQ(store->items().size(), expected.size()) << "every capture adopted";
            if (failing == 0)
                expected.append(addShot("meanwhile.png"));
        }
        const QMap<QString, QByteArray> afterwards = keptFiles();
        for (auto file = kept.begin(); file != kept.end(); ++file)
            EXPECT_EQ(afterwards.value(file.key()), file.value()) << file.key().toStdString();

        launch();
        EXPECT_EQ(store->items(), expected);
        const auto written = CaptureIndex::decode(indexBytes());
        ASSERT_TRUE(written);
        EXPECT_EQ(written->records, expected);
        EXPECT_TRUE(QFile::exists(store->files().originalImage(store->items().first().id)));
        EXPECT_TRUE(setAside("unreadable").isEmpty()) << "retired once its records are back";
        EXPECT_TRUE(setAside("damaged").isEmpty());

        launch();
        EXPECT_EQ(store->items(), expected);
    }
}

// A set-aside copy that reads but does not decode whole is kept apart with the damaged ones, so it
// is not read again; what it held of records comes back.
TEST_F(CaptureStoreUnreadableIndex, ACopyThatCannotBeDecodedIsKeptAsDamagedAndNotReadAgain)
{
    const struct {
        const char* label;
        bool recordBroken; // else the whole text is cut short
        qsizetype comesBack;
    } cases[] = {
        {"not JSON", false, 0},
        {"one record without its file name", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(root).removeRecursively();
        store = makeStore();
        CaptureItem shot = addShot("a.png");
        store = makeStore();
        shot.originalScale = 2; // what the record listed now lacks
        nlohmann::json broken = shot.toJson();
        broken.erase("fileName");
        const QByteArray text = c.recordBroken
            ? QByteArray::fromStdString(nlohmann::json::array({shot.toJson(), broken}).dump())
            : QByteArray("[{\"id\": cut short");
        writeFile(root + "/index.json.unreadable-20260301-101010", text);

        launch();
        ASSERT_EQ(store->items().size(), 1);
        EXPECT_EQ(store->items().first().originalScale == shot.originalScale, c.comesBack == 1);
        EXPECT_TRUE(setAside("unreadable").isEmpty());
        const QStringList damaged = setAside("damaged");
        ASSERT_EQ(damaged.size(), 1);
        EXPECT_EQ(readFile(root + "/" + damaged.first()), text);

        launch();
        EXPECT_EQ(setAside("damaged"), damaged) << "not read again";
        EXPECT_EQ(store->items().size(), 1);
    }
}

namespace {

// An index text damaged at the last occurrence of a key: cut short there, or that many bytes of it
// written over; left whole without a key.
struct Damage {
    const char* label;
    const char* at;
    QByteArray garbage;

    QByteArray applied(QByteArray text) const
    {
        if (!at)
            return text;
        const qsizetype where = text.lastIndexOf(at);
        return garbage.isEmpty() ? text.left(where) : text.replace(where, garbage.size(), garbage);
    }
};

// A capture edited before the index was set aside, adopted meanwhile under a new identifier and
// edited again there; then the old index comes back.
class CaptureStoreEditMeanwhile : public CaptureStoreUnreadableIndex {
protected:
    // The files of the kept originals, edit documents and posters that no record names.
    QStringList unnamedSidecars() const
    {
        QStringList unnamed;
        for (const QString& file : keptFiles().keys()) {
            const QString id = QFileInfo(file).completeBaseName();
            if (std::none_of(store->items().begin(), store->items().end(),
                             [&](const CaptureItem& item) { return item.idText() == id; }))
                unnamed.append(file);
        }
        return unnamed;
    }

    // An edited shot: its picture as taken kept, its marks in its document, its file redrawn.
    CaptureItem editedShot(const QString& name)
    {
        const CaptureItem shot = addShot(name);
        writeFile(store->files().originalImage(shot.id), readFile(capturePath(name)));
        writeFile(store->files().editDocument(shot.id), R"({"annotations": ["old mark"]})");
        writeFile(capturePath(name), encoded(solidImage({24, 14}, Qt::red), "png"));
        store->itemDidChangeImage(shot.id);
        return *store->item(shot.id);
    }

    // The user restores the capture adopted for the file and draws an arrow on it.
    CaptureItem editAdopted(const QString& name)
    {
        const auto adopted = std::find_if(store->items().begin(), store->items().end(),
                                          [&](const CaptureItem& item) { return item.fileName == name; });
        EXPECT_NE(adopted, store->items().end());
        const QUuid id = adopted->id;
        store->restore(id);
        writeFile(store->files().originalImage(id), readFile(capturePath(name)));
        writeFile(store->files().editDocument(id), R"({"annotations": ["arrow"]})");
        writeFile(capturePath(name), encoded(solidImage({24, 14}, Qt::green), "png"));
        store->itemDidChangeImage(id);
        return *store->item(id);
    }
};

} // namespace

// The set-aside copy read whole again, or cut short or garbled in its last record: the edit
// made meanwhile keeps its marks, picture and document, takes the source the old record had, and
// the old record's original goes to the Trash, its document away; a capture left alone meanwhile
// is its old record again with the poster made for it at adoption.
TEST_F(CaptureStoreEditMeanwhile, SurvivesTheOldIndexComingBack)
{
    const Damage cases[] = {
        {"read whole", nullptr, {}},
        {"cut short", "\"fileName\"", {}},
        {"garbled", "\"createdAt\"", "\x01\xff{\"\\x"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(root).removeRecursively();
        trash.trashed.clear();
        trash.takesFilesAway = true;
        store = makeStore();
        const CaptureItem old = editedShot("edited.png");
        ASSERT_TRUE(writeRecording(capturePath("clip.mp4"), 0));
        const CaptureItem clip = appendFile("clip.mp4", readFile(capturePath("clip.mp4")), [](CaptureItem& item) {
            item.duration = 1;
            item.isOnStack = true;
        });
        addShot("lost.png"); // the last record, where the copy is damaged
        {
            const FileFaults::Injected unreadable({FileFaults::Step::read, 0, EIO});
            launch();
        }
        const QByteArray before = readFile(capturePath("edited.png"));
        const CaptureItem edited = editAdopted("edited.png");
        const QByteArray drawn = readFile(capturePath("edited.png"));
        ASSERT_NE(edited.id, old.id);
        const QStringList copies = setAside("unreadable");
        ASSERT_EQ(copies.size(), 1);
        const QString copy = root + "/" + copies.first();
        writeFile(copy, c.applied(readFile(copy)));

        launch();
        const auto back = store->item(edited.id);
        ASSERT_TRUE(back) << "the record edited meanwhile stays";
        EXPECT_FALSE(store->item(old.id));
        EXPECT_TRUE(back->isOnStack);
        EXPECT_EQ(back->revision, edited.revision);
        EXPECT_EQ(back->sourceApp, old.sourceApp) << "what the adopted record lacked";
        EXPECT_EQ(readFile(capturePath("edited.png")), drawn);
        EXPECT_EQ(readFile(store->files().originalImage(edited.id)), before);
        EXPECT_EQ(readFile(store->files().editDocument(edited.id)), R"({"annotations": ["arrow"]})");
        EXPECT_EQ(trash.trashed, QStringList{old.idText() + ".png"});
        EXPECT_EQ(store->item(clip.id), clip) << "left alone meanwhile: its old record";
        EXPECT_TRUE(QFile::exists(store->files().poster(clip.id)));
        EXPECT_EQ(store->items().size(), 3);
        EXPECT_EQ(unnamedSidecars(), QStringList());

        launch();
        EXPECT_EQ(store->items().size(), 3);
        EXPECT_TRUE(store->item(edited.id));
    }
}

// An index garbled or cut short in its second record: the edited capture of the first keeps its
// identifier with its original and document rather than being adopted under a new one; only the
// file whose record is lost is adopted.
TEST_F(CaptureStoreEditMeanwhile, AGarbledIndexKeepsTheRecordsThatStillRead)
{
    const Damage cases[] = {
        {"cut short", "\"isOnStack\"", {}},
        {"garbled", "\"isOnStack\"", "\"\"\x02}"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(root).removeRecursively();
        store = makeStore();
        const CaptureItem edited = editedShot("edited.png");
        addShot("later.png");
        writeFile(root + "/index.json", c.applied(indexBytes()));
        ASSERT_FALSE(CaptureIndex::decode(indexBytes()));

        launch();
        EXPECT_EQ(store->item(edited.id), edited);
        EXPECT_EQ(store->items().size(), 2) << "the later shot adopted";
        EXPECT_EQ(unnamedSidecars(), QStringList());
        EXPECT_EQ(setAside("damaged").size(), 1) << "the damaged index kept";
    }
}
