/*
 * Exercises a lock that lets one holder at a time have a folder. The tests work under a throwaway
 * home and check the status of acquire with what accompanies it: a lock object on success, an
 * errno value when the folder cannot be made. The lock lasts as long as that object, so the first
 * test looks up the holder while it lives and again after resetting it.
 */
#include "platform/instance/InstanceLock.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace kivano;
using Status = InstanceLock::Status;

TEST(InstanceLock, CreatesAMissingPrivateFolderAndLocksIt)
{
    test::TempHome home;
    const QString root = home.dataHome() + QStringLiteral("/new/Kivano");
    InstanceLock::Result first = InstanceLock::acquire(root);
    ASSERT_EQ(first.status, Status::acquired);
    EXPECT_TRUE(QFileInfo(root).isDir());
    // Qt reports the owner's rights a second time as those of the current user, so mode 0700 shows
    // up as both sets; the group and other bits must be clear.
    EXPECT_EQ(QFile::permissions(root) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                                     | QFile::WriteUser | QFile::ExeUser);
    EXPECT_TRUE(fcntl(first.lock->descriptor(), F_GETFD) & FD_CLOEXEC) << "programs we start never inherit it";
    EXPECT_EQ(InstanceLock::holder(root), getpid());
    EXPECT_EQ(InstanceLock::executableOf(getpid()), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));

    EXPECT_EQ(InstanceLock::acquire(root).status, Status::heldByAnother) << "a second holder of the folder";
    first.lock.reset();
    EXPECT_FALSE(InstanceLock::holder(root));
    EXPECT_EQ(InstanceLock::acquire(root).status, Status::acquired) << "released with its owner";
}

TEST(InstanceLock, AFolderThatCannotBeMadeIsUnavailableWithItsError)
{
    test::TempHome home;
    const QString file = home.path() + QStringLiteral("/plain-file");
    QFile(file).open(QIODevice::WriteOnly);
    // The parent is a plain file, so the folder cannot be made below it and the system answers
    // ENOTDIR.
    const InstanceLock::Result result = InstanceLock::acquire(file + QStringLiteral("/Kivano"));
    EXPECT_EQ(result.status, Status::unavailable);
    EXPECT_EQ(result.error, ENOTDIR);
    EXPECT_EQ(result.lock, nullptr);
    EXPECT_EQ(InstanceLock::acquire(file).status, Status::unavailable) << "a file where the folder should be";
}
