#pragma once

#include "app/install/UpdateController.h"
#include "app/recording/RecordingController.h"
#include "platform/update/Updater.h"

#include <QStringList>
#include <memory>

namespace kivano {

// The controller of a build with an update feed: it owns the updater, turns what the updater
// finds into the notice, and at quit swaps a waiting update in place of the app folder. Its own
// small dialog answers a check the user started. GUI thread.
class FeedUpdateController : public UpdateController, private UpdaterDelegate {
    Q_OBJECT
public:
    struct Environment {
        std::function<RecordingController::Phase()> recordingPhase;
        std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
        // Asks the program to quit through the quit guard and answers, perhaps later (a quit that
        // waits for exports), whether it terminates.
        std::function<void(std::function<void(bool terminates)>)> quit;
        // Starts a program that outlives this one; the error's description when it cannot.
        std::function<std::optional<QString>(const QString& program, const QStringList& arguments)> startDetached;
        // Shows the end of a check the user started; `install` installs the ready update now.
        std::function<void(const UserCheckOutcome& outcome, std::function<void()> install)> showOutcome;

        static Environment standard();
    };

    FeedUpdateController(Updater::Setup setup, Environment environment);
    ~FeedUpdateController() override;

    std::optional<UpdateNotice> notice() const override { return notice_; }
    void openNotice() override;
    void checkForUpdates() override;
    std::function<void()> installNow() const override;
    Updater* standard() const override { return updater_.get(); }

    // At quit, once the quit guard let it: a waiting update takes the app folder's place and,
    // when the user asked for it, the program opens again from there.
    void applicationWillTerminate();

private:
    void updateFound(const QString& version) override;
    void willInstallOnQuit(const QString& version) override;
    void sessionWillFinish() override;
    void userCheckFinished(const UserCheckOutcome& outcome) override;
    void setNotice(const std::optional<UpdateNotice>& notice);
    void installAndRelaunch();

    Environment env_;
    // Fixed at launch: after the swap the running file's own path names the old copy.
    QString executable_;
    std::unique_ptr<Updater> updater_;
    std::optional<UpdateNotice> notice_;
    bool relaunchAtQuit_ = false;
};

} // namespace kivano
