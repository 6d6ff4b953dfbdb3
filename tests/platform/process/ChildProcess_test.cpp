#include "platform/process/ChildProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace ChildProcess = kivano::ChildProcess;

namespace {

// Waits for a file the started program writes last.
QByteArray awaitFile(const QString& path)
{
    for (int i = 0; i < 500 && !QFile::exists(path + QStringLiteral(".done")); ++i)
        QThread::msleep(10);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A program that outlives us must not write into our output: whatever reads it may have stopped
// by then, and the program's first line would end it.
TEST(ChildProcess, AnOutlivingProgramTakesNoneOfOurOutput)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("fds"));
    const auto error = ChildProcess::startOutliving(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("readlink /proc/$$/fd/1 /proc/$$/fd/2 | cat > \"$0\"; touch \"$0.done\""), report});
    ASSERT_FALSE(error.has_value()) << error->toStdString();
    EXPECT_EQ(awaitFile(report), QByteArray("/dev/null\n/dev/null\n"));
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhy)
{
    const auto error = ChildProcess::startOutliving(QStringLiteral("/nonexistent/program"), {});
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
}
