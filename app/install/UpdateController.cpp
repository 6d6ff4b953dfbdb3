/*
 * Connects the feed updater to the running program. `make` reads the app folder and its feed,
 * fills in the updater's setup, creates the controller and starts it. The environment given to it
 * reaches the recording state, toasts, quitting, process launching and the outcome dialog through
 * functions, looked up when they are called.
 */
#include "app/install/UpdateController.h"

#include "app/install/FeedUpdateController.h"
#include "app/install/UpdateDialog.h"
#include "app/services/Toast.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/QuitGuard.h"
#include "core/foundation/Date.h"
#include "platform/bundle/AppFolder.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <memory>

namespace kivano {

FeedUpdateController::Environment FeedUpdateController::Environment::standard()
{
    Environment e;
    e.recordingPhase = [] { return RecordingController::shared().phase(); };
    e.toast = &Toast::show;
    e.quit = [](std::function<void(bool)> answer) {
        AppDelegate* delegate = AppDelegate::shared();
        // With no delegate there is nothing to quit, so the caller is told no at once.
        if (!delegate)
            return answer(false);
        QuitGuard& guard = QuitGuard::shared();
        const QuitReply reply = guard.shouldTerminate();
        if (reply == QuitReply::later) {
            // The guard answers once the exports it waits for end, or the user cancels.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(&guard, &QuitGuard::waitingQuitAnswered, &guard,
                                           [connection, answer](bool terminates) {
                                               // Disconnecting first makes this a single answer; a
                                               // later quit's signal does not reach it. The handle
                                               // is shared because `connect` returns it only after
                                               // the lambda has been made.
                                               QObject::disconnect(*connection);
                                               answer(terminates);
                                           });
            return;
        }
        // The caller hears the answer before termination begins, and a refused quit answers false.
        answer(reply == QuitReply::now);
        if (reply == QuitReply::now)
            delegate->terminate();
    };
    // A returned string is the reason for a failed launch.
    e.startDetached = [](const QString& program, const QStringList& arguments) -> std::optional<QString> {
        AppDelegate* delegate = AppDelegate::shared();
        if (!delegate)
            return QStringLiteral("the program is not running");
        return delegate->services().quit.startDetached(program, arguments);
    };
    e.showOutcome = &UpdateDialog::show;
    return e;
}

std::shared_ptr<UpdateController> UpdateController::make()
{
    const auto folder = AppFolder::running();
    // Either one missing gives a null controller, so callers must be ready for null.
    const auto feed = UpdateFeed::fromInfo(AppFolder::runningInfo());
    if (!folder || !feed)
        return nullptr;
    // Downloads get a folder of their own under the user's generic cache, named after the bundle
    // identifier and ending in "/updates".
    Updater::Setup setup{
        *feed,
        *folder,
        Bundle::identifier(),
        Bundle::version(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
            + Bundle::identifier() + QStringLiteral("/updates"),
        Updater::canUpdate(*folder),
        &UserDefaults::standard(),
        [] { return Date::fromDateTime(QDateTime::currentDateTimeUtc()).secondsSinceReferenceDate; },
    };
    auto controller = std::make_shared<FeedUpdateController>(std::move(setup), FeedUpdateController::Environment::standard());
    // Connected before the start, so a quit right afterwards is already handled. With the
    // controller as receiver, the connection ends when it is destroyed.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, controller.get(),
                     &FeedUpdateController::applicationWillTerminate);
    controller->standard()->start();
    return controller;
}

} // namespace kivano
