/*
 * Sends URLs through URLCommand::handle and compares the strings the fixture's services record in
 * calls. Some commands act at once; others record "askConsent" and wait until answer(allow,
 * remember) supplies the reply. Tests therefore clear calls between question and answer, to see
 * only what the answer set off. The phase, the stack, the import result and the allowed list are
 * plain fixture state that a test sets to steer the outcome, in one case while a question is still
 * open.
 */
#include "ShellFixture.h"

#include "app/shell/URLCommand.h"

#include <QDir>
#include <QRegularExpression>

using namespace kivano;
using kivano::test::ShellFixture;

namespace {

using Phase = RecordingController::Phase;

// Only the id and the file name are filled in. The suffix is what annotate tells images by, and
// the id's text is what an "edit" entry in calls shows.
CaptureItem item(const char* fileName)
{
    CaptureItem capture;
    capture.id = QUuid::createUuid();
    capture.fileName = fileName;
    return capture;
}

struct URLCommandTest : ShellFixture {
    ShellServices s = services({Group::capture, Group::recording, Group::stack});

    // Leaves calls alone, for tests that want to clear them only after the question has been
    // recorded.
    void handle(const char* url)
    {
        URLCommand::handle(QUrl(url), {s.settings, s.capture, s.recording, s.stack, s.store, s.windows});
    }
    // Handles the URL and returns what it did, from a clean slate.
    QStringList run(const char* url)
    {
        calls.clear();
        handle(url);
        return calls;
    }
};

// %1 takes the command's name in lower case, or nothing when the URL has no command at all.
const QString kUnknown = QString::fromUtf8("toast 알 수 없는 명령: %1|questionmark.circle|1.6");

} // namespace

TEST_F(URLCommandTest, CommandsThatNeedNoConsentRunAtOnce)
{
    // Case is ignored in the scheme and the command, which QUrl lowers as scheme and host, but not
    // in a query value: "section=Shortcuts" opens the settings without a section. The annotate and
    // trim rows get their toasts because the stack is empty here.
    const struct {
        const char* url;
        QStringList calls;
    } cases[] = {
        {"KIVANO://Capture-Area", {"capture 0"}},
        {"kivano://capture-window", {"capture 1"}},
        {"kivano://capture-text", {"capture 3"}},
        {"kivano://self-timer", {"capture 5"}},
        {"kivano://scrolling-capture", {"capture 6"}},
        {"kivano://record-screen", {"capture 7"}},
        {"kivano://stop-recording", {"stopRecording"}},
        {"kivano://pause-recording", {"togglePause"}},
        {"kivano://cancel-recording", {"cancelRecording"}},
        {"kivano://add-clipboard", {"addClipboard"}},
        {"kivano://open-history", {"showHistory"}},
        {"kivano://settings?section=shortcuts", {"showSettings shortcuts"}},
        {"kivano://settings?section=recording", {"showSettings recording"}},
        {"kivano://settings", {"showSettings"}},
        {"kivano://settings?section=Shortcuts", {"showSettings"}},
        {"kivano://settings?section=Recording", {"showSettings"}},
        {"kivano://close-all", {"closeAll"}},
        {"kivano://toggle-stack", {"toggleStack"}},
        {"kivano://toggle-desktop-icons", {"toggleDesktopIcons"}},
        {"kivano://menu", {"popUpStatusMenu"}},
        {"kivano://restore", {"restoreLastClosed"}},
        {"kivano://annotate", {"toast 편집할 캡처가 없습니다|pencil|1.6"}},
        {"kivano://trim", {"toast 다듬을 동영상이 없습니다|film|1.6"}},
        {"kivano://", {kUnknown.arg("")}},
        {"kivano://Frobnicate?x=1", {kUnknown.arg("frobnicate")}},
        // Another channel's or program's scheme leaves no trace.
        {"kivano-beta://capture-area", {}},
        {"https://capture-area", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.url), c.calls) << c.url;
}

