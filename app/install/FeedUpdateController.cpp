/*
 * Connects the updater with the notice the user sees and with the program's quit. The updater
 * reports through the delegate methods, which change the notice in setNotice. Installing never
 * happens on the spot: installAndRelaunch only marks the wish to reopen and asks for a quit, and
 * applicationWillTerminate then swaps the copy in and starts the relaunch helper.
 */
#include "app/install/FeedUpdateController.h"

#include "app/install/InstallMover.h"
#include "app/shell/Relaunch.h"
#include "platform/bundle/AppFolder.h"
#include "platform/log/Log.h"
#include "platform/update/UpdateArchive.h"

#include <QCoreApplication>
#include <QPointer>

namespace kivano {

// The executable's path is taken from `setup` before the body moves it into the updater.
FeedUpdateController::FeedUpdateController(Updater::Setup setup, Environment environment)
    : env_(std::move(environment)), executable_(AppFolder::executable(setup.appFolder))
{
    // The delegate base is private, so the conversion has to be made here, inside the class;
    // make_unique could not make it.
    updater_ = std::make_unique<Updater>(std::move(setup), static_cast<UpdaterDelegate&>(*this));
    connect(updater_.get(), &Updater::changed, this, &UpdateController::updaterChanged);
}

FeedUpdateController::~FeedUpdateController() = default;

void FeedUpdateController::openNotice()
{
    // A ready notice alone is not enough: without a staged copy the click starts a new check
    // instead.
    if (notice_ && notice_->kind == UpdateNotice::Kind::readyToInstall && updater_->staged()) {
        if (env_.recordingPhase() != RecordingController::Phase::idle) {
            env_.toast(QCoreApplication::translate("UpdateController", "녹화를 마친 뒤에 설치하세요"),
                       QStringLiteral("record.circle"), 1.6);
            return;
        }
        installAndRelaunch();
        return;
    }
    checkForUpdates();
}

void FeedUpdateController::checkForUpdates()
{
    updater_->checkForUpdates();
}

std::function<void()> FeedUpdateController::installNow() const
{
    // An empty function tells the caller that there is nothing to install.
    if (!updater_->staged())
        return {};
    QPointer<FeedUpdateController> self(const_cast<FeedUpdateController*>(this));
    return [self] {
        if (self)
            self->installAndRelaunch();
    };
}

void FeedUpdateController::installAndRelaunch()
{
    // Set before asking, since the quit may go through before any answer comes back. A refused
    // quit clears it, or a later ordinary quit would reopen the program.
    relaunchAtQuit_ = true;
    QPointer<FeedUpdateController> self(this);
    env_.quit([self](bool terminates) {
        if (self && !terminates)
            self->relaunchAtQuit_ = false;
    });
}

void FeedUpdateController::applicationWillTerminate()
{
    if (const auto& staged = updater_->staged()) {
        const QString folder = updater_->appFolder();
        // The folder is checked again because it may have changed since it was staged. A failure
        // here is only logged, and the relaunch below still goes ahead if it was asked for.
        if (!UpdateArchive::holdsBuild(staged->folder, updater_->identifier(), staged->build))
            qCWarning(Log::app).noquote() << "update: the waiting copy at" << staged->folder << "is gone or changed";
        else if (const auto error = InstallMover::swapInUpdate(staged->folder, folder))
            qCWarning(Log::app).noquote() << "update: could not install" << staged->version << ":" << *error;
        else
            qCInfo(Log::app).noquote() << "update: installed" << staged->version << "at" << folder;
    }
    if (!relaunchAtQuit_)
        return;
    // The helper waits for this process to end, then opens whatever copy the folder now holds.
    if (const auto error = env_.startDetached(QString::fromLatin1(Relaunch::kShell),
                                              Relaunch::updateHelperArguments(QCoreApplication::applicationPid(),
                                                                              executable_)))
        qCWarning(Log::app).noquote() << "update: could not start the relaunch helper:" << *error;
}

void FeedUpdateController::updateFound(const QString& version)
{
    setNotice(UpdateNotice::shown(version, notice_));
}

void FeedUpdateController::willInstallOnQuit(const QString& version)
{
    setNotice(UpdateNotice{UpdateNotice::Kind::readyToInstall, version});
    qInfo().noquote() << QStringLiteral("Kivano: update %1 will install on quit").arg(version);
}

void FeedUpdateController::sessionWillFinish()
{
    setNotice(UpdateNotice::afterSessionEnds(notice_));
}

void FeedUpdateController::userCheckFinished(const UserCheckOutcome& outcome)
{
    QPointer<FeedUpdateController> self(this);
    // Goes through openNotice rather than installing directly, so the recording check applies here
    // too.
    env_.showOutcome(outcome, [self] {
        if (self)
            self->openNotice();
    });
}

void FeedUpdateController::setNotice(const std::optional<UpdateNotice>& notice)
{
    if (notice == notice_)
        return;
    // Stored before the signal, so a listener that calls notice() gets the new value.
    notice_ = notice;
    emit noticeChanged();
}

} // namespace kivano
