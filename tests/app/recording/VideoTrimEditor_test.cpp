/*
 * Runs the trim editor on real captures in a temporary store, from opening through saving to
 * closing. The fixture fills the editor's services with lambdas that write to its own counters,
 * lists and flags, and the tests read those to see what the editor asked for. A typical test
 * stores a movie with video(), opens it, changes the range or a choice, saves and then waits,
 * because an export runs outside the test's thread and ends later. A gate holds an export midway,
 * and a replaced exporter makes it fail or finish without encoding.
 */
#include "app/recording/VideoTrimEditor.h"

#include "app/recording/TrimBar.h"
#include "app/services/EditorRegistry.h"
#include "app/shell/QuitGuard.h"
#include "app/store/StoreFixture.h"
#include "app/widgets/SegmentedControl.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/MovieReader.h"
#include "support/Language.h"
#include "support/LayoutFaults.h"
#include "support/MovieFixtures.h"
#include "support/XSession.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

using namespace kivano;
using namespace kivano::test;

namespace {

using Result = VideoTrimEditor::ExportResult;

// The trim window's media calls, with its exports and GIF estimates in the test's hands.
struct TrimMedia : InProcessMediaCalls {
    // Both functions must be set before an editor opens, since calling an empty std::function
    // throws; SetUp() fills them in.
    std::function<Result(const VideoExporter::Request&)> onExport;
    std::function<std::optional<std::int64_t>(int width)> onEstimate;

