/*
 * Drives an update from schedule to staged folder. A tick or a user's request begins a check, the
 * feed's answer leads to a download, a worker thread verifies and unpacks the archive, and the
 * result is posted back to the GUI thread, where it becomes staged_. busy_ is held from the start
 * of a check until finish, or until a scheduled find is handed to the delegate, and keeps a second
 * check from starting meanwhile. Apart from prepare, everything here belongs to the GUI thread.
 */
#include "platform/update/Updater.h"

#include "core/install/InstallOffer.h"
#include "platform/bundle/AppFolder.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileSystem.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeRemove.h"
#include "platform/log/Log.h"
#include "platform/update/UpdateArchive.h"
#include "platform/update/UpdateFetch.h"
#include "platform/update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/stat.h>
#include <unistd.h>

namespace kivano {

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Off the GUI thread: the signature first, then the unpacking, then what came out. The archive
// is gone afterwards, and so is the staging folder unless everything held.
std::optional<QString> prepare(const QString& archive, const QString& staging, const UpdateRelease& release,
                               const QString& publicKey, const QString& identifier)
{
    // Each refusal below returns through here, so neither the archive nor a half-unpacked folder
    // outlives it.
    const auto failed = [&](const QString& why) {
        QFile::remove(archive);
        SafeRemove::removeTree(staging);
        return std::optional<QString>(why);
    };
    if (!UpdateSignature::verifyFile(archive, release.signature, publicKey))
        return failed(QStringLiteral("the signature does not match the running copy's key"));
    // mkdir fails on a path that already exists, so success means a new, empty folder, which
    // unpack requires.
    if (::mkdir(QFile::encodeName(staging).constData(), 0755) != 0)
        return failed(QStringLiteral("cannot make %1").arg(staging));
    if (const auto error = UpdateArchive::unpack(archive, staging))
        return failed(*error);
    // The signature vouches for the archive's bytes, not for the release the feed described: a
    // correctly signed archive of another build is refused here.
    if (!UpdateArchive::holdsBuild(staging, identifier, release.build))
        return failed(QStringLiteral("its information names another program or build"));
    QFile::remove(archive);
    return std::nullopt;
}

} // namespace

Updater::Updater(Setup setup, UpdaterDelegate& delegate, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), delegate_(delegate), fetch_(new UpdateFetch(this))
{
    // With these values a scheduled check runs but only announces what it finds; downloading
    // without being asked has to be switched on.
    setup_.defaults->registerDefaults({{automaticallyChecksKey.toStdString(), true},
                                       {automaticallyDownloadsKey.toStdString(), false}});
    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &Updater::tick);
}

Updater::~Updater()
{
    // Deleted by hand, before the wait: this aborts a running transfer without its completion, so
    // no new worker can be started while the last one is waited for.
    delete fetch_;
    preparing_.waitForFinished();
}

