#include "StoreFixture.h"

#include "support/CutOff.h"
#include "support/MovieFixtures.h"

using namespace kivano;
using namespace kivano::test;

namespace {

struct CutPoint {
    const char* label;
    const char* exportedAs; // the extension of the trimmed export
    CaptureStore::ReplacingStep step;
};

class CaptureStoreReplacingKilled : public StoreFixture {
protected:
    // A real movie and a real GIF, so that the launch would take either for a capture of its own.
    QString exportedMedia(const QString& ext)
    {
        const QString path = capturePath(".trim-1B2F." + ext);
        if (ext == "gif")
            writeFile(path, gifBytes({40, 20}));
        else
            EXPECT_TRUE(writeRecording(path, 0));
        return path;
    }

    QStringList entries(const QString& folder) const
    {
        return QDir(root + folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

} // namespace

// A trim export of a video killed on each side of its last steps: with its new file in place but
// the index not yet written, and with the index written but the old file still there. The next
// launch lists the capture once, on the stack, as the export made it, and no file beside it.
TEST_F(CaptureStoreReplacingKilled, TheNextLaunchListsTheCaptureOnceAsExported)
{
    const CutPoint points[] = {
        {"as a GIF, placed", "gif", CaptureStore::ReplacingStep::placed},
        {"as a GIF, saved", "gif", CaptureStore::ReplacingStep::saved},
        {"as a movie, placed", "mp4", CaptureStore::ReplacingStep::placed},
    };
    for (const CutPoint& point : points) {
        SCOPED_TRACE(point.label);
        QDir(root).removeRecursively();
        store = makeStore();
        ASSERT_TRUE(writeRecording(capturePath("clip.mp4"), 0));
        const CaptureItem video = appendFile("clip.mp4", readFile(capturePath("clip.mp4")), [](CaptureItem& item) {
            item.pixelWidth = 64;
            item.pixelHeight = 48;
            item.scale = 1;
            item.duration = 1;
            item.isOnStack = true;
            item.stackedAt = item.createdAt;
        });
        const QString exported = exportedMedia(point.exportedAs);
        store.reset();

        const bool died = cutOff([&](const std::function<void()>& die) {
            CaptureStore::Environment environment;
            environment.notifications = &center;
            environment.trash = &trash;
            environment.replacingStep = [&](CaptureStore::ReplacingStep step) {
                if (step == point.step)
                    die();
            };
            CaptureStore cut(root, environment);
            TrimDocument document;
            document.sourceScale = 1;
            cut.replaceMedia(video.id, exported, document, {40, 20}, 1, 0.5, std::nullopt);
        });
        ASSERT_TRUE(died);

        store = makeStore();
        store->intake().removeTemporaryFiles();
        store->intake().adoptUnindexedCaptures(media);
        ASSERT_EQ(store->items().size(), 1);
        const CaptureItem item = store->items().first();
        EXPECT_EQ(item.id, video.id);
        EXPECT_TRUE(item.isOnStack);
        EXPECT_EQ(item.fileName, QString("clip.") + point.exportedAs);
        EXPECT_EQ(item.pixelWidth, 40);
        EXPECT_EQ(item.duration, std::optional<double>(0.5));
        EXPECT_EQ(item.revision, std::optional<qint64>(1));
        EXPECT_EQ(entries("/Captures"), QStringList{item.fileName});
        EXPECT_EQ(entries("/Originals"), QStringList{item.idText() + ".mp4"});
        EXPECT_EQ(entries("/Annotations"), QStringList{item.idText() + ".json"});
    }
}