    Result exportMovie(const VideoExporter::Request& request) override { return onExport(request); }
    // Passes on only the width, which is enough for a test to see which of several quick choices
    // was really estimated.
    std::optional<std::int64_t> estimateGif(const QString&, double, double, int, int width,
                                            const std::atomic<bool>*) override
    {
        return onEstimate(width);
    }
};

// Holds an export until the test lets it go.
struct Gate {
    // Atomic because the test's thread and the export's thread share them. The test sets open, and
    // pass() sets reached; left is set by the fixture's export call after the exporter has
    // returned, not by pass().
    std::atomic<bool> open{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> left{false};
    void pass()
    {
        reached = true;
        while (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

class VideoTrimEditorTest : public StoreFixture {
protected:
    // The base runs first because store.get() is taken once here and the services keep that
    // pointer.
    void SetUp() override
    {
        StoreFixture::SetUp();
        VideoTrimEditor::Services& s = services;
        s.editors = &EditorRegistry::trimEditors();
        s.store = store.get();
        s.notifications = &center;
        s.setEditorOpen = [this](bool open) { stackHidden = open; };
        s.toast = [this](const QString& text, const QString&, double) { toasts.append(text); };
        // Reads the answer at the moment of the question, so a test can change it between two
        // closings. The count shows whether the editor asked at all.
        s.askToSave = [this](VideoTrimEditor&) { ++questions; return answer; };
        s.editorOpen = [] { return !EditorRegistry::trimEditors().windows().isEmpty(); };
        // Looks the guard up on each call, so a test can create it after SetUp(); while there is
        // none, the call does nothing.
        s.editorsDidChange = [this] {
            if (quitGuard)
                quitGuard->editorsDidChange();
        };
        s.willOpen = [] {};
        s.closeAfterUse = [] { return true; };
        s.modifiers = [] { return Qt::KeyboardModifiers(); };
        s.gifSettings = [] { return std::pair(15, 640); };
        // Counts before the gate and before the result is known, so the counter means attempts,
        // failed ones included. The left flag is raised before this call returns, so what the
        // editor does with the result may still be to come, and tests wait for that separately.
        trimMedia.onExport = [this](const VideoExporter::Request& request) {
            ++exports;
            if (gate)
                gate->pass();
            Result result = exporter ? exporter(request) : VideoExporter::exportMovie(request);
            if (gate)
                gate->left = true;
            return result;
        };
        trimMedia.onEstimate = [this](int width) {
            estimatedWidths.append(width);
            return std::optional<std::int64_t>(400'000);
        };
        s.clipboard = QGuiApplication::clipboard();
        s.media = &trimMedia;
    }

    // The order matters. The gate opens first, or a held export would never end and the wait below
    // would time out. Then each save is waited for, because closeAll() leaves a saving editor
    // open. The answer is set to discard so that unsaved changes do not keep a window from
    // closing.
    void TearDown() override
    {
        if (gate)
            gate->open = true;
        answer = VideoTrimEditor::CloseAnswer::discard;
        for (QWidget* window : EditorRegistry::trimEditors().windows())
            waitUntil([&] { return !static_cast<VideoTrimEditor*>(window)->isSaving(); });
        EditorRegistry::trimEditors().closeAll();
        // Runs the deletions that were put off with deleteLater() now, while the services, the
        // store and the media calls that the editors use still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A movie of `seconds` changing colour every `step` seconds, stored as an MP4 capture.
    CaptureItem video(double seconds, bool sound = true, qint64 scale = 1, QSize size = {64, 48}, double step = 0.5)
    {
        MovieSpec spec;
        spec.size = size;
        // The frame count follows from the length and the step: 2 s at 0.5 s gives 4 frames, and 3
        // s at a thirtieth of a second gives 90.
        spec.frames = colourRun(size, int(std::lround(seconds / step)), 0, step);
        spec.end = seconds;
        if (sound)
            spec.tones = {{2, 440}};
        EXPECT_TRUE(writeMovie(home.path() + "/source.mp4", spec));
        // The movie goes through a scratch file and is taken in as bytes, so the capture has its
        // own file under a name made unique by the counter, and the scratch name is free for the
        // next call.
        const QByteArray movie = readFile(home.path() + "/source.mp4");
        QFile::remove(home.path() + "/source.mp4");
        return appendFile(QStringLiteral("clip %1.mp4").arg(++clips), movie, [&](CaptureItem& item) {
            item.pixelWidth = size.width();
            item.pixelHeight = size.height();
            item.scale = scale;
            item.isOnStack = true;
            item.duration = seconds;
        });
    }

    VideoTrimEditor* opened(const CaptureItem& item)
    {
        // A helper that returns a value cannot use ASSERT, so a failed opening is reported here
        // but still gives null. Callers that go on to use the editor check it themselves or rely
        // on it having opened.
        VideoTrimEditor* editor = VideoTrimEditor::open(services, item.id);
        EXPECT_TRUE(editor);
        return editor;
    }

    // The editor of a capture with 0.5 to 1.5 s chosen, not saved yet.
    VideoTrimEditor* openedWithChange(const CaptureItem& item)
    {
        VideoTrimEditor* editor = opened(item);
        if (editor)
            editor->setRange(0.5, 1.5);
        return editor;
    }

    SegmentedControl* control(VideoTrimEditor* editor, const char* name)
    {
        return editor->findChild<SegmentedControl*>(QString::fromLatin1(name));
    }

    void choose(VideoTrimEditor* editor, const char* name, int segment)
    {
        QTest::mouseClick(control(editor, name)->segment(segment), Qt::LeftButton);
    }

    bool committed(VideoTrimEditor* editor)
    {
        // Empty means not answered yet, which keeps a pending save apart from one that answered
        // false. A timeout is reported as a failure and then counts as false.
        std::optional<bool> outcome;
        editor->commit([&outcome](bool ok) { outcome = ok; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 30000));
        return outcome.value_or(false);
    }

    // Takes a handle by its middle and lets go where its edge stands for the time.
    static void drag(TrimBar& bar, TrimBar::Handle handle, double to)
    {
        const QRect grip = bar.handleRect(handle);
        QWidget* strip = bar.childAt(grip.center());
        ASSERT_TRUE(strip);
        const QPoint from = strip->mapFrom(&bar, grip.center());
        // The start handle marks its time with its right edge and the end handle with its left,
        // while the mouse holds the middle. With a grip 12 pixels wide, the pointer therefore
        // stops 6 pixels left of the time for the start and 6 pixels right of it for the end.
        const int edge = handle == TrimBar::Handle::start ? -grip.width() / 2 : grip.width() / 2;
        const QPoint target(strip->mapFrom(&bar, bar.pointAt(to)).x() + edge, from.y());
        QTest::mousePress(strip, Qt::LeftButton, {}, from);
        // The move names the left button as held, with no button as its cause, which is how Qt
        // describes a drag rather than a hover.
        QMouseEvent move(QEvent::MouseMove, target, strip->mapToGlobal(target), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, target);
    }

    // The names begin with a dot, so without the Hidden filter the list would be empty even when
    // files were left behind.
    QStringList temporaries() const { return QDir(captures()).entryList({".trim-*"}, QDir::Files | QDir::Hidden); }
    // An unreadable file gives -1, which is far enough from the lengths expected here that no
    // comparison passes by accident.
    double durationOf(const QString& path) const
    {
        const auto info = MovieReader::probe(path);
        return info ? info->duration : -1;
    }
    // Reads the record afresh, since the item that video() returned is a copy from before any
    // save. A deleted capture gives an empty item.
    CaptureItem current(const CaptureItem& item) const { return store->item(item.id).value_or(CaptureItem{}); }

    // Null once no editor is registered for the capture, which is how the tests see that a window
    // has closed without touching a pointer that may be gone.
    static VideoTrimEditor* editorFor(const QUuid& id)
    {
        return qobject_cast<VideoTrimEditor*>(EditorRegistry::trimEditors().window(id));
    }

    VideoTrimEditor::Services services;
    TrimMedia trimMedia;
    int clips = 0;
    bool stackHidden = false;
    int questions = 0;
    VideoTrimEditor::CloseAnswer answer = VideoTrimEditor::CloseAnswer::cancel;
    QStringList toasts;
    std::atomic<int> exports{0};
    // Without a gate exports run straight through, and without an exporter the real one does the
    // work. Set either before the save starts, because the export reads them from its own thread.
    std::unique_ptr<Gate> gate;
    std::function<Result(const VideoExporter::Request&)> exporter;
    QList<int> estimatedWidths;
    std::unique_ptr<QuitGuard> quitGuard;
};

} // namespace

TEST_F(VideoTrimEditorTest, OpensOncePerCaptureAndHidesTheStackWhileOpen)
{
    const CaptureItem item = video(2);
    VideoTrimEditor* editor = opened(item);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(stackHidden);
    // A second opening gives back the window that is already there, so two editors never work on
    // one capture here.
    EXPECT_EQ(VideoTrimEditor::open(services, item.id), editor);
    EXPECT_EQ(EditorRegistry::trimEditors().windows().size(), 1);
    EXPECT_TRUE(editor->isTrimming());
    EXPECT_FALSE(editor->hasUnsavedChanges());

    editor->close();
    EXPECT_TRUE(EditorRegistry::trimEditors().windows().isEmpty());
    EXPECT_FALSE(stackHidden);
    EXPECT_EQ(questions, 0) << "nothing changed: no question";
}

TEST_F(VideoTrimEditorTest, ControlsFollowTheSourceAndTheStoredChoices)
{
    // Recorded at scale 1: the 1x size would change nothing and is off; at 2 it is offered.
    for (const qint64 scale : {1, 2}) {
        VideoTrimEditor* editor = opened(video(1, true, scale));
        EXPECT_EQ(control(editor, "sizeControl")->isSegmentEnabled(1), scale > 1) << scale;
        editor->close();
    }

    // A silent movie: sound off and not to be switched on, whatever the document says.
    VideoTrimEditor* silent = opened(video(1, false));
    SegmentedControl* sound = control(silent, "soundControl");
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_EQ(sound->selectedSegment(), 1);
    EXPECT_EQ(sound->toolTip(), QString::fromUtf8("소리가 없는 동영상입니다"));
    // The control shows what the movie can do, while the document keeps the stored choice. Opening
    // a silent movie must not write the shown "off" into the options.
    EXPECT_TRUE(silent->options().includesAudio);
    silent->close();

    // Values no segment offers select the nearest default segment and stay as they are.
    const CaptureItem odd = video(1);
    TrimDocument document;
    document.options.gifFPS = 12;
    document.options.gifWidth = 999;
    document.original = document.options;
    ASSERT_TRUE(store->writeTrimDocument(odd, document));
    VideoTrimEditor* editor = opened(odd);
    // 12 is 2 away from 10 but 3 away from 15, and still the segment for 15 is selected, so this
    // is not a search for the closest number.
    EXPECT_EQ(control(editor, "fpsControl")->selectedSegment(), 1); // 15
    EXPECT_EQ(control(editor, "widthControl")->selectedSegment(), 3); // 1280
    EXPECT_EQ(editor->options().gifFPS, 12);
    EXPECT_FALSE(editor->hasUnsavedChanges());
}

TEST_F(VideoTrimEditorTest, EachControlChangesOnlyItsOwnChoice)
{
    // A GIF document with a frame rate and width no segment offers.
    const CaptureItem item = video(1);
    TrimDocument document;
    document.options.format = ExportOptions::Format::gif;
    document.options.gifFPS = 12;
    document.options.gifWidth = 999;
    document.original = document.options;
    ASSERT_TRUE(store->writeTrimDocument(item, document));
    VideoTrimEditor* editor = opened(item);
    ASSERT_TRUE(editor);

    // Goes to MP4, switches the sound off and on there, and returns to GIF. If refreshing the
    // controls wrote a shown value into the options, 12 would turn into 15 or 999 into 1280, and
    // the editor would not be back where it started.
    choose(editor, "formatControl", 0);
    EXPECT_EQ(editor->options().format, ExportOptions::Format::mp4);
    choose(editor, "soundControl", 1);
    EXPECT_FALSE(editor->options().includesAudio);
    choose(editor, "soundControl", 0);
    choose(editor, "formatControl", 1);
    EXPECT_EQ(editor->options().gifFPS, 12) << "the frame rate shown as 15 was not chosen";
    EXPECT_EQ(editor->options().gifWidth, 999);
    EXPECT_FALSE(editor->hasUnsavedChanges()) << "back where it started";

    choose(editor, "widthControl", 1);
    EXPECT_EQ(editor->options().gifWidth, 640);
    EXPECT_EQ(editor->options().gifFPS, 12);
    EXPECT_TRUE(editor->hasUnsavedChanges());
}

TEST_F(VideoTrimEditorTest, SwitchingTheFormatKeepsTheWindowsSize)
{
    const CaptureItem item = video(1);
    VideoTrimEditor* editor = opened(item);
    ASSERT_TRUE(editor);
    editor->resize(1100, 720); // room for either group of choices
    QCoreApplication::processEvents();
    const QSize before = editor->size();
    // Goes through the switch twice, so a size that creeps only on the second round is caught as
    // well. Events are processed before each reading because layout changes are applied from the
    // event loop.
    for (const int format : {1, 0, 1, 0}) {
        choose(editor, "formatControl", format);
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->size(), before) << "after choosing segment " << format;
    }
}

TEST_F(VideoTrimEditorTest, PlayingAndPausingLeaveTheTrimBarWhereItIs)
{
    VideoTrimEditor* editor = opened(video(3));
    ASSERT_TRUE(editor);
    QCoreApplication::processEvents();
    const QRect before = editor->trimBar().geometry();
    auto* play = editor->findChild<QAbstractButton*>("playButton");
    ASSERT_TRUE(play);
    play->click();
    // Without this check, a player that never started would leave the bar in place and the
    // comparison below would prove nothing.
    ASSERT_TRUE(editor->player().isPlaying());
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->trimBar().geometry(), before) << "playing";
    play->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->trimBar().geometry(), before) << "paused";
}

// The playhead waits at the range's end after the end handle was dragged; playing starts over.
TEST_F(VideoTrimEditorTest, PlayAfterDraggingTheEndHandlePlaysTheRange)
{
    // 30 frames a second: the end falls between two frames, and the frame shown there is the
    // one before it.
    VideoTrimEditor* editor = opened(video(3, false, 1, {64, 48}, 1.0 / 30));
    editor->resize(900, 600);
    MoviePlayer& player = editor->player();
    // Set up before the drag so that the frame it brings up cannot be missed; the play button is
    // pressed only after that frame has arrived.
    QSignalSpy shown(&player, &MoviePlayer::frameChanged);
    drag(editor->trimBar(), TrimBar::Handle::end, 2.0);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); })) << "the frame at the end shows";
    editor->findChild<QAbstractButton*>("playButton")->click();
    const double from = player.position();
    // Asks for 0.3 s of real progress, because isPlaying() alone would also hold for a player
    // stuck on one frame.
    EXPECT_TRUE(waitUntil([&] { return player.position() > from + 0.3; }, 5000)) << "stayed at " << player.position();
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(VideoTrimEditorTest, NoLabelIsCutAndNoControlsOverlapInEitherLanguage)
{
    for (const bool english : {false, true}) {
        const ShownLanguage language(english);
        VideoTrimEditor* editor = opened(video(3));
        ASSERT_TRUE(editor);
        editor->show();
        for (int format : {0, 1}) {
            choose(editor, "formatControl", format);
            QCoreApplication::processEvents();
            EXPECT_EQ(layoutFaults(*editor), QStringList()) << language.name() << " format " << format;
        }
        // The editor is closed and really destroyed before the next round, so that opening shows
        // widgets built in the next language.
        EditorRegistry::trimEditors().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(VideoTrimEditorTest, TheInfoLineShowsLengthSizeAndOneGifEstimateAfterTheLastChange)
{
    const CaptureItem item = video(3, true, 1, {800, 450});
    VideoTrimEditor* editor = opened(item);
    const QStringList mp4 = editor->infoText().split(QStringLiteral(" · "));
    ASSERT_EQ(mp4.size(), 3) << editor->infoText().toStdString();
    EXPECT_EQ(mp4[0], QStringLiteral("0:03.0"));
    EXPECT_EQ(mp4[1], QStringLiteral("800×450"));
    EXPECT_TRUE(mp4[2].startsWith(QString::fromUtf8("약 ")));

    choose(editor, "formatControl", 1);
    choose(editor, "widthControl", 1); // 640
    // The three clicks follow each other without a return to the event loop, so the estimate has
    // to wait for the last of them. Neither the width the editor opened with nor 640 may reach the
    // estimator.
    choose(editor, "widthControl", 0); // 480, straight after
    EXPECT_TRUE(editor->infoText().endsWith(QString::fromUtf8("크기 계산 중…")));
    ASSERT_TRUE(waitUntil([&] { return editor->infoText().contains(QStringLiteral("400 KB")); }));
    EXPECT_EQ(estimatedWidths, QList<int>{480}) << "one estimate, for the last width";
    // The height keeps the source's proportions: 480 × 450 / 800 is 270. The stubbed 400,000 bytes
    // read as 400 KB, so a kilobyte counts as 1,000 bytes here.
    EXPECT_EQ(editor->infoText(), QString::fromUtf8("0:03.0 · 480×270 · 약 400 KB"));

    // Back to a width already estimated for another key: a new estimate, not the old figure.
    choose(editor, "widthControl", 1);
    EXPECT_TRUE(editor->infoText().endsWith(QString::fromUtf8("크기 계산 중…")));
}

TEST_F(VideoTrimEditorTest, TheTrimBarHandlesChooseTheRangeAndReturnSaves)
{
    const CaptureItem item = video(3);
    VideoTrimEditor* editor = opened(item);
    editor->resize(900, 600);
    drag(editor->trimBar(), TrimBar::Handle::start, 1.0);
    drag(editor->trimBar(), TrimBar::Handle::end, 2.0);
    const TrimRange::Range range = editor->currentRange();
    EXPECT_NEAR(range.start, 1.0, 0.05);
    ASSERT_TRUE(range.end);
    EXPECT_NEAR(*range.end, 2.0, 0.05);
    EXPECT_TRUE(editor->hasUnsavedChanges());
    EXPECT_TRUE(editor->isWindowModified());
    EXPECT_NEAR(editor->player().rangeStart(), range.start, 0.001) << "the player keeps to the range";

    // Qt matches window shortcuts only in the active window, so the key is sent once the window
    // has become active.
    ASSERT_TRUE(waitUntil([&] { return editor->isActiveWindow(); }));
    QTest::keyClick(editor->findChild<QPushButton*>("copyButton"), Qt::Key_Return);
    EXPECT_TRUE(editor->isSaving());
    ASSERT_TRUE(waitUntil([&] { return !editorFor(item.id); }, 30000));
    EXPECT_TRUE(toasts.contains(QString::fromUtf8("다듬은 내용을 저장했습니다")));
    // The capture's own file now holds the chosen second, from 1.0 to 2.0, while the copy under
    // Originals still has all three.
    EXPECT_NEAR(durationOf(store->files().fileURL(current(item))), 1.0, 0.1);
    EXPECT_NEAR(durationOf(root + "/Originals/" + item.idText() + ".mp4"), 3.0, 0.1) << "the first original is kept";
}

TEST_F(VideoTrimEditorTest, EscapeClosesWithoutAskingAndKeepsTheCapture)
{
    const CaptureItem item = video(2);
    const QByteArray before = readFile(store->files().fileURL(item));
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->isActiveWindow(); }));
    // Escape is pressed on a segment rather than on the window, so it has to work wherever the
    // focus is. Unlike close(), it drops the change without a question.
    QTest::keyClick(control(editor, "fpsControl")->segment(0), Qt::Key_Escape);
    EXPECT_FALSE(editorFor(item.id));
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(exports, 0);
    EXPECT_EQ(readFile(store->files().fileURL(item)), before);
}

