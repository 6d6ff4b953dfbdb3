#include "platform/process/RunningCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;

namespace {

// A program file of its own inside an app folder, and one outside it.
class RunningCopiesTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString folder = QFileInfo(temp.path()).canonicalFilePath() + "/Kivano";
    QString copy = folder + "/bin/sleep";

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder + "/bin"));
        ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
    }

    static std::unique_ptr<QProcess> start(const QString& program)
    {
        auto process = std::make_unique<QProcess>();
        process->start(program, {"600"});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Whether the process has ended; QProcess may already know it from the event loop.
    static bool ended(QProcess& process) { return process.state() == QProcess::NotRunning || process.waitForFinished(); }

    static void end(QProcess& process)
    {
        process.kill();
        EXPECT_TRUE(process.waitForFinished());
    }
};

// Starts `program` as process `pid` by setting the kernel's last handed-out id just below it;
// other processes may take the id first, so it tries a few times. Null when it cannot.
std::unique_ptr<QProcess> startWithPid(const QString& program, qint64 pid)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile last("/proc/sys/kernel/ns_last_pid");
        if (!last.open(QIODevice::WriteOnly) || last.write(QByteArray::number(pid - 1)) < 0 || !last.flush())
            return nullptr;
        last.close();
        auto process = std::make_unique<QProcess>();
        process->start(program, {"600"});
        if (!process->waitForStarted())
            return nullptr;
        if (process->processId() == pid)
            return process;
        process->kill();
        process->waitForFinished();
    }
    return nullptr;
}

} // namespace

TEST_F(RunningCopiesTest, OnlyAProcessOfAProgramInsideTheFolderIsACopy)
{
    const auto inside = start(copy);
    const auto outside = start("/bin/sleep");
    const auto ended = start(copy);
    const qint64 endedPid = ended->processId();
    end(*ended);

    EXPECT_TRUE(RunningCopies::Handle(int(inside->processId())).isCopyIn(folder));
    EXPECT_FALSE(RunningCopies::Handle(int(outside->processId())).isCopyIn(folder));
    EXPECT_FALSE(RunningCopies::Handle(int(inside->processId())).isCopyIn(folder + "/bin/other"));
    EXPECT_FALSE(RunningCopies::Handle(int(endedPid)).isCopyIn(folder));
    EXPECT_EQ(RunningCopies::inFolder(folder), QList<int>{int(inside->processId())});
    end(*inside);
    end(*outside);
}

TEST_F(RunningCopiesTest, AHandleWhoseProcessEndedIsNoCopyEvenWhenItsIdNowNamesOne)
{
    auto first = start(copy);
    const qint64 pid = first->processId();
    const RunningCopies::Handle handle{int(pid)};
    ASSERT_TRUE(handle.isCopyIn(folder));
    end(*first);

    const auto successor = startWithPid(copy, pid);
    if (!successor)
        GTEST_SKIP() << "the process id cannot be handed out again here";
    // /proc now describes the successor, a copy; the handle names the ended process.
    EXPECT_FALSE(handle.isCopyIn(folder));
    EXPECT_TRUE(RunningCopies::Handle(int(pid)).isCopyIn(folder));
    end(*successor);
}

TEST_F(RunningCopiesTest, QuitEndsTheCopiesAndNothingElse)
{
    const auto first = start(copy);
    const auto second = start(copy);
    const auto outside = start("/bin/sleep");
    EXPECT_TRUE(RunningCopies::quit(folder));
    EXPECT_TRUE(ended(*first));
    EXPECT_TRUE(ended(*second));
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(outside->state(), QProcess::Running);
    end(*outside);
}
