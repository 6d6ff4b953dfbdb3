/*
 * Exercises InstallMover on real folders in a temporary home: which offer a running copy gets,
 * what question goes with it, and the move itself. makeAppFolder lays out a copy with a chosen
 * build number, and install() stages the new copy under a hidden name, swaps it in and trashes
 * what it replaced. Afterwards buildAt, hiddenEntries and trashInfos read the disk to tell which
 * copy won, whether staging remains and what was trashed. FileFaults makes single file steps fail,
 * to show that a failed install leaves the old copy in place.
 */
#include "app/install/InstallMover.h"
#include "app/install/LoginItems.h"
#include "platform/bundle/Bundle.h"
#include "platform/files/FileFaults.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

using namespace kivano;
using kivano::test::waitUntil;

namespace {

const QString kFeedKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());

// The running copy's information as offerFor takes it. The feed address has to be there: without
// it the offer is `none`, whatever lies in the applications folder.
QJsonObject info(const QString& build, const QString& version = "1.0")
{
    return {{"CFBundleIdentifier", "ai.tamberlin.kivano"}, {"CFBundleName", "Kivano"}, {"CFBundleVersion", build},
            {"CFBundleShortVersionString", version}, {"KivanoUpdateFeedURL", "https://updates.example.com/feed.json"},
            {"KivanoUpdatePublicKey", kFeedKey}};
}

// ASSERT_TRUE in a void helper leaves the helper only, so a file that cannot be opened is recorded
// as a failure and the calling test runs on. Parent folders are made as needed and an existing
// file is overwritten.
void writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    file.setPermissions(permissions);
}

// A small app folder: information, a program, three data files of 1000 bytes and a link.
void makeAppFolder(const QString& folder, const QString& build, const QByteArray& fill)
{
    writeFile(folder + "/Info.json", QJsonDocument(info(build)).toJson());
    writeFile(folder + "/bin/kivano", "#!/bin/sh\n" + fill, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (int i = 0; i < 3; ++i)
        writeFile(folder + QString("/share/kivano/data%1").arg(i), QByteArray(1000, fill.at(0)));
    // The target is relative, so the link still points inside its own folder after a copy or a
    // rename. An absolute one would lead back to the source.
    QFile::link("data0", folder + "/share/kivano/latest");
}

// Tells which copy lies at a path by its build number. An empty string means there is no readable
// information, so a comparison with "9" or "10" fails rather than crashes.
QString buildAt(const QString& folder)
{
    QFile file(folder + "/Info.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("CFBundleVersion").toString();
}

// Staging folders have names such as ".Kivano.install-1", so an empty result means that none was
// left behind. QDir leaves dot names out unless Hidden is asked for, and the filter then drops the
// ordinary names.
QStringList hiddenEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
}

// The Trash keeps one information file per trashed item, so the size of this list is the number of
// items. Hidden is needed because an old copy is trashed under its dotted staging name.
QStringList trashInfos(const test::TempHome& home)
{
    return QDir(home.dataHome() + "/Trash/info").entryList(QDir::Files | QDir::Hidden);
}

// Members are initialised in the order they are declared: `home` has to come first, as both paths
// are worked out from the home folder it sets up.
class InstallMoverTest : public ::testing::Test {
protected:
    test::TempHome home;
    QString source = home.path() + "/Downloads/Kivano";
    QString destination = InstallMover::applicationsFolder() + "/Kivano";
};

} // namespace

