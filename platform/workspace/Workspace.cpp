/*
 * Hands files and folders to the desktop, either by asking the file manager over D-Bus to show an
 * item or by starting the opener program on a URL. Both routes first turn the local path into a
 * percent-encoded file URL. The D-Bus route does not block: its reply is handled later from the
 * event loop, and no bus or an error reply leads to the opener route on the item's folder.
 */
#include "platform/workspace/Workspace.h"

#include "platform/log/Log.h"
#include "platform/process/ChildProcess.h"
#include "platform/session/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

namespace kivano::Workspace {

namespace {

constexpr int kFileManagerTimeoutMs = 2000;

// The desktop's opener. What it starts (a file manager, a viewer) writes its warnings to an
// output of its own, not into this program's.
const QString kOpener = QStringLiteral("/usr/bin/xdg-open");

void startOpener(const QUrl& url)
{
    if (const auto error = ChildProcess::startOutliving(kOpener, {url.toString(QUrl::FullyEncoded)}))
        qCCritical(Log::app).noquote() << "could not start" << kOpener << *error;
}

} // namespace

void reveal(const QString& path)
{
    // Worked out now and captured by value, because the reply arrives after this function has
    // returned. For /data/a/b.png it is /data/a.
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = SessionBus::connection();
    if (!bus.isConnected()) {
        open(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, so even a single file travels in a list.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
        if (watcher->isError()) {
            qCInfo(Log::app) << "no file manager to show the file; opening its folder";
            open(folder);
        }
        // The watcher has no parent, so it has to free itself, and not directly, since this runs
        // inside its own signal.
        watcher->deleteLater();
    });
}

void open(const QString& path)
{
    startOpener(QUrl::fromLocalFile(path));
}

} // namespace kivano::Workspace
