/*
 * Runs Workspace::reveal against the two desktops it may meet. In the first test a stub on the
 * session bus stands for the file manager, and the URIs it is handed are compared. In the second
 * no stub is registered, and a shell script named in BROWSER records what it was asked to open,
 * while the standard error of this process is captured to show that the script's warning stays out
 * of it.
 */
#include "platform/workspace/Workspace.h"

#include "support/CapturedOutput.h"
#include "support/XSession.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

class FileManagerStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

} // namespace

TEST(WorkspaceX, RevealAsksTheFileManagerToSelectTheFile)
{
    startXApplication({.width = 640, .height = 480, .dbus = true});
    QDBusConnection stubBus = xSession().bus();
    FileManagerStub stub;
    // The object is exported before the name is claimed, so a caller that finds the name also
    // finds ShowItems.
    ASSERT_TRUE(stubBus.registerObject("/org/freedesktop/FileManager1", &stub, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(stubBus.registerService("org.freedesktop.FileManager1"));

    Workspace::reveal("/home/someone/Kivano 2026-03-05 at 14.07.09.png");

    ASSERT_TRUE(waitUntil([&] { return !stub.shown.isEmpty(); }));
    // The path arrives as a file URI, so each space in the name has become %20.
    EXPECT_EQ(stub.shown, QStringList{"file:///home/someone/Kivano%202026-03-05%20at%2014.07.09.png"});
}

TEST(WorkspaceX, RevealWithoutAFileManagerOpensTheFolderAndKeepsItsWarningsOutOfOurs)
{
    startXApplication({.width = 640, .height = 480, .dbus = true});
    const QTemporaryDir captures;
    ASSERT_TRUE(captures.isValid());
    QFile shot(captures.filePath("shot.png"));
    ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
    shot.close();
    // The browser the desktop's opener falls back to: it notes what it was asked to open and,
    // like many programs, warns on its standard error first.
    const QTemporaryDir browserHome;
    const QString browser = browserHome.filePath("browser");
    const QString opened = browserHome.filePath("opened");
    QFile script(browser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a .part file and renames it, so once `opened` exists it is complete and
    // the wait below cannot catch it half written.
    script.write(QStringLiteral("#!/bin/sh\necho 'browser warning' >&2\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(opened)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // Set before reveal runs, so that processes started from here inherit it.
    qputenv("BROWSER", browser.toUtf8());

    const QByteArray ourErrors = stderrOf([&] {
        Workspace::reveal(shot.fileName());
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(opened); }));
    });
    qunsetenv("BROWSER");

    QFile asked(opened);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl::fromUserInput(QString::fromUtf8(asked.readAll())).toLocalFile(), captures.path());
    EXPECT_FALSE(ourErrors.contains("browser warning")) << ourErrors.toStdString();
}

#include "Workspace_xtest.moc"
