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
        shot.sourceApp = QStringLiteral("Editor");
        nlohmann::json broken = shot.toJson();
        broken.erase("fileName");
        const QByteArray text = c.recordBroken
            ? QByteArray::fromStdString(nlohmann::json::array({shot.toJson(), broken}).dump())
            : QByteArray("[{\"id\": cut short");
        writeFile(root + "/index.json.unreadable-20260301-101010", text);

        launch();
        ASSERT_EQ(store->items().size(), 1);
        EXPECT_EQ(store->items().first().sourceApp == shot.sourceApp, c.comesBack == 1);
        EXPECT_TRUE(setAside("unreadable").isEmpty());
        const QStringList damaged = setAside("damaged");
        ASSERT_EQ(damaged.size(), 1);
        EXPECT_EQ(readFile(root + "/" + damaged.first()), text);

        launch();
        EXPECT_EQ(setAside("damaged"), damaged) << "not read again";
        EXPECT_EQ(store->items().size(), 1);
    }
}
