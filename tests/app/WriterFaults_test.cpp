// Every writer of the program against the failures of a full or failing disk. Tests run as root,
// where read-only folders do not fail, so the failures are injected into the file layer.
// A new writer adds a row to writerRows().

#include "app/editor/CaptureEditing.h"
#include "app/install/DefaultsTelemetryStore.h"
#include "app/recording/VideoTrimEditor.h"
#include "app/services/EditorRegistry.h"
#include "app/stack/ExportCopier.h"
#include "app/widgets/SegmentedControl.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileFaults.h"
#include "platform/media/AudioMixdown.h"
#include "platform/media/GIFMaker.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/imageio/PngWriter.h"
#include "store/StoreFixture.h"
#include "support/MovieFixtures.h"
#include "support/XSession.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

using Fault = FileFaults::Fault;
using Step = FileFaults::Step;

// One failure to inject. The name appears in messages only; the test instances are numbered.
struct FaultRow {
    const char* name;
    Fault fault;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing test would show the
// parameter as raw bytes.
void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

// Every file under a folder with its bytes, hidden ones and those of its subfolders included.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files count, so that a temporary file left behind under a dotted name shows as a
    // difference.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // The key is the path below the folder. The map is sorted, so comparing two snapshots does
        // not depend on the order in which the disk lists the files.
        files.insert(path.mid(folder.size()), readFile(path));
    }
    return files;
}

// The trim window's media calls, estimating no GIF: the rows watch the writers alone.
struct NoEstimates : InProcessMediaCalls {
    std::optional<std::int64_t> estimateGif(const QString&, double, double, int, int, const std::atomic<bool>*) override
    {
        return std::nullopt;
    }
};

// Sets up a store, its old files and the trim window's services, and lists the writers as rows to
// be run by both tests. The rows capture the rig, so they must not outlive it.
class WriterRig : public StoreFixture {
protected:
    // One writer: `prepare` leaves the old files in place outside the fault; `write` runs under
    // it and says whether the writer reported success.
    struct Writer {
        const char* name;
        QString folder; // every file under it must keep its bytes
        std::function<bool()> write;
    };