TEST_F(VideoTrimEditorTest, ClosingWithChangesAsksAndFollowsTheAnswer)
{
    const CaptureItem item = video(2);
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);

    answer = VideoTrimEditor::CloseAnswer::cancel;
    editor->close();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(editorFor(item.id), editor);

    // The answer save does not close the window by itself: the editor starts the export and goes
    // only when that has ended, so the first check still finds it and the second has to wait.
    answer = VideoTrimEditor::CloseAnswer::save;
    editor->close();
    EXPECT_EQ(editorFor(item.id), editor) << "stays open while it saves";
    ASSERT_TRUE(waitUntil([&] { return !editorFor(item.id); }, 30000));
    EXPECT_NEAR(current(item).duration.value_or(0), 1.0, 0.1);
}

TEST_F(VideoTrimEditorTest, ASaveQueuedBehindAFailedOneFailsWithoutExportingAgain)
{
    const CaptureItem item = video(2);
    const QByteArray before = readFile(store->files().fileURL(item));
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    // Holds the first export so that the second commit really queues behind it. With an ungated
    // failure, the first could be over before the second was asked for.
    gate = std::make_unique<Gate>();
    exporter = [](const VideoExporter::Request&) -> Result {
        VideoExporter::ExportError error;
        error.reason = QStringLiteral("disk full");
        return unexpected(error);
    };
    std::optional<bool> first, second;
    editor->commit([&](bool ok) { first = ok; });
    editor->commit([&](bool ok) { second = ok; });
    EXPECT_FALSE(editor->findChild<QPushButton*>("saveButton")->isEnabled()) << "locked while saving";
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    // Both callbacks answered false after a single attempt and a single toast, so the queued save
    // took over the outcome of the first instead of repeating it.
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(toasts.count(QString::fromUtf8("내보내지 못했습니다: disk full")), 1);
    EXPECT_EQ(readFile(store->files().fileURL(item)), before);
    EXPECT_TRUE(temporaries().isEmpty());
    EXPECT_TRUE(editor->isTrimming()) << "the trim bar comes back for another try";

    // The same document is not saved again by a drag; a change is.
    EXPECT_FALSE(editor->fileForDragging());
    EXPECT_FALSE(editor->isSaving());
    // Moves the end from 1.5 to 1.2, so the document differs from the one that failed. The drag
    // still gets no file, but now it starts a save, which TearDown() waits for.
    editor->setRange(0.5, 1.2);
    EXPECT_FALSE(editor->fileForDragging());
    EXPECT_TRUE(editor->isSaving());
}