TEST(InstallMoverPrompt, TextsPerOffer)
{
    const InstalledApp older{QString("ai.tamberlin.kivano"), "9", "1.0"};
    using K = InstallOffer::Kind;
    const auto replace = InstallMover::prompt({K::replace, older}, InstallPlacement::elsewhere, "1.1");
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->confirm, "바꾸기");
    EXPECT_EQ(replace->cancel, "바꾸지 않기");
    // The pair runs from old to new: "1.0" comes from the installed copy, "1.1" from the argument.
    EXPECT_EQ(replace->versions, std::pair(QString("1.0"), QString("1.1")));
    EXPECT_TRUE(replace->allowsDontAsk);
    EXPECT_TRUE(replace->animatesMove);

    const auto fromMount = InstallMover::prompt({K::move}, InstallPlacement::temporary, "1.1");
    ASSERT_TRUE(fromMount);
    EXPECT_FALSE(fromMount->allowsDontAsk);
    EXPECT_TRUE(fromMount->message.contains("읽기 전용 위치"));
    EXPECT_TRUE(fromMount->message.contains("프로그램 메뉴"));
    EXPECT_FALSE(fromMount->versions);

    const auto notWritable =
        InstallMover::prompt({K::moveWithFileManager, std::nullopt, MoveBlocker::notWritable}, InstallPlacement::elsewhere, "1");
    ASSERT_TRUE(notWritable);
    EXPECT_EQ(notWritable->confirm, "응용 프로그램 폴더 열기");
    EXPECT_FALSE(notWritable->animatesMove);
    // A placeholder left in the text would mean that an argument was not filled in for this
    // blocker.
    EXPECT_FALSE(notWritable->message.contains("%1"));
    EXPECT_FALSE(notWritable->message.contains("관리자 암호"));
    EXPECT_TRUE(notWritable->message.contains("파일 관리자"));
    const auto otherApp =
        InstallMover::prompt({K::moveWithFileManager, std::nullopt, MoveBlocker::otherApp}, InstallPlacement::elsewhere, "1");
    ASSERT_TRUE(otherApp);
    EXPECT_NE(otherApp->message, notWritable->message);

    // These two kinds have nothing to ask, so there is no prompt at all and a caller has to test
    // the optional before using it.
    EXPECT_FALSE(InstallMover::prompt({K::openInstalled, older}, InstallPlacement::elsewhere, "1"));
    EXPECT_FALSE(InstallMover::prompt({}, InstallPlacement::elsewhere, "1"));
}

TEST_F(InstallMoverTest, OfferFromTheFolders)
{
    makeAppFolder(source, "10", "new");
    const auto nothingThere = InstallMover::offerFor(source, info("10"), false);
    ASSERT_TRUE(nothingThere);
    EXPECT_EQ(nothingThere->offer.kind, InstallOffer::Kind::move) << "a missing ~/Applications is made, not refused";
    EXPECT_EQ(nothingThere->destination, destination);

    makeAppFolder(destination, "9", "old");
    // The installed build is 9. A running build 10 is newer and replaces it; a running build 9 is
    // equal, so the installed copy is opened instead. The running build is taken from the passed
    // information: the source folder itself still says 10 in the second call.
    EXPECT_EQ(InstallMover::offerFor(source, info("10"), false)->offer.kind, InstallOffer::Kind::replace);
    EXPECT_EQ(InstallMover::offerFor(source, info("9"), false)->offer.kind, InstallOffer::Kind::openInstalled);

    // Build 10 over build 9 would be a replacement, so the feed address alone makes the difference
    // here. The result still has a value, with the kind `none`.
    QJsonObject noFeed = info("10");
    noFeed.remove("KivanoUpdateFeedURL");
    EXPECT_EQ(InstallMover::offerFor(source, noFeed, false)->offer.kind, InstallOffer::Kind::none);

    // The name becomes the last part of the destination path. A hidden name, a step upwards, a
    // nested path and an empty name are turned away with no result at all, unlike the `none`
    // above.
    for (const char* name : {".Kivano", "..", "a/b", ""}) {
        QJsonObject odd = info("10");
        odd["CFBundleName"] = name;
        EXPECT_FALSE(InstallMover::offerFor(source, odd, false)) << name;
    }
}

TEST_F(InstallMoverTest, NoOfferWhenTheRunningCopyIsTheInstalledOne)
{
    // Either way the offer was to open the installed copy, which is this one: it would start
    // itself again and quit, forever.
    const auto linkedToSource = [&] {
        makeAppFolder(source, "10", "new");
        QDir().mkpath(InstallMover::applicationsFolder());
        EXPECT_TRUE(QFile::link(source, destination));
    };
    // Each `arrange` builds its own layout and returns the path the program is said to run from.
    // The three share one destination, so the loop clears up after each.
    const struct {
        const char* name;
        std::function<QString()> arrange;
    } cases[] = {
        {"~/Applications/Kivano links to the unpacked folder", [&] {
             linkedToSource();
             return source;
         }},
        {"run through the link itself", [&] {
             linkedToSource();
             return destination;
         }},
        {"run from ~/Applications with the home under /tmp",
         [&] {
             makeAppFolder(destination, "10", "new");
             return destination;
         }},
    };
    // A precondition of the cases: the placement expected below is `temporary` because the home
    // lies under the temporary folder.
    ASSERT_TRUE(home.path().startsWith(QDir::tempPath()));
    for (const auto& c : cases) {
        const QString running = c.arrange();
        const auto current = InstallMover::offerFor(running, info("10"), false);
        ASSERT_TRUE(current) << c.name;
        EXPECT_EQ(current->placement, InstallPlacement::temporary) << c.name;
        EXPECT_EQ(current->offer.kind, InstallOffer::Kind::none) << c.name;
        // remove() takes a link away and fails without harm on a real folder, which the next line
        // then deletes. The source goes last, since two of the cases have a link pointing to it.
        QFile::remove(destination);
        QDir(destination).removeRecursively();
        QDir(source).removeRecursively();
    }
}

