// Every writer of the program against the failures of a full or failing disk. Tests run as root,
// where read-only folders do not fail, so the failures are injected into the file layer.
// A new writer adds a row to writerRows().

#include "app/editor/CaptureEditing.h"
#include "app/stack/ExportCopier.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileFaults.h"
#include "platform/media/AudioMixdown.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/imageio/PngWriter.h"
#include "store/StoreFixture.h"
#include "support/MovieFixtures.h"

#include <QDir>
#include <QMap>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

using Fault = FileFaults::Fault;
using Step = FileFaults::Step;

struct FaultRow {
    const char* name;
    Fault fault;
};

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

// Every entry of a folder with its bytes, hidden ones included.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const auto names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        files.insert(name, readFile(folder + "/" + name));
    return files;
}

class WriterRig : public StoreFixture {
protected:
    // One writer: `prepare` leaves the old files in place outside the fault; `write` runs under
    // it and says whether the writer reported success.
    struct Writer {
        const char* name;
        QString folder; // every file in it must keep its bytes
        std::function<bool()> write;
    };

    QList<Writer> writerRows()
    {
        const QString exports = home.path() + "/Exports";
        QDir().mkpath(exports);
        writeFile(exports + "/chosen.png", "the user's own file");
        const CaptureItem shot = addShot("shot.png");
        const CaptureItem video = appendFile("clip.mp4", "untrimmed movie");
        writeFile(store->sidecarURL(store->originalsDirectory(), video, "mp4"), "kept original");
        writeFile(store->sidecarURL(store->annotationsDirectory(), video, "json"), R"({"sourceScale":1})");
        writeFile(store->sidecarURL(store->postersDirectory(), video, "png"), "old poster");
        writeFile(store->sidecarURL(store->annotationsDirectory(), shot, "json"), R"({"annotations":[],"background":{"kind":"none","preset":0,"padding":1}})");
        const QString trimmed = capturePath(".trim-1.mp4");
        writeFile(trimmed, "trimmed movie");
        defaults = std::make_unique<UserDefaults>("test.faults", home.configHome());
        defaults->set("historyDays", 30);
        const QImage image = solidImage({64, 48});
        MovieSpec twoTones;
        twoTones.frames = colourRun(twoTones.size, 10, 0, 0.1);
        twoTones.tones = {{2, 440, 0}, {1, 660, 0}};
        writeMovie(capturePath("two tones.mp4"), twoTones);
        TrimDocument document;
        document.sourceScale = 2;
        document.start = 1.5;
        return {
            {"index", root, [this, shot] {
                 store->close(shot.id);
                 return !store->hasUnsavedChanges();
             }},
            {"defaults", home.configHome(), [this] { return defaults->set("historyDays", 1); }},
            {"staged data", captures(), [this] {
                 return bool(store->addImageData(encoded(solidImage({8, 8}), "png"), "png", std::nullopt));
             }},
            {"PNG writer", captures(), [this, image] { return PngWriter::write(image, capturePath("shot.png"), 1); }},
            {"poster writer", store->postersDirectory(), [this, image, video] {
                 return EditedImageEncoder::write(image, store->sidecarURL(store->postersDirectory(), video, "png"),
                                                  "public.png", 1);
             }},
            {"save copies", exports, [this, exports] {
                 return !ExportCopier::saveCopies({{QUuid(), capturePath("shot.png")}}, exports).error;
             }},
            {"save as", exports, [this, exports] {
                 return ExportCopier::replaceWithCopy(capturePath("shot.png"), exports + "/chosen.png").result.has_value();
             }},
            {"trim document", store->annotationsDirectory(), [this, video, trimmed, document] {
                 return !store->replaceMedia(video.id, trimmed, document, {640, 360}, 1, 2, std::nullopt);
             }},
            {"edit document", store->annotationsDirectory(), [this, shot, image] { return edit(shot, image, 10); }},
            {"edited image", captures(), [this, shot, image] { return edit(shot, image, 20); }},
            {"kept original", store->originalsDirectory(), [this, shot] {
                 return !CaptureEditing(*store).preserveOriginal(shot);
             }},
            {"text", captures(), [this] { return bool(pasteInto(*store, *pasted("a note"))); }},
            {"link", captures(), [this] { return bool(pasteInto(*store, *pasted("https://example.com/a"))); }},
            {"sound mixdown", captures(), [this] { return !AudioMixdown::mixIfNeeded(capturePath("two tones.mp4")); }},
        };
    }

    // An edit with one square mark over the shot; the earlier edit's document stays beside it.
    bool edit(const CaptureItem& shot, const QImage& image, double size)
    {
        Annotation mark;
        mark.kind = Annotation::Kind::rectangle;
        mark.end = QPointF(size, size);
        mark.lineWidth = 2;
        mark.color = RGBAColor::palette()[1];
        return CaptureEditing(*store).apply(EditDocument{{mark}, {}}, shot, image, {});
    }
    static std::unique_ptr<QMimeData> pasted(const QString& text)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        return data;
    }

    std::unique_ptr<UserDefaults> defaults;
};

class WriterFaults : public WriterRig, public ::testing::WithParamInterface<FaultRow> {};

} // namespace

TEST_P(WriterFaults, EveryWriterKeepsTheOldFileAndReportsFailure)
{
    for (const Writer& writer : writerRows()) {
        SCOPED_TRACE(writer.name);
        const auto before = snapshot(writer.folder);
        const auto indexBefore = indexBytes();
        bool succeeded = true;
        {
            const FileFaults::Injected injected(GetParam().fault);
            succeeded = writer.write();
        }
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(snapshot(writer.folder), before);
        EXPECT_EQ(indexBytes(), indexBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriterFaults,
                         ::testing::Values(FaultRow{"fails after 7 bytes", {Step::write, 7, EIO}},
                                           FaultRow{"disk full at the first byte", {Step::write, 0, ENOSPC}},
                                           FaultRow{"disk full part way", {Step::write, 16, ENOSPC}},
                                           FaultRow{"sync fails", {Step::sync, 0, EIO}},
                                           FaultRow{"rename fails", {Step::place, 0, EIO}}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(WriterRig, EveryWriterSucceedsWithoutAFault)
{
    for (const Writer& writer : writerRows()) {
        SCOPED_TRACE(writer.name);
        const auto before = snapshot(writer.folder);
        EXPECT_TRUE(writer.write());
        EXPECT_NE(snapshot(writer.folder), before);
    }
}