TEST_F(VideoTrimEditorTest, ClosingDuringASaveWaitsForItThenCloses)
{
    const CaptureItem item = video(2);
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    gate = std::make_unique<Gate>();
    editor->commit([](bool) {});
    // The save is held at the gate, so this close can only be noted: the user is told that the
    // window will close afterwards, and no question is asked because the running save covers the
    // change.
    editor->close();
    EXPECT_EQ(editorFor(item.id), editor);
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8("저장이 끝나면 닫습니다")});
    EXPECT_FALSE(EditorRegistry::trimEditors().closeAll()) << "a saving editor stays open";
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !editorFor(item.id); }, 30000));
    EXPECT_TRUE(toasts.contains(QString::fromUtf8("다듬은 내용을 저장했습니다")));
    EXPECT_EQ(questions, 0);
    EXPECT_NEAR(current(item).duration.value_or(0), 1.0, 0.1);
}

TEST_F(VideoTrimEditorTest, AWindowGoneMidSaveLeavesTheCaptureAndNoTemporaryFile)
{
    const CaptureItem item = video(2);
    const QByteArray before = readFile(store->files().fileURL(item));
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    gate = std::make_unique<Gate>();
    // The export has written its whole file by the time the window goes.
    exporter = [](const VideoExporter::Request& request) -> Result {
        QFile::copy(request.from, request.to);
        return VideoExporter::Output{false, QSizeF(64, 48), 1};
    };
    editor->commit([](bool) {});
    // Waits until the export is inside its call, so the window goes while work is under way and
    // not before it began.
    ASSERT_TRUE(waitUntil([&] { return gate->reached.load(); }));
    delete editor;
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return gate->left.load(); }));
    // A separate wait, because the temporary file is removed only after the exporter has returned,
    // and so some time after the left flag was raised.
    EXPECT_TRUE(waitUntil([&] { return temporaries().isEmpty(); })) << temporaries().join(", ").toStdString();
    EXPECT_EQ(readFile(store->files().fileURL(item)), before);
    // An unchanged revision and a missing document show that the storing step after the export
    // never ran, although the export itself succeeded.
    EXPECT_EQ(current(item).revision, item.revision);
    EXPECT_FALSE(QFile::exists(root + "/Annotations/" + item.idText() + ".json"));
}