// The copy in ~/Applications on a read-only mount of its own. Mounting needs root, which the
// test runs have; elsewhere the test is skipped.
TEST_F(InstallMoverTest, NoOfferFromTheInstalledCopyOnAReadOnlyMount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root: cannot mount the read-only folder";
    QDir().mkpath(destination);
    const QByteArray mountPoint = QFile::encodeName(destination);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Set up straight after the mount, so the folder is unmounted on every way out, including a
    // failed ASSERT. As a local it runs before the fixture removes the home, which could not
    // delete a folder that is still mounted. MNT_DETACH works even while something holds the mount
    // open.
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    // The files have to be written while the mount is still writable; the remount then makes the
    // same tmpfs read-only with its contents kept.
    makeAppFolder(destination, "10", "new");
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0) << std::strerror(errno);

    const auto current = InstallMover::offerFor(destination, info("10"), false);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->offer.kind, InstallOffer::Kind::none);
}

TEST_F(InstallMoverTest, ReplaceTrashesTheOldCopyAfterTheSwap)
{
    makeAppFolder(source, "10", "new");
    makeAppFolder(destination, "9", "old");
    // The last argument decides about the source: with true it goes to the Trash too, which makes
    // two items here, and with false it stays and only the old copy is trashed.
    ASSERT_EQ(InstallMover::install(source, destination, true), std::nullopt);
    EXPECT_EQ(buildAt(destination), "10");
    EXPECT_TRUE(QFileInfo(destination + "/bin/kivano").isExecutable());
    // symLinkTarget() gives an absolute path, so this shows that the link was copied as a link and
    // resolves inside the new folder, not back in the source.
    EXPECT_EQ(QFileInfo(destination + "/share/kivano/latest").symLinkTarget(), destination + "/share/kivano/data0");
    EXPECT_EQ(hiddenEntries(InstallMover::applicationsFolder()), QStringList{}) << "no staging left";
    EXPECT_FALSE(QFileInfo::exists(source)) << "the source went to the Trash";
    EXPECT_EQ(trashInfos(home).size(), 2);
    EXPECT_EQ(trashInfos(home).filter(QRegularExpression("^Kivano")).size(), 1) << "the source";
    // After the swap the old copy has the staging name, and it is trashed under that name.
    const QStringList old = trashInfos(home).filter(QRegularExpression("^\\.Kivano\\.install-"));
    ASSERT_EQ(old.size(), 1);
    QFile info(home.dataHome() + "/Trash/info/" + old.front());
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The Trash stores paths percent-encoded with the slashes kept. The leading and closing line
    // breaks make sure that the whole Path line matches, not a longer path that begins the same
    // way.
    EXPECT_TRUE(info.readAll().contains("\nPath=" + QUrl::toPercentEncoding(destination, "/") + "\n"))
        << "the old copy is shown and restored as the folder it was swapped out of";
}

