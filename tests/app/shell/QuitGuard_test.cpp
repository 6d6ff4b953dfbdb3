#include "ShellFixture.h"

#include <QCloseEvent>

using namespace kivano;
using kivano::test::ShellFixture;

namespace {

// An editor window as the editors will register themselves: it leaves its registry when it
// closes, may keep unsaved work open (the user answers "cancel"), and may be exporting.
class StandInEditor : public QWidget {
public:
    // The registry and the asked list are held by reference and have to outlive the window.
    StandInEditor(const QString& name, EditorRegistry& registry, QStringList& asked)
        : name_(name), registry_(registry), asked_(asked), id_(QUuid::createUuid())
    {
        // The function reads the field when called, so a test may set exporting after the window
        // is open.
        registry_.add(id_, this, [this] { return exporting; });
        show();
    }

    bool keepsOpen = false;
    bool exporting = false;
    bool wasMinimizedWhenAsked = false;

    // The export ends and the editor, about to close, says so; then it closes itself unless it
    // keeps its work, and says so again.
    void finishExport(QuitGuard& guard)
    {
        // exporting is still true in this first call, so a waiting guard must not answer yet; the
        // second call finds the editor either gone or kept open.
        guard.editorsDidChange();
        exporting = false;
        close();
        guard.editorsDidChange();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Noted before the decision, so an editor that refuses is in the list too.
        asked_ << name_;
        wasMinimizedWhenAsked = isMinimized();
        if (keepsOpen || exporting) {
            event->ignore();
            return;
        }
        // Closing does not destroy the window, which its unique_ptr still holds, so it has to
        // leave the registry here.
        registry_.remove(id_);
        event->accept();
    }

private:
    QString name_;
    EditorRegistry& registry_;
    QStringList& asked_;
    QUuid id_;
};

// Collects who was asked to close and the answers to a waiting quit; a quit decided at once leaves
// answers empty.
struct QuitGuardTest : ShellFixture {
    QStringList asked;
    QList<bool> answers; // each waitingQuitAnswered
    QuitGuardTest()
    {
        QObject::connect(&quitGuard, &QuitGuard::waitingQuitAnswered, [this](bool terminate) { answers << terminate; });
    }
    std::unique_ptr<StandInEditor> annotation(const char* name)
    {
        return std::make_unique<StandInEditor>(name, annotationEditors, asked);
    }
    std::unique_ptr<StandInEditor> trim(const char* name)
    {
        return std::make_unique<StandInEditor>(name, trimEditors, asked);
    }
};

} // namespace

TEST_F(QuitGuardTest, NoEditorQuitsAtOnce)
{
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::now);
    EXPECT_FALSE(quitGuard.isWaiting());
}

TEST_F(QuitGuardTest, UnsavedEditorThatStaysCancelsAndLeavesTheRestAlone)
{
    auto first = annotation("first");
    auto second = annotation("second");
    auto third = trim("third");
    second->keepsOpen = true;
    // With stacking empty, annotation editors come first, then trim editors; second refuses, so
    // third is not asked.
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::cancel);
    EXPECT_EQ(asked, (QStringList{"first", "second"}));
    EXPECT_TRUE(annotationEditors.contains(second.get()));
    EXPECT_TRUE(trimEditors.contains(third.get()));

    // Letting it close quits.
    second->keepsOpen = false;
    asked.clear();
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::now);
    // first closed in the earlier attempt and has left its registry, so it is not asked again.
    EXPECT_EQ(asked, (QStringList{"second", "third"}));
}

TEST_F(QuitGuardTest, WindowsAreAskedFrontToBackAndMinimisedOnesRestored)
{
    auto a = annotation("a");
    auto b = annotation("b");
    auto t = trim("t");
    b->showMinimized();
    // The window manager stacks t in front, then b; a is not in its list.
    stacking = {quint32(t->winId()), 0xdead, quint32(b->winId())};
    // 0xdead belongs to no editor and is skipped; a, missing from the stacking list, comes last.
    EXPECT_EQ(quitGuard.editorWindows(), (QList<QWidget*>{t.get(), b.get(), a.get()}));
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::now);
    EXPECT_EQ(asked, (QStringList{"t", "b", "a"}));
    EXPECT_FALSE(b->wasMinimizedWhenAsked);
}

TEST_F(QuitGuardTest, ExportingTrimEditorMakesTheQuitWaitUntilItCloses)
{
    auto exporting = trim("exporting");
    exporting->exporting = true;
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::later);
    EXPECT_TRUE(quitGuard.isWaiting());
    // Still exporting: the quit keeps waiting.
    quitGuard.editorsDidChange();
    EXPECT_TRUE(answers.isEmpty());
    exporting->finishExport(quitGuard);
    // finishExport reports twice, yet there is one answer, given once the editor is gone.
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_FALSE(quitGuard.isWaiting());
}

TEST_F(QuitGuardTest, TrimEditorKeptOpenAfterItsExportCancelsTheWaitingQuit)
{
    auto exporting = trim("exporting");
    exporting->exporting = true;
    ASSERT_EQ(quitGuard.shouldTerminate(), QuitReply::later);
    exporting->keepsOpen = true; // it asks after the export and the user keeps it
    exporting->finishExport(quitGuard);
    EXPECT_EQ(answers, QList<bool>{false});
    // Nothing waits any more: later changes answer nothing.
    quitGuard.editorsDidChange();
    EXPECT_EQ(answers.size(), 1);
}