TEST_F(VideoTrimEditorTest, ACaptureDeletedMidSaveClosesTheWindowQuietly)
{
    const CaptureItem item = video(2);
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    gate = std::make_unique<Gate>();
    editor->commit([](bool) {});
    store->deleteItems({item.id});
    // No wait here: deleting the capture closes the window at once even in the middle of a save,
    // whereas close() and closeAll() leave a saving editor open.
    EXPECT_FALSE(editorFor(item.id));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8("캡처가 지워져 다듬기 창을 닫았습니다")});
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return gate->left.load(); }));
    EXPECT_TRUE(waitUntil([&] { return temporaries().isEmpty(); }));
    // Counted only after the export has ended and its file is gone, so a late report of its result
    // would have had the time to appear.
    EXPECT_EQ(toasts.size(), 1) << "no failure toast";
}

TEST_F(VideoTrimEditorTest, RevertThenSaveBringsTheWholeMovieBack)
{
    const CaptureItem item = video(3);
    VideoTrimEditor* editor = opened(item);
    editor->setRange(1, 2);
    ASSERT_TRUE(committed(editor));
    EXPECT_NEAR(durationOf(store->files().fileURL(current(item))), 1.0, 0.1);
    EXPECT_FALSE(editor->hasUnsavedChanges());

    // Changes only the editor's document; the file keeps its one second until the next save, which
    // can give back three only because the first original was kept.
    editor->revert();
    EXPECT_TRUE(editor->hasUnsavedChanges());
    ASSERT_TRUE(committed(editor));
    EXPECT_NEAR(durationOf(store->files().fileURL(current(item))), 3.0, 0.1);
    const auto document = TrimDocument::decoded(readFile(root + "/Annotations/" + item.idText() + ".json"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->start, 0);
    EXPECT_FALSE(document->end);
    // One step for each of the two saves; revert() by itself stored nothing.
    EXPECT_EQ(current(item).revision, 2);
}

TEST_F(VideoTrimEditorTest, SavingAsGifMakesAGifCardAndCopyingPutsTheGifOnTheClipboard)
{
    const CaptureItem item = video(2, true, 2, {128, 96});
    VideoTrimEditor* editor = opened(item);
    choose(editor, "formatControl", 1);
    choose(editor, "fpsControl", 0); // 10
    editor->setRange(0.5, 1.5);
    ASSERT_TRUE(committed(editor));
    const CaptureItem gif = current(item);
    EXPECT_EQ(gif.kind(), CaptureItem::Kind::gif);
    // The source's 128 pixels at scale 2 are 64 points, narrower than the widths offered, so the
    // chosen width acts as an upper limit and the GIF is not enlarged.
    EXPECT_EQ(gif.pixelWidth, 64) << "the width choice counts in points of a scale-2 source";
    EXPECT_EQ(gif.scale, 1);
    // At 10 frames a second one frame lasts 0.1 s, so the tolerance lets the length be off by a
    // single frame.
    EXPECT_NEAR(gif.duration.value_or(0), 1.0, 0.11);
    EXPECT_FALSE(QFile::exists(root + "/Posters/" + item.idText() + ".png"));

    editor->copyAndClose();
    EXPECT_FALSE(editorFor(item.id));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->hasFormat("image/gif"));
    EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(store->files().fileURL(gif))});
    EXPECT_TRUE(current(item).isOnStack) << "copying keeps the card";
}

