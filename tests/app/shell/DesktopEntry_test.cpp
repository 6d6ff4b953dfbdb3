/*
 * Checks the built desktop entry as text and with desktop-file-validate, then runs the install
 * script and asks xdg-mime who handles the program's URL scheme. Both tests name the file after
 * the bundle identifier and run outside tools through one helper that waits for them, so exit code
 * and output can be read right after.
 */
#include "core/install/DesktopEntry.h"
#include "platform/bundle/Bundle.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// %1 takes the bundle identifier, the same value the Icon line is checked against.
const QString kEntry = QStringLiteral(KIVANO_TEST_BINARY_DIR "/share/applications/%1.desktop");

QProcess& finished(QProcess& process, const QString& program, const QStringList& arguments)
{
    // Merging has to be set before the start; readAll then returns error output as well, which the
    // validator check relies on.
    process.setProcessChannelMode(QProcess::MergedChannels);
    kivano::test::requireTool(program);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return process;
}

} // namespace

TEST(DesktopEntry, IsValidAndHandsURLsToTheProgram)
{
    const QString path = kEntry.arg(kivano::Bundle::identifier());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    // Quoted only where the rules require it, as the program writes its menu and autostart entries.
    const QString exec = kivano::DesktopEntry::execValue({QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano"), "--"});
    // The newlines on both sides make this match a whole line, so TryExec= or a longer value does
    // not pass.
    EXPECT_TRUE(text.contains("\nExec=" + exec + " %U\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nIcon=" + kivano::Bundle::identifier() + "\n"));
    EXPECT_TRUE(text.contains("\nMimeType=image/png;image/jpeg;image/heic;image/heif;image/tiff;image/bmp;image/gif;"
                              "image/webp;image/avif;x-scheme-handler/"
                              + kivano::Bundle::urlScheme() + ";\n"));

    QProcess validate;
    finished(validate, "desktop-file-validate", {path});
    EXPECT_EQ(validate.exitCode(), 0);
    EXPECT_EQ(validate.readAll(), QByteArray());
}

TEST(DesktopEntry, InstallsForTheUser)
{
    kivano::test::TempHome home;
    QProcess install;
    finished(install, KIVANO_TEST_SOURCE_DIR "/../scripts/install-desktop-entry", {KIVANO_TEST_BINARY_DIR});
    EXPECT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString name = kivano::Bundle::identifier() + ".desktop";
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/applications/" + name));
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/icons/hicolor/scalable/apps/" + kivano::Bundle::identifier() + ".svg"));

    // The program is made the handler of its own URL scheme (image types are only offered).
    QProcess query;
    finished(query, "/usr/bin/xdg-mime", {"query", "default", "x-scheme-handler/" + kivano::Bundle::urlScheme()});
    // xdg-mime ends its answer with a newline, hence trimmed().
    EXPECT_EQ(query.readAll().trimmed(), name.toUtf8());
}
