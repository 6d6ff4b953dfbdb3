/*
 * Builds small tar.gz files and checks what UpdateArchive::unpack lets into a staging folder. It
 * returns nullopt on success and the reason as text on refusal. Refusal comes at two points: bad
 * member names are caught from the listing with nothing written, while bad links and special files
 * are caught after extraction, so members may remain in the folder.
 */
#include "platform/update/UpdateArchive.h"
#include "support/TempHome.h"
#include "support/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

class UpdateArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Staging lies two levels below the temporary home, so a member that climbs out lands in a
        // place the tests can look at: "../evil" would become apps/evil.
        staging = home.path() + "/apps/staging";
        ASSERT_TRUE(QDir().mkpath(staging));
    }

    // `tar` written as an archive, then unpacked into the staging folder.
    std::optional<QString> unpack(const TarBuilder& tar)
    {
        const QString archive = home.path() + "/update.tar.gz";
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tar.gzipped());
        // Closing flushes the buffered bytes; the archive is opened again by path on the next line
        // and must be complete by then.
        file.close();
        return UpdateArchive::unpack(archive, staging);
    }

    QStringList unpacked() const
    {
        // Hidden and System bring in dot files, FIFOs and broken links, which a plain listing
        // would leave out, so an empty list really means an empty folder.
        return QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    TempHome home;
    QString staging;
};

} // namespace

TEST_F(UpdateArchiveTest, AnAppFolderUnpacksWithItsLinksInside)
{
    // "..data" starts with two dots but is an ordinary name: a path part is a climb only if it is
    // exactly "..".
    ASSERT_EQ(unpack(appFolderArchive("ai.example.app", "41").file("./lib/..data", "dots in a name")), std::nullopt);
    EXPECT_TRUE(UpdateArchive::holdsBuild(staging, "ai.example.app", "41"));
    EXPECT_FALSE(UpdateArchive::holdsBuild(staging, "ai.example.app", "42"));
    EXPECT_EQ(QFileInfo(staging + "/lib/libkivano.so").symLinkTarget(), QFileInfo(staging + "/lib/libkivano.so.1").filePath());
    EXPECT_TRUE(QFile::exists(staging + "/lib/..data"));
}

// A name that climbs out or starts at the root is refused from the listing: not even the members
// before it are written.
TEST_F(UpdateArchiveTest, MembersNamedOutOfTheFolderAreRefusedBeforeAnythingIsWritten)
{
    // "bin/.." leads back to the staging folder itself and is refused all the same, so the rule
    // looks at the parts of the name and not at where they end up.
    const char* names[] = {"../evil", "./bin/../../evil", "bin/..", "/tmp/evil", "..", "./a/../../../evil"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto refused = unpack(TarBuilder().folder("./").file("./first", "written first").file(name, "x"));
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->contains("unsafe member")) << refused->toStdString();
        // The folder is not emptied between names, so one stray file would fail all the later
        // rounds too.
        EXPECT_EQ(unpacked(), QStringList());
        EXPECT_FALSE(QFile::exists(home.path() + "/apps/evil"));
    }
}

// What tar writes inside the folder is checked before anything of it is used: links must stay
// inside, as written and once followed, and nothing but folders, files and links may appear.
TEST_F(UpdateArchiveTest, LinksOutOfTheFolderAndSpecialFilesAreRefused)
{
    // The offender is the link's own path below staging, not its target: for the link to "/etc"
    // the message ends in staging + "/etc". The sibling case resolves to apps/staging-other, which
    // begins with the same characters as apps/staging, so comparing bare string prefixes would let
    // it through.
    const struct {
        const char* label;
        TarBuilder tar;
        QString offender;
    } cases[] = {
        {"a link to an absolute path", TarBuilder().folder("./").symlink("./etc", "/etc"), "/etc"},
        {"a link that climbs out", TarBuilder().folder("./bin").symlink("./bin/up", "../../.."), "/bin/up"},
        {"a link to a sibling folder", TarBuilder().folder("./bin").symlink("./bin/out", "../../staging-other"), "/bin/out"},
        {"a FIFO", TarBuilder().folder("./bin").fifo("./bin/pipe"), "/bin/pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Extraction comes before this check, so a refused archive can leave members behind; each
        // case starts from an empty folder.
        QDir(staging).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(staging));
        const auto refused = unpack(c.tar);
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->startsWith("unsafe file")) << refused->toStdString();
        EXPECT_TRUE(refused->endsWith(staging + c.offender)) << refused->toStdString();
    }
}

TEST_F(UpdateArchiveTest, WhatIsNoArchiveIsRefusedWithTarsReason)
{
    const QString archive = home.path() + "/update.tar.gz";
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, signed");
    file.close();
    const auto refused = UpdateArchive::unpack(archive, staging);
    ASSERT_TRUE(refused.has_value());
    // The wording comes from tar and can vary, so the test asks only that there is some.
    EXPECT_FALSE(refused->isEmpty());
    EXPECT_EQ(unpacked(), QStringList());
}