TEST_F(VideoTrimEditorTest, SavingTheWholeMovieUnchangedClosesAtOnceWithoutWriting)
{
    const CaptureItem item = video(2);
    VideoTrimEditor* editor = opened(item);
    editor->findChild<QPushButton*>("saveButton")->click();
    // Checked without waiting: with nothing to store, the button closes the window directly, and
    // no copy of the original is made either.
    EXPECT_FALSE(editorFor(item.id));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(exports, 0);
    EXPECT_FALSE(QFile::exists(root + "/Originals/" + item.idText() + ".mp4"));
}

TEST_F(VideoTrimEditorTest, DraggingAfterASaveHandsOverTheCaptureFileAndADropClosesTheCard)
{
    const CaptureItem item = video(2);
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    // A drag cannot wait for an export, so the first call gives no file and starts the save. Once
    // that has ended, the same call hands over the stored file.
    EXPECT_FALSE(editor->fileForDragging()) << "the first drag stores the change";
    ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }, 30000));
    const auto file = editor->fileForDragging();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, store->files().fileURL(current(item)));
    EXPECT_NEAR(durationOf(file->path), 1.0, 0.1);

    // A drop finishes with the capture: the window closes and the card leaves the stack, whereas
    // copying keeps the card there.
    editor->didDropFile();
    EXPECT_FALSE(editorFor(item.id));
    EXPECT_FALSE(current(item).isOnStack);
}