TEST_F(QuitGuardTest, ExportingTrimEditorAndAnAnnotationKeptOpenCancelAtOnce)
{
    auto exporting = trim("exporting");
    exporting->exporting = true;
    auto kept = annotation("kept");
    kept->keepsOpen = true;
    auto after = trim("after");
    stacking = {quint32(exporting->winId()), quint32(kept->winId()), quint32(after->winId())};
    // The running export alone would mean later, but the guard goes on to ask kept, whose refusal
    // cancels; after is then left alone.
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::cancel);
    EXPECT_EQ(asked, (QStringList{"exporting", "kept"}));
    EXPECT_FALSE(quitGuard.isWaiting());
}

TEST_F(QuitGuardTest, SignalTerminatesWithoutAskingAnyEditor)
{
    auto unsaved = annotation("unsaved");
    unsaved->keepsOpen = true;
    quitGuard.setTerminatingFromSignal();
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::now);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(QuitGuardTest, DelegateQuitsOnlyWhenTheGuardSaysSoAndAfterAWait)
{
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    auto unsaved = annotation("unsaved");
    unsaved->keepsOpen = true;
    // Drops what the launch recorded, so that the list shows only the quit.
    calls.clear();
    delegate->requestQuit();
    EXPECT_TRUE(calls.isEmpty()) << "cancelled: nothing given back";

    unsaved->keepsOpen = false;
    auto exporting = trim("exporting");
    exporting->exporting = true;
    delegate->requestQuit();
    EXPECT_TRUE(calls.isEmpty()) << "waiting";
    exporting->finishExport(quitGuard);
    // The shutdown steps in their fixed order; claimSystemShortcuts 0 is a call with an empty
    // list.
    EXPECT_EQ(calls, (QStringList{"endRecordingForQuit", "drainPendingSaves", "claimSystemShortcuts 0", "endTelemetry",
                                  "removeLinkPreviews"}));
}

TEST_F(QuitGuardTest, LogoutAsksOnlyWhenAllowedAndNeverQuitsByItself)
{
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // unsaved and discarded differ only in keepsOpen: the first refuses to close, the second
    // agrees.
    enum class Editor { none, unsaved, discarded, exporting };
    const struct {
        const char* name;
        Editor editor;
        bool interaction;
        QStringList asked;
        QStringList session;
    } cases[] = {
        {"nothing open", Editor::none, true, {}, {}},
        {"unsaved work, no asking allowed", Editor::unsaved, false, {}, {"allowsInteraction"}},
        {"unsaved work kept", Editor::unsaved, true, {"editor"}, {"allowsInteraction", "release", "cancel"}},
        {"unsaved work discarded", Editor::discarded, true, {"editor"}, {"allowsInteraction", "release"}},
        {"export running, no asking allowed", Editor::exporting, false, {}, {"allowsInteraction"}},
        {"export running", Editor::exporting, true, {"editor"}, {"allowsInteraction", "release", "cancel"}},
    };
    for (const auto& c : cases) {
        // Lives for one round; an editor that refused to close leaves its registry when it is
        // destroyed here.
        std::unique_ptr<StandInEditor> editor;
        if (c.editor == Editor::exporting) {
            editor = trim("editor");
            editor->exporting = true;
        } else if (c.editor != Editor::none) {
            editor = annotation("editor");
            editor->keepsOpen = c.editor == Editor::unsaved;
        }
        calls.clear();
        asked.clear();
        QStringList session;
        // The three functions stand for the session: ask whether interaction is allowed, release
        // it, cancel the logout. With interaction refused, no editor is asked and neither of the
        // other two is called; with nothing open, not even the first is.
        delegate->commitData({[&] {
                                  session << "allowsInteraction";
                                  return c.interaction;
                              },
                              [&] { session << "release"; }, [&] { session << "cancel"; }});
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(session, c.session) << c.name;
        EXPECT_TRUE(calls.isEmpty()) << c.name << ": the program does not end in the request";
        EXPECT_FALSE(quitGuard.isWaiting()) << c.name;
        // Unlike a quit answered with later, a logout leaves nothing waiting, so the end of the
        // export must not start the shutdown.
        if (c.editor == Editor::exporting) {
            editor->finishExport(quitGuard);
            EXPECT_TRUE(calls.isEmpty()) << c.name << ": no quit comes by itself later";
        }
        EXPECT_TRUE(answers.isEmpty()) << c.name;
    }
}

TEST_F(QuitGuardTest, DestroyedEditorWindowsCountAsClosed)
{
    auto gone = annotation("gone");
    // Destroyed without a close event, so the remove in closeEvent does not run; the registry has
    // to notice by itself.
    gone.reset();
    EXPECT_EQ(annotationEditors.count(), 0);
    EXPECT_TRUE(annotationEditors.closeAll());
    EXPECT_EQ(quitGuard.shouldTerminate(), QuitReply::now);
}