TEST_F(InstallMoverTest, OnANewAccountTheSourceGoesToAHomeTrashMadeForIt)
{
    // No data folder yet: Qt alone would put the source in "files" and "info" below the
    // current folder.
    ASSERT_TRUE(QDir(home.path() + "/.local").removeRecursively());
    makeAppFolder(source, "10", "new");
    // Declared before the guard that restores the current folder: locals are destroyed in reverse
    // order, so the process has left this folder by the time it is deleted.
    QTemporaryDir workingFolder;
    const QString savedCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
    const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(savedCurrent); });

    ASSERT_EQ(InstallMover::install(source, destination, true), std::nullopt);
    EXPECT_EQ(buildAt(destination), "10");
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(buildAt(home.dataHome() + "/Trash/files/Kivano"), "10");
    EXPECT_EQ(trashInfos(home), QStringList{"Kivano.trashinfo"});
    // Nothing may have been put below the current folder, neither "files" nor "info".
    EXPECT_EQ(QDir(workingFolder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(InstallMoverTest, AnAutostartEntryFollowsTheMove)
{
    makeAppFolder(source, "10", "new");
    const QString entry = LoginItems::shared().entryPath();
    // The entry starts out naming the program in the source folder. Without the rewrite it would
    // point to a path that is gone once the source is in the Trash.
    writeFile(entry, LoginItems::entryText("Kivano", source + "/bin/kivano"));
    ASSERT_EQ(InstallMover::install(source, destination, true), std::nullopt);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(LoginItems::entryProgram(QString::fromUtf8(file.readAll())), destination + "/bin/kivano");
}

TEST_F(InstallMoverTest, TheMenuEntryAndItsIconGoToTheUser)
{
    makeAppFolder(source, "10", "new");
    const QString id = Bundle::identifier();
    // The Exec line names a build path that has to be replaced by the installed program, while the
    // arguments after it, "-- %U", have to survive.
    writeFile(source + "/share/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=Kivano\nExec=/build/kivano -- %U\nIcon=" + id.toUtf8() + "\n");
    writeFile(source + "/share/icons/hicolor/scalable/apps/" + id + ".svg", "<svg/>");
    ASSERT_EQ(InstallMover::install(source, destination, true), std::nullopt);

    QFile entry(home.dataHome() + "/applications/" + id + ".desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("\nExec=" + QFile::encodeName(destination) + "/bin/kivano -- %U\n")) << text.toStdString();
    QFile icon(home.dataHome() + "/icons/hicolor/scalable/apps/" + id + ".svg");
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly)) << "the entry's Icon= resolves in the user's theme";
    EXPECT_EQ(icon.readAll(), "<svg/>");
}

TEST_F(InstallMoverTest, CopyFailingPartWayLeavesTheOldCopy)
{
    makeAppFolder(source, "10", "new");
    makeAppFolder(destination, "9", "old");
    // The copy goes in name order: Info.json, bin/kivano, then the data files.
    const qint64 intoSecondDataFile =
        QFileInfo(source + "/Info.json").size() + QFileInfo(source + "/bin/kivano").size() + 1000 + 500;
    // The write fault sits at a byte count over the whole copy. With bin/kivano at 13 bytes
    // ("#!/bin/sh" with its line break is 10, "new" is 3), it strikes 1513 bytes after Info.json:
    // data0 takes 1000 and data1 breaks at 500, so the error names data1. The sync fault comes at
    // the first sync, and its error names the staging folder.
    const struct {
        FileFaults::Fault fault;
        const char* inError;
    } cases[] = {
        {{FileFaults::Step::write, intoSecondDataFile, ENOSPC}, "data1"},
        {{FileFaults::Step::sync, 0, EIO}, ".Kivano.install-"},
    };
    for (const auto& c : cases) {
        {
            // The inner block ends the fault before the checks below. Both cases use the same two
            // folders, which works because a failed install leaves them as they were.
            FileFaults::Injected fault(c.fault);
            const auto error = InstallMover::install(source, destination, true);
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->contains(c.inError)) << error->toStdString();
        }
        EXPECT_EQ(buildAt(destination), "9");
        // Three data files and the link `latest`, which counts as a file because it leads to one.
        EXPECT_EQ(QDir(destination + "/share/kivano").entryList(QDir::Files).size(), 4);
        EXPECT_EQ(hiddenEntries(InstallMover::applicationsFolder()), QStringList{});
        EXPECT_TRUE(QFileInfo::exists(source));
        EXPECT_EQ(trashInfos(home), QStringList{});
    }
}

TEST_F(InstallMoverTest, SwapThroughASetAsideNameWhereExchangeIsRefused)
{
    makeAppFolder(source, "10", "new");
    makeAppFolder(destination, "9", "old");
    {
        // EINVAL is what Linux answers when a file system cannot exchange two names in one step.
        // install() takes it as a cue to go another way: the old copy is first moved to a
        // set-aside name, then the new one takes its place.
        FileFaults::Injected fault({FileFaults::Step::exchange, 0, EINVAL});
        ASSERT_EQ(InstallMover::install(source, destination, false), std::nullopt);
    }
    EXPECT_EQ(buildAt(destination), "10");
    EXPECT_EQ(hiddenEntries(InstallMover::applicationsFolder()), QStringList{});
    EXPECT_EQ(trashInfos(home).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(source));
}

TEST_F(InstallMoverTest, ExchangeFailingOtherwiseChangesNothing)
{
    makeAppFolder(source, "10", "new");
    makeAppFolder(destination, "9", "old");
    {
        // EIO is a real failure and not a lack of support, so there is no second attempt by way of
        // a set-aside name: the error is returned and the staging folder removed.
        FileFaults::Injected fault({FileFaults::Step::exchange, 0, EIO});
        EXPECT_TRUE(InstallMover::install(source, destination, true));
    }
    EXPECT_EQ(buildAt(destination), "9");
    EXPECT_EQ(hiddenEntries(InstallMover::applicationsFolder()), QStringList{});
    EXPECT_TRUE(QFileInfo::exists(source));
}