TEST_F(VideoTrimEditorTest, QuittingWaitsForASaveAndGoesOnWhenItEndsWithNothingLeftToAsk)
{
    // Created before the editor opens, so the editor's reports of change reach it through the
    // services from the start.
    quitGuard = std::make_unique<QuitGuard>(QuitGuard::Environment{
        EditorRegistry::annotationEditors(), EditorRegistry::trimEditors(), [] { return QList<quint32>(); }});
    QSignalSpy answered(quitGuard.get(), &QuitGuard::waitingQuitAnswered);
    const CaptureItem item = video(2);
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    gate = std::make_unique<Gate>();
    editor->commit([](bool) {});
    // While a save runs the guard can answer neither yes nor no, so it says later and gives the
    // real answer through waitingQuitAnswered once the editor has settled.
    EXPECT_EQ(quitGuard->shouldTerminate(), QuitReply::later);
    EXPECT_EQ(editorFor(item.id), editor);
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }, 30000));
    EXPECT_TRUE(answered[0][0].toBool()) << "saved with nothing changed since: the editor closed and the quit goes on";
    EXPECT_FALSE(editorFor(item.id));
    EXPECT_NEAR(current(item).duration.value_or(0), 1.0, 0.1);

    // One whose user cancels the question keeps the program running.
    VideoTrimEditor* other = openedWithChange(video(2));
    ASSERT_TRUE(other);
    answer = VideoTrimEditor::CloseAnswer::cancel;
    // No save is running this time, so the question is asked at once and its answer comes back
    // directly, without the signal.
    EXPECT_EQ(quitGuard->shouldTerminate(), QuitReply::cancel);
    EXPECT_TRUE(other->isVisible());
}