TEST_F(URLCommandTest, SensitiveCommandsAskFirstAndRunOnlyWhenAllowed)
{
    // The region in the last row shows the change of origin. The URL measures y from the top, the
    // recording from the bottom, so y=0 with height 300 becomes 600, as on a screen 900 high: 900
    // − 0 − 300.
    const struct {
        const char* url;
        QString runs;
    } cases[] = {
        {"kivano://capture-fullscreen", "capture 2"},
        {"kivano://capture-previous-area", "capture 4"},
        {"kivano://start-recording", "beginCountdown"},
        {"kivano://record-screen?x=0&y=0&width=400&height=300", "prepareRecording 0 0,600 400x300 from no application"},
    };
    for (const auto& c : cases) {
        // The question names the command alone, without its query: "record-screen" for the last
        // row.
        const QString command = URLCommand::command(QUrl(c.url));
        EXPECT_EQ(run(c.url), QStringList{"askConsent " + command}) << c.url;
        // Denied with remember set: the question stays the only entry, so no permission is stored
        // either.
        answer(false, true);
        EXPECT_EQ(calls.size(), 1) << "denied: nothing runs";
        handle(c.url);
        calls.clear();
        answer(true, false);
        // Only entries that start an action are compared; other calls recorded on the way do not
        // matter here.
        EXPECT_EQ(calls.filter(QRegularExpression("^(capture|beginCountdown|prepareRecording)")), QStringList{c.runs})
            << c.url;
        EXPECT_TRUE(allowed.isEmpty()) << "not remembered";
    }
}

TEST_F(URLCommandTest, RegionsThatDoNotReadStillAskThenActAsWithout)
{
    // The first width is written with two letters O and is no number; displays 0 and 2 match no
    // screen here. The query still holds a region, which is enough to ask, but once allowed the
    // command acts like a plain record-screen.
    for (const char* url : {"kivano://record-screen?x=0&y=0&width=4OO&height=300",
                            "kivano://record-screen?display=0&x=0&y=0&width=10&height=10",
                            "kivano://record-screen?display=2&x=0&y=0&width=10&height=10"}) {
        EXPECT_EQ(run(url), QStringList{"askConsent record-screen"}) << url;
        calls.clear();
        answer(true, false);
        EXPECT_EQ(calls, QStringList{"capture 7"}) << url;
    }
    // A region is prepared only while idle; during a countdown it does nothing.
    handle("kivano://record-screen?x=10&y=20&width=300&height=200");
    // Changed while the question is open: the phase that counts is the one at the time of the
    // answer, not of the URL.
    phase = Phase::countdown;
    calls.clear();
    answer(true, false);
    EXPECT_TRUE(calls.isEmpty());
    // While preparing, even a plain record-screen asks: it would start the countdown.
    phase = Phase::preparing;
    EXPECT_EQ(run("kivano://record-screen"), QStringList{"askConsent record-screen"});
    calls.clear();
    answer(true, false);
    EXPECT_EQ(calls, QStringList{"beginCountdown"});
}

TEST_F(URLCommandTest, RememberedPermissionCoversAnyParameters)
{
    QDir().mkpath(home.path() + "/Pictures");
    EXPECT_EQ(run("kivano://add?path=~/Pictures/a.png"), QStringList{"askConsent add"});
    calls.clear();
    answer(true, true);
    // The permission is stored before the command runs, and "~/" in the path has become the home
    // folder.
    EXPECT_EQ(calls, (QStringList{"setAllowedURLCommands add",
                                  QString("importImages %1/Pictures/a.png route=3 source=URL").arg(QDir::homePath())}));
    // What was stored is the command's name, not the URL, so a different path passes without a
    // question.
    EXPECT_EQ(run("kivano://add?path=/srv/b.png"), QStringList{"importImages /srv/b.png route=3 source=URL"});
    // The stored list is read normalised.
    allowed = {"trim", "add", "add"};
    EXPECT_EQ(run("kivano://add?path=/srv/c.png"), QStringList{"importImages /srv/c.png route=3 source=URL"});
}

