#pragma once

#include "core/install/UpdateFeed.h"
#include "core/install/UpdateRelease.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace kivano {

class UpdateFetch;
class UserDefaults;

// What a check the user started ended with, for the updater's own small dialog.
struct UserCheckOutcome {
    enum class Kind { upToDate, readyToInstall, failed };
    Kind kind = Kind::upToDate;
    // The update ready to install.
    QString version;
    // Why the check failed, in the user's words.
    QString message;
};

// Who hears what the updater finds. GUI thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // A scheduled check found `version` and leaves showing it to the program.
    virtual void updateFound(const QString& version) = 0;
    // A downloaded and checked update waits beside the app folder to be swapped in at quit.
    virtual void willInstallOnQuit(const QString& version) = 0;
    // The update session ends.
    virtual void sessionWillFinish() = 0;
    virtual void userCheckFinished(const UserCheckOutcome& outcome) = 0;
};

// The program's updater. It reads the release feed, downloads the newest strictly newer build,
// checks its Ed25519 signature with the running copy's key before anything is unpacked, unpacks it
// beside the app folder as ".<name>.update-<uuid>" and checks what came out; the program swaps it
// in at quit. Scheduled checks run at start and then daily while automatic checks are on, and not
// at all while an update waits to install. GUI thread.
class Updater : public QObject {
    Q_OBJECT
public:
    static inline const QString automaticallyChecksKey = QStringLiteral("updater.automaticallyChecks");
    static inline const QString automaticallyDownloadsKey = QStringLiteral("updater.automaticallyDownloads");
    // Seconds since 1 January 2001 UTC.
    static inline const QString lastCheckTimeKey = QStringLiteral("updater.lastCheckTime");
    // How often the updater looks whether a scheduled check is due.
    static constexpr int tickMs = 60 * 1000;

    struct Setup {
        UpdateFeed feed;
        // The running app folder and the identity of the program in it.
        QString appFolder;
        QString identifier;
        QString build;
        // Where archives are downloaded to.
        QString downloadFolder;
        // False for an app folder where an update cannot be put: a read-only or temporary
        // placement, or a folder this user cannot write.
        bool updatable = false;
        UserDefaults* defaults = nullptr;
        // Now, in seconds since 1 January 2001 UTC.
        std::function<double()> now;
    };

    struct Staged {
        QString version;
        QString build;
        QString folder;
    };

    Updater(Setup setup, UpdaterDelegate& delegate, QObject* parent = nullptr);
    ~Updater() override;

    // Whether an update can be put in place of the app folder at `folder`.
    static bool canUpdate(const QString& folder);
    // ".<name>.update-": how staging folders beside the app folder begin.
    static QString stagingPrefix(const QString& appFolder);

    const UpdateFeed& feed() const { return setup_.feed; }
    const QString& appFolder() const { return setup_.appFolder; }
    const QString& identifier() const { return setup_.identifier; }

    // Removes what earlier runs left beside the app folder and starts the daily schedule; a check
    // is due at once when none was made in the last day.
    void start();
    // A scheduled check, when one is due and may run.
    void tick();
    // A check the user started; its end reaches the delegate's dialog.
    void checkForUpdates();

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool on);
    // Not while a check or download is under way, nor where no update can be put.
    bool canCheckNow() const;
    // The update waiting to install at quit.
    const std::optional<Staged>& staged() const { return staged_; }

signals:
    // The automatic-check or -download switch, or whether a check can start, changed.
    void changed();

private:
    void beginCheck(bool userInitiated);
    void feedArrived(const QByteArray& feed);
    void download(const UpdateRelease& release);
    void prepared(const UpdateRelease& release, const QString& staging, const std::optional<QString>& error);
    void finish(const UserCheckOutcome& outcome);
    void fail(const QString& message, const QString& detail);

    Setup setup_;
    UpdaterDelegate& delegate_;
    UpdateFetch* fetch_;
    QTimer timer_;
    QFuture<void> preparing_;
    bool busy_ = false;
    bool userInitiated_ = false;
    // A scheduled check's find is on show until the user checks or a later check ends.
    bool presenting_ = false;
    std::optional<Staged> staged_;
};

} // namespace kivano