TEST_F(VideoTrimEditorTest, ARangeMovedDuringASaveStaysUnsavedAndIsAskedAboutOnClosing)
{
    const CaptureItem item = video(3);
    VideoTrimEditor* editor = openedWithChange(item);
    ASSERT_TRUE(editor);
    gate = std::make_unique<Gate>();
    editor->saveAndClose();
    // The export was started with 0.5 to 1.5, so this move comes too late for it. That is why
    // saveAndClose() must leave the window open here: closing would lose the new range.
    editor->setRange(1, 2);
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }, 30000));
    EXPECT_TRUE(toasts.contains(QString::fromUtf8("저장했지만, 그 사이 바꾼 구간은 아직 저장하지 않았습니다")));
    EXPECT_EQ(editorFor(item.id), editor);
    EXPECT_TRUE(editor->isWindowModified());
    EXPECT_NEAR(current(item).duration.value_or(0), 1.0, 0.1) << "the first range was saved";

    // Closed during the next save and moved again: the question comes once that save ends.
    gate = std::make_unique<Gate>();
    editor->commit([](bool) {});
    editor->close();
    // Differs from the 1 to 2 now being saved, so the closing noted a line earlier cannot simply
    // go through. The count of questions goes from 0 to 1 only after the gate opens.
    editor->setRange(0, 2.5);
    answer = VideoTrimEditor::CloseAnswer::cancel;
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return questions == 1; }, 30000));
    EXPECT_EQ(editorFor(item.id), editor) << "the user kept it open";
    // The noted closing is used up by the question. If it stayed set after a cancel, the end of a
    // later save would ask again without the user having closed anything.
    EXPECT_FALSE(editor->asksAfterExport());
}