    void SetUp() override
    {
        StoreFixture::SetUp();
        // Fills in everything the trim window asks of the program, without dialogs: a question to
        // the user would stop the test.
        VideoTrimEditor::Services& s = services;
        s.editors = &EditorRegistry::trimEditors();
        s.store = store.get();
        s.notifications = &center;
        s.setEditorOpen = [](bool) {};
        // Kept because savedFromTrimWindow() tells from their number whether a failure was shown.
        s.toast = [this](const QString& text, const QString&, double) { toasts.append(text); };
        s.askToSave = [](VideoTrimEditor&) { return VideoTrimEditor::CloseAnswer::discard; };
        s.editorOpen = [] { return !EditorRegistry::trimEditors().windows().isEmpty(); };
        s.editorsDidChange = [] {};
        s.willOpen = [] {};
        s.closeAfterUse = [] { return true; };
        s.modifiers = [] { return Qt::KeyboardModifiers(); };
        s.gifSettings = [] { return std::pair(10, 640); };
        s.media = &trimMedia;
    }
    void TearDown() override
    {
        EditorRegistry::trimEditors().closeAll();
        // No event loop runs after the test body, so objects released with deleteLater() are
        // destroyed here, while the services and the store still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Creates the old files of every row first and only then returns the rows, so the preparation
    // is finished before a fault is injected. The rows share one store and run in the order
    // listed, each on what the earlier ones left.
    QList<Writer> writerRows()
    {
        const QString exports = home.path() + "/Exports";
        QDir().mkpath(exports);
        // The file that "save as" replaces; under a fault these very bytes must survive.
        writeFile(exports + "/chosen.png", "the user's own file");
        const CaptureItem shot = addShot("shot.png");
        const CaptureItem video = appendFile("clip.mp4", "untrimmed movie");
        // Side files from an earlier edit of the video, so that replacing its media has old
        // versions to lose.
        writeFile(store->files().originalMovie(video.id), "kept original");
        writeFile(store->files().editDocument(video.id), R"({"sourceScale":1})");
        writeFile(store->files().poster(video.id), "old poster");
        writeFile(store->files().editDocument(shot.id), R"({"annotations":[],"background":{"kind":"none","preset":0,"padding":1}})");
        const QString trimmed = capturePath(".trim-1.mp4");
        writeFile(trimmed, "trimmed movie");
        defaults = std::make_unique<UserDefaults>("test.faults", home.configHome());
        // Differs from the 1 that the row sets, so a successful write must change the file. The
        // telemetry count does the same with 3 and 4.
        defaults->set("historyDays", 30);
        const QImage image = solidImage({64, 48});
        MovieSpec twoTones;
        twoTones.frames = colourRun(twoTones.size, 10, 0, 0.1);
        // Two tones rather than one give the mixdown something to mix; the run without a fault
        // expects it to change the folder.
        twoTones.tones = {{2, 440, 0}, {1, 660, 0}};
        writeMovie(capturePath("two tones.mp4"), twoTones);
        TrimDocument document;
        document.sourceScale = 2;
        document.start = 1.5;
        writeFile(capturePath("made.gif"), "the GIF made before");
        // Each trim row gets a capture of its own, so that the movie saved by the first is not the
        // input of the second.
        const CaptureItem trimmedToMovie = movieCapture("to trim as a movie.mp4", twoTones);
        const CaptureItem trimmedToGif = movieCapture("to trim as a GIF.mp4", twoTones);
        telemetryDefaults = std::make_unique<UserDefaults>("test.telemetry", home.configHome());
        telemetryDefaults->set("telemetryDayCount", 3);
        // Items, paths and images are captured by value, because the rows run after this function
        // has returned. Writers report in different ways, so each lambda reduces the answer to
        // true for success, with a negation where an error is returned.
        return {
            {"index", root, [this, shot] {
                 // The outcome is read from the store: changes still unsaved mean that the index
                 // was not written.
                 store->close(shot.id);
                 return !store->hasUnsavedChanges();
             }},
            {"defaults", home.configHome(), [this] { return defaults->set("historyDays", 1); }},
            {"staged data", captures(), [this] {
                 return bool(store->intake().addImageData(encoded(solidImage({8, 8}), "png"), "png", std::nullopt));
             }},
            {"PNG writer", captures(), [this, image] { return PngWriter::write(image, capturePath("shot.png"), 1); }},
            {"poster writer", store->files().postersDirectory(), [this, image, video] {
                 return EditedImageEncoder::write(image, store->files().poster(video.id),
                                                  "public.png", 1);
             }},
            {"save copies", exports, [this, exports] {
                 return !ExportCopier::saveCopies({{QUuid(), capturePath("shot.png")}}, exports).error;
             }},
            {"save as", exports, [this, exports] {
                 return ExportCopier::replaceWithCopy(capturePath("shot.png"), exports + "/chosen.png").result.has_value();
             }},
            {"trim document", store->files().annotationsDirectory(), [this, video, trimmed, document] {
                 return !store->replaceMedia(video.id, trimmed, document, {640, 360}, 1, 2, std::nullopt);
             }},
            {"edit document", store->files().annotationsDirectory(), [this, shot, image] { return edit(shot, image, 10); }},
            {"edited image", captures(), [this, shot, image] { return edit(shot, image, 20); }},
            {"kept original", store->files().originalsDirectory(), [this, shot] {
                 return !CaptureEditing(*store).preserveOriginal(shot);
             }},
            {"text", captures(), [this] { return bool(pasteInto(*store, *pasted("a note"))); }},
            {"link", captures(), [this] { return bool(pasteInto(*store, *pasted("https://example.com/a"))); }},
            {"sound mixdown", captures(), [this] { return !AudioMixdown::mixIfNeeded(capturePath("two tones.mp4")); }},
            {"GIF maker", captures(), [this] {
                 return GIFMaker::make({capturePath("two tones.mp4"), capturePath("made.gif"), 10, 64}).has_value();
             }},
            {"trim window, movie", root, [this, trimmedToMovie] { return savedFromTrimWindow(trimmedToMovie, false); }},
            {"trim window, GIF", root, [this, trimmedToGif] { return savedFromTrimWindow(trimmedToGif, true); }},
            {"telemetry keys", home.configHome(), [this] {
                 return DefaultsTelemetryStore(*telemetryDefaults).set(nlohmann::json(4), TelemetryKey::dayCount);
             }},
        };
    }

    // A real movie on the stack, for the trim window.
    CaptureItem movieCapture(const QString& name, const MovieSpec& spec)
    {
        // Made outside the captures first, since appendFile() takes the bytes and creates the
        // capture's file itself.
        const QString made = home.path() + "/made.mp4";
        writeMovie(made, spec);
        const QByteArray movie = readFile(made);
        QFile::remove(made);
        return appendFile(name, movie, [&](CaptureItem& item) {
            // The size is copied from the spec, so that the entry agrees with the frames in the
            // file.
            item.pixelWidth = spec.size.width();
            item.pixelHeight = spec.size.height();
            item.isOnStack = true;
            item.duration = 1;
        });
    }

    // Saves the middle of the movie from its trim window, as a movie or a GIF. Reports success
    // unless the save failed and a toast said so: a failure must be both.
    bool savedFromTrimWindow(const CaptureItem& video, bool asGif)
    {
        // No window counts as a failed save. The run without a fault is what proves that the
        // window opens.
        VideoTrimEditor* editor = VideoTrimEditor::open(services, video.id);
        if (!editor)
            return false;
        if (asGif)
            QTest::mouseClick(editor->findChild<SegmentedControl*>("formatControl")->segment(1), Qt::LeftButton);
        editor->setRange(0.2, 0.8);
        // Counted just before the save, so toasts of earlier rows do not pass for this one's.
        const qsizetype told = toasts.size();
        // Empty until the callback runs, which keeps "not finished" apart from "failed".
        std::optional<bool> saved;
        editor->commit([&saved](bool ok) { saved = ok; });
        // The save may finish later, so the test waits up to 30 seconds for the callback; no
        // answer by then counts as a failure.
        waitUntil([&] { return saved.has_value(); }, 30000);
        editor->closeWithoutAsking();
        // A failed save with a new toast gives false || false, the false that the fault test
        // expects. A failed save without one gives false || true, so a silent failure is reported
        // as success and fails that test.
        return saved.value_or(false) || toasts.size() == told;
    }

    // An edit with one square mark over the shot; the earlier edit's document stays beside it.
    bool edit(const CaptureItem& shot, const QImage& image, double size)
    {
        Annotation mark;
        mark.kind = Annotation::Kind::rectangle;
        // The two rows that edit the shot pass 10 and 20, so the second edit draws a different
        // mark and changes the image again when both succeed.
        mark.end = QPointF(size, size);
        mark.lineWidth = 2;
        mark.color = RGBAColor::palette()[1];
        return CaptureEditing(*store).apply(EditDocument{{mark}, {}}, shot, image, {});
    }
    // The text and link rows both paste plain text without a URL type, so they differ only in what
    // the text says.
    static std::unique_ptr<QMimeData> pasted(const QString& text)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        return data;
    }