TEST_F(URLCommandTest, AddWithoutAPathIsAskedAndDoesNothing)
{
    // The question comes before the parameters are looked at. With no path at all there is nothing
    // to report afterwards, not even a failed import.
    EXPECT_EQ(run("kivano://add"), QStringList{"askConsent add"});
    calls.clear();
    answer(true, false);
    EXPECT_TRUE(calls.isEmpty());
    // "path" without "=" has no value either.
    handle("kivano://add?path");
    calls.clear();
    answer(true, false);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(URLCommandTest, PathsThatAreNotAbsoluteAreUnreadableAndOpenNothing)
{
    // In contrast to a missing value, an empty one after "path=" counts as a path that cannot be
    // read. "~other/" is not expanded as "~/" is, so it stays relative.
    for (const char* url : {"kivano://add?path=a.png", "kivano://add?path=", "kivano://annotate?path=~other/a.png"}) {
        // The single entry is the question; the failure is reported only after permission is
        // given.
        EXPECT_EQ(run(url).size(), 1) << url;
        calls.clear();
        answer(true, false);
        EXPECT_EQ(calls, QStringList{"reportImportFailure 2"}) << url;
    }
}

TEST_F(URLCommandTest, AnnotateOpensTheImportOrTheNewestImage)
{
    const CaptureItem opened = item("opened.png");
    // What the import will return. A non-empty result is opened in the editor, an empty one ends
    // the command without an "edit" entry.
    imported = {opened};
    EXPECT_EQ(run("kivano://annotate?path=/srv/x.png"), QStringList{"askConsent annotate"});
    calls.clear();
    answer(true, false);
    EXPECT_EQ(calls, (QStringList{"importImages /srv/x.png route=4 source=URL", "edit " + opened.idText()}));

    imported.clear();
    handle("kivano://annotate?path=/srv/broken.png");
    calls.clear();
    answer(true, false);
    EXPECT_EQ(calls, QStringList{"importImages /srv/broken.png route=4 source=URL"});

    // Neither a video nor a text file counts as an image, so a stack that is not empty can still
    // give the toast.
    stackItems = {item("clip.mp4"), item("note.txt")};
    EXPECT_EQ(run("kivano://annotate"), QStringList{"toast 편집할 캡처가 없습니다|pencil|1.6"});
    const CaptureItem older = item("older.png");
    const CaptureItem newer = item("newer.jpg");
    // The newest item comes last. The search goes back from the end, passes over clip.mp4 and
    // stops at newer.jpg before it gets to older.png.
    stackItems = {older, newer, item("clip.mp4")};
    EXPECT_EQ(run("kivano://annotate"), QStringList{"edit " + newer.idText()});
}

TEST_F(URLCommandTest, TrimTakesTheNewestCaptureTheStoreCanTrim)
{
    const CaptureItem video = item("a.mp4");
    const CaptureItem gifWithMovie = item("b.gif");
    const CaptureItem gifAlone = item("c.gif");
    // The store decides by id, not by suffix: of the two GIFs only b.gif can be trimmed.
    trimmable = {video.id, gifWithMovie.id};

    stackItems = {gifAlone, item("d.png")};
    EXPECT_EQ(run("kivano://trim"), QStringList{"toast 다듬을 동영상이 없습니다|film|1.6"});
    // From the end, d.png and c.gif are passed over and b.gif is taken, although a.mp4 could be
    // trimmed as well.
    stackItems = {video, gifWithMovie, gifAlone, item("d.png")};
    EXPECT_EQ(run("kivano://trim"), QStringList{"edit " + gifWithMovie.idText()});
    stackItems = {gifAlone, video};
    EXPECT_EQ(run("kivano://trim"), QStringList{"edit " + video.idText()});
}

TEST_F(URLCommandTest, SecondConsentWhileOneIsOpenIsDroppedButOthersRun)
{
    EXPECT_EQ(run("kivano://capture-fullscreen"), QStringList{"askConsent capture-fullscreen"});
    EXPECT_EQ(run("kivano://start-recording"), QStringList{"askConsent refused start-recording"});
    // run() clears calls but not the open question, so the answer below still belongs to
    // capture-fullscreen.
    EXPECT_EQ(run("kivano://capture-area"), QStringList{"capture 0"});
    calls.clear();
    answer(true, false);
    // Only the first one ever runs.
    EXPECT_EQ(calls, QStringList{"capture 2"});
}

TEST_F(URLCommandTest, RecordScreenWithoutRegionFollowsThePhase)
{
    // The preparing phase is left out because there the same URL asks for consent first.
    const struct {
        Phase phase;
        QStringList calls;
    } cases[] = {
        {Phase::idle, {"capture 7"}},           {Phase::countdown, {"cancelRecording"}},
        {Phase::recording, {"stopRecording"}}, {Phase::paused, {"stopRecording"}},
        {Phase::starting, {}},                  {Phase::finishing, {}},
    };
    for (const auto& c : cases) {
        phase = c.phase;
        EXPECT_EQ(run("kivano://record-screen"), c.calls) << int(c.phase);
    }
}