bool Updater::canUpdate(const QString& folder)
{
    const InstallPlacement placement = AppFolder::placement(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    // The parent must be writable as well, because the staging folder is created in it.
    return placement != InstallPlacement::temporary && ::access(QFile::encodeName(parent).constData(), W_OK) == 0
        && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

QString Updater::stagingPrefix(const QString& appFolder)
{
    // For an app folder /apps/Foo this gives ".Foo.update-". The cleanup in start and the naming
    // in download both build on it, so they have to agree.
    return QStringLiteral(".%1.update-").arg(QFileInfo(appFolder).fileName());
}

// Call it before any check: a folder staged by this run matches the same pattern and would be
// removed.
void Updater::start()
{
    // What an earlier run left beside the app folder: a download it did not live to install, or
    // the old copy an installed update replaced.
    const QDir parent = QFileInfo(setup_.appFolder).absoluteDir();
    // The names begin with a dot, so they are listed only with the Hidden filter.
    for (const QString& entry : parent.entryList({stagingPrefix(setup_.appFolder) + QLatin1Char('*')},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        SafeRemove::removeTree(parent.filePath(entry));
    // The timer first fires after a full interval, so the tick below makes the first look right
    // away.
    timer_.start();
    tick();
}

void Updater::tick()
{
    // A waiting update stays the one that installs: nothing scheduled replaces it.
    if (!automaticallyChecks() || staged_ || !canCheckNow())
        return;
    const auto last = setup_.defaults->object(lastCheckTimeKey);
    // A stored value that is not a number counts as no earlier check.
    const std::optional<double> lastCheck =
        last && last->is_number() ? std::optional(last->get<double>()) : std::nullopt;
    if (UpdateSchedule::isDue(lastCheck, setup_.now()))
        beginCheck(false);
}

void Updater::checkForUpdates()
{
    // A request made during a check or download is dropped, and the delegate hears nothing of it.
    if (busy_)
        return;
    if (!setup_.updatable) {
        delegate_.userCheckFinished({UserCheckOutcome::Kind::failed, {},
                                     tr("임시 위치나 읽기 전용 위치, 또는 쓸 수 없는 폴더에서 실행 중이라 업데이트할 수 "
                                        "없습니다. 응용 프로그램 폴더로 옮긴 뒤 다시 확인하세요.")});
        return;
    }
    // The find on show ends its session first, so the delegate sees one session close before the
    // next begins. Unlike tick, this path goes on while an update waits, so a newer build can
    // replace it.
    if (presenting_) {
        presenting_ = false;
        delegate_.sessionWillFinish();
    }
    beginCheck(true);
}

bool Updater::automaticallyChecks() const
{
    return setup_.defaults->boolFor(automaticallyChecksKey);
}

void Updater::setAutomaticallyChecks(bool on)
{
    setup_.defaults->set(automaticallyChecksKey, on);
    emit changed();
}

bool Updater::automaticallyDownloads() const
{
    return setup_.defaults->boolFor(automaticallyDownloadsKey);
}

void Updater::setAutomaticallyDownloads(bool on)
{
    setup_.defaults->set(automaticallyDownloadsKey, on);
    emit changed();
}

bool Updater::canCheckNow() const
{
    return setup_.updatable && !busy_;
}

// Callers make sure that no check is running. userInitiated_ holds for the whole session: it
// decides whether a find is downloaded unasked and whether finish reports to the user.
void Updater::beginCheck(bool userInitiated)
{
    busy_ = true;
    userInitiated_ = userInitiated;
    emit changed();
    qCInfo(Log::app).noquote() << "update: checking" << setup_.feed.url.toString(QUrl::RemoveUserInfo)
                               << (userInitiated ? "for the user" : "on schedule");
    fetch_->fetch(setup_.feed.url, UpdateRelease::kMaxFeedBytes, [this](const UpdateFetch::Result& result) {
        // Stored for a failed check too; otherwise an unreachable feed would be asked again at
        // every tick, once a minute.
        setup_.defaults->set(lastCheckTimeKey, setup_.now());
        if (result.failure)
            fail(tr("업데이트 정보를 받지 못했습니다."), result.detail);
        else
            feedArrived(result.data);
    });
}

void Updater::feedArrived(const QByteArray& feed)
{
    // Two layers of optional: the outer one is empty when the feed cannot be read, the inner one
    // when it holds nothing newer than the running build.
    const auto newest = UpdateRelease::newest(feed, setup_.build);
    if (!newest)
        return fail(tr("업데이트 정보를 읽지 못했습니다."), QStringLiteral("the feed is not a list of releases"));
    if (!newest->has_value())
        return finish({UserCheckOutcome::Kind::upToDate, {}, {}});
    const UpdateRelease& release = **newest;
    // The same build already waits, so it is not fetched again.
    if (staged_ && staged_->build == release.build)
        return finish({UserCheckOutcome::Kind::readyToInstall, staged_->version, {}});
    // The session stays open while the find is on show, so busy_ is cleared here rather than
    // through finish, and another check may start. A check by the user skips this and downloads at
    // once.
    if (!userInitiated_ && !automaticallyDownloads()) {
        busy_ = false;
        presenting_ = true;
        emit changed();
        delegate_.updateFound(release.version);
        return;
    }
    download(release);
}

void Updater::download(const UpdateRelease& release)
{
    if (!SafeFile::makePrivateFolder(setup_.downloadFolder))
        return fail(tr("새 버전을 내려받지 못했습니다."), QStringLiteral("no folder %1").arg(setup_.downloadFolder));
    // A download that cannot fit would fill the disk before it fails.
    const std::optional<qint64> free = FileSystem::freeBytes(setup_.downloadFolder);
    // When the free space cannot be told, the download goes ahead.
    if (free && release.length > *free)
        return fail(tr("새 버전을 내려받지 못했습니다."),
                    QStringLiteral("%1 bytes do not fit in the %2 bytes free in %3").arg(release.length).arg(*free).arg(setup_.downloadFolder));
    const QString archive = setup_.downloadFolder + QStringLiteral("/%1.part").arg(newUuid());
    // The release is captured by value: it lives inside feedArrived's local result, which is gone
    // by the time the completion runs.
    fetch_->download(release.url, release.length, archive, [this, release, archive](const UpdateFetch::Result& result) {
        if (result.failure)
            return fail(tr("새 버전을 내려받지 못했습니다."), result.detail);
        const QString staging =
            QFileInfo(setup_.appFolder).absolutePath() + QLatin1Char('/') + stagingPrefix(setup_.appFolder) + newUuid();
        QPointer<Updater> self(this);
        // The worker gets copies of the key and identifier and never follows self, so it does not
        // touch this object's members.
        preparing_ = QtConcurrent::run([self, archive, staging, release, key = setup_.feed.publicKey,
                                        identifier = setup_.identifier] {
            const auto error = prepare(archive, staging, release, key, identifier);
            // Posted to the application object rather than to this one, so it can still run after
            // the updater is gone and then remove a folder nobody will install.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, release, staging, error] {
                    if (self)
                        self->prepared(release, staging, error);
                    else if (!error)
                        SafeRemove::removeTree(staging);
                },
                Qt::QueuedConnection);
        });
    });
}

void Updater::prepared(const UpdateRelease& release, const QString& staging, const std::optional<QString>& error)
{
    // prepare has already removed the archive and folder. An update that waited from before is
    // untouched and still installs.
    if (error)
        return fail(tr("내려받은 새 버전이 올바르지 않아 지웠습니다."), *error);
    // The newer download takes the place of one that waited.
    if (staged_)
        SafeRemove::removeTree(staged_->folder);
    staged_ = Staged{release.version, release.build, staging};
    qCInfo(Log::app).noquote() << "update:" << release.version << "(" << release.build << ") is ready at" << staging;
    // Told before finish, so the delegate knows of the waiting update by the time the session
    // ends.
    delegate_.willInstallOnQuit(release.version);
    finish({UserCheckOutcome::Kind::readyToInstall, release.version, {}});
}

// The message is for the user; the detail goes to the log alone.
void Updater::fail(const QString& message, const QString& detail)
{
    qCWarning(Log::app).noquote() << "update:" << message << detail;
    finish({UserCheckOutcome::Kind::failed, {}, message});
}

void Updater::finish(const UserCheckOutcome& outcome)
{
    // Cleared before anyone is told, so a listener that asks canCheckNow on changed sees the
    // updater idle.
    busy_ = false;
    presenting_ = false;
    emit changed();
    // The outcome of a scheduled check is not reported, so its failure shows only in the log; the
    // session's end is announced either way.
    if (userInitiated_)
        delegate_.userCheckFinished(outcome);
    delegate_.sessionWillFinish();
}

} // namespace kivano