TEST_F(InstallMoverTest, TrashRefusingTheOldCopySwapsItBack)
{
    // The swap goes through one exchange, or through a set-aside name where the file system
    // refuses it; either way the old copy comes back when the Trash cannot take it.
    for (const int exchangeError : {0, EINVAL}) {
        makeAppFolder(source, "10", "new");
        makeAppFolder(destination, "9", "old");
        // A Trash that takes nothing: its folder is a plain file. Qt then moves into "files" below
        // the working folder, which must not count as the Trash.
        writeFile(home.dataHome() + "/Trash", "not a folder");
        QTemporaryDir workingFolder;
        const QString savedCurrent = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
        const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(savedCurrent); });
        {
            // The optional leaves the fault out altogether in the first pass. It is declared
            // inside the block so that it ends before the results are read.
            std::optional<FileFaults::Injected> fault;
            if (exchangeError)
                fault.emplace(FileFaults::Fault{FileFaults::Step::exchange, 0, exchangeError});
            const auto error = InstallMover::install(source, destination, true);
            ASSERT_TRUE(error) << "reported, not taken for success";
            // The Korean word is "Trash": the error has to name the step that failed.
            EXPECT_TRUE(error->contains("휴지통")) << error->toStdString();
        }
        EXPECT_EQ(buildAt(destination), "9") << exchangeError;
        // The program is read as well as the build number, to show that the files of the old copy
        // came back and not just its information.
        QFile program(destination + "/bin/kivano");
        ASSERT_TRUE(program.open(QIODevice::ReadOnly));
        EXPECT_EQ(program.readAll(), "#!/bin/sh\nold");
        EXPECT_EQ(hiddenEntries(InstallMover::applicationsFolder()), QStringList{}) << "the new copy is gone";
        EXPECT_TRUE(QFileInfo::exists(source + "/Info.json")) << "the source stays";
        // Everything is taken down so that the second pass starts from the same state. Leftovers
        // would clash with it, for example the link, which cannot be made twice.
        QFile::remove(home.dataHome() + "/Trash");
        ASSERT_TRUE(QDir(source).removeRecursively());
        ASSERT_TRUE(QDir(destination).removeRecursively());
    }
}

TEST_F(InstallMoverTest, CopiesRunningFromTheDestinationQuitFirst)
{
    makeAppFolder(source, "10", "new");
    makeAppFolder(destination, "9", "old");
    // A real program is needed, as a script would run as its interpreter from outside the folder.
    // The copy keeps the permissions of /bin/sleep and so can be started.
    ASSERT_TRUE(QFile::copy("/bin/sleep", destination + "/bin/helper"));
    QProcess helper;
    helper.start(destination + "/bin/helper", {"600"});
    ASSERT_TRUE(helper.waitForStarted());
    // The same program started from elsewhere, to show that the choice goes by the folder and not
    // by what is running.
    QProcess outside;
    outside.start("/bin/sleep", {"600"});
    ASSERT_TRUE(outside.waitForStarted());

    ASSERT_EQ(InstallMover::install(source, destination, false), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return helper.state() == QProcess::NotRunning; }));
    EXPECT_EQ(outside.state(), QProcess::Running) << "only programs from the destination";
    EXPECT_EQ(buildAt(destination), "10");
    // Ended and waited for by hand, since install() rightly leaves it alone and it would otherwise
    // sleep on for ten minutes.
    outside.kill();
    outside.waitForFinished();
}

TEST_F(InstallMoverTest, StaleFoldersAtLaunch)
{
    // Four leftovers with no copy at the destination. The "old" one is the user's copy, set aside
    // in a swap that never finished, so it goes back to its place and the build there is 9. The
    // "install" and "update" folders go to the Trash, two items, and the one of the other app is
    // not touched.
    const QString apps = InstallMover::applicationsFolder();
    makeAppFolder(apps + "/.Kivano.install-1", "10", "a");
    makeAppFolder(apps + "/.Kivano.update-2", "10", "b");
    makeAppFolder(apps + "/.Kivano.old-3", "9", "c");
    makeAppFolder(apps + "/.Other.install-4", "1", "d");
    InstallMover::cleanUpStale("Kivano");
    EXPECT_EQ(buildAt(destination), "9") << "a copy set aside comes back";
    EXPECT_EQ(hiddenEntries(apps), QStringList{".Other.install-4"});
    EXPECT_EQ(trashInfos(home).size(), 2);
}
