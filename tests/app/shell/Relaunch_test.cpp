/*
 * Tests how the program restarts itself. Relaunch::now refuses while a capture or recording runs,
 * then asks the annotation and trim editors to close, then either runs the installer of a staged
 * update or starts a detached shell helper, marks the relaunch and quits. The fixture's hooks log
 * these steps, so the tests can compare sequences. One script test runs the helper for real,
 * against a sleeping process and a stub executable.
 */
#include "ShellFixture.h"

#include "app/shell/Relaunch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

using namespace kivano;
using kivano::test::ShellFixture;

namespace {

using Phase = RecordingController::Phase;

// Returns what a test puts in its public fields; an empty install_ means there is no installer.
class StagedUpdate : public UpdateController {
public:
    std::optional<UpdateNotice> notice() const override { return notice_; }
    void openNotice() override {}
    void checkForUpdates() override {}
    std::function<void()> installNow() const override { return install_; }

    std::optional<UpdateNotice> notice_;
    std::function<void()> install_;
};

struct RelaunchTest : ShellFixture {
    // Built once, but the hooks used here read the fixture's fields when called, so tests may
    // change those between relaunches. The stack group is left out: a relaunch that used it would
    // throw.
    ShellServices s = services({Group::capture, Group::recording, Group::install});
    StagedUpdate update;
    bool quitRequested = false;

    // Null updates means there is no update to consider.
    void relaunch(const UpdateController* updates = nullptr)
    {
        Relaunch::now({s.settings, s.capture, s.recording, s.windows, s.quit, s.install}, updates, [this] {
            calls << "quit";
            quitRequested = true;
        });
    }
};

const QString kWarning = "exclamationmark.triangle.fill";

} // namespace

TEST_F(RelaunchTest, BusyProgramRefusesWithTheReason)
{
    // Each row stops at the first obstacle: a capture is reported ahead of a running recording,
    // and trim editors are not asked once an annotation editor stays open.
    const struct {
        const char* what;
        bool capture;
        Phase phase;
        bool annotationsClose;
        bool trimsClose;
        QStringList calls;
    } cases[] = {
        {"capture", true, Phase::idle, true, true, {"toast 캡처를 마친 뒤 다시 실행하세요|" + kWarning + "|3"}},
        {"countdown", false, Phase::countdown, true, true,
         {"toast 녹화를 마치면 다시 실행할 수 있습니다.|" + kWarning + "|3"}},
        {"capture and recording", true, Phase::recording, true, true,
         {"toast 캡처를 마친 뒤 다시 실행하세요|" + kWarning + "|3"}},
        {"annotation kept open", false, Phase::idle, false, true,
         {"closeAnnotationEditors", "toast 편집 창을 닫은 뒤 다시 실행하세요|" + kWarning + "|3"}},
        {"trim kept open", false, Phase::idle, true, false,
         {"closeAnnotationEditors", "closeTrimEditors", "toast 편집 창을 닫은 뒤 다시 실행하세요|" + kWarning + "|3"}},
    };
    for (const auto& c : cases) {
        captureBusy = c.capture;
        phase = c.phase;
        annotationEditorsClose = c.annotationsClose;
        trimEditorsClose = c.trimsClose;
        calls.clear();
        relaunch();
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

TEST_F(RelaunchTest, StartedHelperMarksTheRelaunchBeforeQuitting)
{
    relaunch();
    // The first two calls close the editors; the helper comes third, and only its success leads to
    // markRelaunching and quit.
    ASSERT_EQ(calls.size(), 5);
    EXPECT_TRUE(calls.at(2).startsWith("startDetached /bin/sh kivano-relaunch "));
    EXPECT_TRUE(calls.at(2).endsWith(" kivano://settings?section=general"));
    EXPECT_EQ(calls.mid(3), (QStringList{"markRelaunching", "quit"}));
}

TEST_F(RelaunchTest, HelperThatCannotStartLeavesTheProgramRunning)
{
    startError = "No such file";
    relaunch();
    EXPECT_EQ(calls.last(), "toast 다시 실행하지 못했습니다. Kivano을 종료한 뒤 다시 여세요.|" + kWarning + "|4");
    EXPECT_FALSE(calls.contains("markRelaunching"));
    EXPECT_FALSE(quitRequested);
}

TEST_F(RelaunchTest, StagedUpdateInstallsInsteadOfTheHelper)
{
    update.notice_ = UpdateNotice{UpdateNotice::Kind::readyToInstall, "2.0"};
    update.install_ = [this] { calls << "installNow"; };
    relaunch(&update);
    // The installer takes over here: no helper, no mark and no quit from this side.
    EXPECT_EQ(calls, (QStringList{"closeAnnotationEditors", "closeTrimEditors", "installNow"}));

    // An update that is only available, or one without its installer, goes the usual way.
    update.notice_ = UpdateNotice{UpdateNotice::Kind::available, "2.0"};
    calls.clear();
    relaunch(&update);
    EXPECT_TRUE(calls.contains("markRelaunching"));
    update.notice_ = UpdateNotice{UpdateNotice::Kind::readyToInstall, "2.0"};
    update.install_ = {};
    calls.clear();
    relaunch(&update);
    EXPECT_TRUE(calls.contains("markRelaunching"));
}

TEST(RelaunchScript, StartsTheGivenExecutableOnceTheProcessIsGone)
{
    kivano::test::TempHome home;
    const QString stub = home.path() + "/stub";
    const QString out = home.path() + "/started";
    QFile script(stub);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The stub writes each argument followed by |, so the test sees both how many came and where
    // each one ends.
    script.write(QString("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\n").arg(out).toUtf8());
    // Closing flushes the text before the helper runs the file.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess waited;
    waited.start("/bin/sleep", {"30"});
    ASSERT_TRUE(waited.waitForStarted());
    QProcess helper;
    helper.start(Relaunch::kShell, Relaunch::helperArguments(waited.processId(), stub, "kivano://settings?section=general"));
    ASSERT_TRUE(helper.waitForStarted());
    // While the process lives, nothing is started.
    QThread::msleep(500);
    EXPECT_FALSE(QFile::exists(out));
    waited.kill();
    // Reaps the killed child; until then its process id would still exist.
    waited.waitForFinished();
    ASSERT_TRUE(helper.waitForFinished(10000));
    QFile started(out);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll(), "--|kivano://settings?section=general|");
}

TEST(RelaunchScript, ArgumentsNameTheHelperAndTheURLLast)
{
    const QStringList arguments = Relaunch::helperArguments(4242, "/opt/kivano/kivano", "kivano://settings?section=general");
    // After -c and the script, sh takes the next word as $0 and the rest as $1 to $3: process id,
    // executable, URL.
    EXPECT_EQ(arguments, (QStringList{"-c", Relaunch::script(), "kivano-relaunch", "4242", "/opt/kivano/kivano",
                                      "kivano://settings?section=general"}));
    EXPECT_FALSE(Relaunch::script().endsWith('\n'));
    // Six newlines and none at the end make seven lines.
    EXPECT_EQ(Relaunch::script().count('\n'), 6);
}