    // Points to `trimMedia` and, through its lambdas, to the rig itself, so the editors using it
    // have to be closed before the rig goes; TearDown() does that.
    VideoTrimEditor::Services services;
    NoEstimates trimMedia;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<UserDefaults> telemetryDefaults;
    QStringList toasts;
};

// Adds the fault as a parameter. The run without a fault uses WriterRig directly and so takes
// place once, not once for each fault.
class WriterFaults : public WriterRig, public ::testing::WithParamInterface<FaultRow> {};

} // namespace

TEST_P(WriterFaults, EveryWriterKeepsTheOldFileAndReportsFailure)
{
    for (const Writer& writer : writerRows()) {
        SCOPED_TRACE(writer.name);
        // Taken anew for each row, so the comparison shows the effect of this writer alone.
        const auto before = snapshot(writer.folder);
        const auto indexBefore = indexBytes();
        bool succeeded = true;
        {
            // The fault ends with this block, before the results are read back and the next row
            // starts.
            const FileFaults::Injected injected(GetParam().fault);
            succeeded = writer.write();
        }
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(snapshot(writer.folder), before);
        // Checked whatever folder the row names: a failed write must not leave an entry in the
        // index for content that was never stored.
        EXPECT_EQ(indexBytes(), indexBefore);
    }
}

// The write faults stop at 0, 7 and 16 bytes, covering a file not begun and two cut short; the
// others hit the sync and the rename. Instances are named by index because GoogleTest allows only
// letters, digits and underscores there, and the row names contain spaces.
INSTANTIATE_TEST_SUITE_P(Faults, WriterFaults,
                         ::testing::Values(FaultRow{"fails after 7 bytes", {Step::write, 7, EIO}},
                                           FaultRow{"disk full at the first byte", {Step::write, 0, ENOSPC}},
                                           FaultRow{"disk full part way", {Step::write, 16, ENOSPC}},
                                           FaultRow{"sync fails", {Step::sync, 0, EIO}},
                                           FaultRow{"rename fails", {Step::place, 0, EIO}}),
                         [](const auto& info) { return std::to_string(info.index); });

// The counterpart that gives the fault test its meaning: a row that wrote nothing, or wrote
// outside the folder it names, would keep that folder unchanged under a fault as well. Here the
// same rows must report success and change it.
TEST_F(WriterRig, EveryWriterSucceedsWithoutAFault)
{
    for (const Writer& writer : writerRows()) {
        SCOPED_TRACE(writer.name);
        const auto before = snapshot(writer.folder);
        EXPECT_TRUE(writer.write());
        EXPECT_NE(snapshot(writer.folder), before);
    }
}
