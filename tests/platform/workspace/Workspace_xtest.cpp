#include "platform/workspace/Workspace.h"

#include "support/XSession.h"

#include <QDBusConnection>
#include <QDesktopServices>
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

class OpenedURLs : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    Q_INVOKABLE void openUrl(const QUrl& url) { urls.append(url); }
};

} // namespace

TEST(WorkspaceX, RevealAsksTheFileManagerToSelectTheFile)
{
    startXApplication({.width = 640, .height = 480, .dbus = true});
    OpenedURLs opened;
    QDesktopServices::setUrlHandler("file", &opened, "openUrl");
    QDBusConnection stubBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager-stub");
    FileManagerStub stub;
    ASSERT_TRUE(stubBus.registerObject("/org/freedesktop/FileManager1", &stub, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(stubBus.registerService("org.freedesktop.FileManager1"));

    Workspace::reveal("/home/someone/Kivano 2026-03-05 at 14.07.09.png");

    ASSERT_TRUE(waitUntil([&] { return !stub.shown.isEmpty(); }));
    EXPECT_EQ(stub.shown, QStringList{"file:///home/someone/Kivano%202026-03-05%20at%2014.07.09.png"});
    EXPECT_TRUE(opened.urls.isEmpty());
    QDesktopServices::unsetUrlHandler("file");
}

TEST(WorkspaceX, RevealWithoutAFileManagerOpensTheFolder)
{
    startXApplication({.width = 640, .height = 480, .dbus = true});
    OpenedURLs opened;
    QDesktopServices::setUrlHandler("file", &opened, "openUrl");

    Workspace::reveal("/home/someone/Captures/shot.png");

    ASSERT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile("/home/someone/Captures")});
    QDesktopServices::unsetUrlHandler("file");
}

#include "Workspace_xtest.moc"
