/*
 * Keeps two memories of other applications: previousApp_, which restore() hands the focus to and
 * then forgets, and lastOtherApp_, which tracking updates on each activation. The remember calls
 * fill the first before a window comes up, falling back on the second when this program is already
 * in front. Neither takes this program's own process, so the focus is not handed back to itself.
 */
#include "app/services/FocusRestorer.h"

#include "platform/process/PerApplication.h"

#include <QApplication>
#include <QWidget>

namespace kivano {

FocusRestorer::FocusRestorer(AppActivation& activation) : activation_(activation) {}

FocusRestorer& FocusRestorer::shared()
{
    return PerApplication::object<FocusRestorer>([] { return new FocusRestorer(AppActivation::system()); });
}

bool FocusRestorer::isThisProgram(const RunningApp& app) const
{
    return app.pid == QCoreApplication::applicationPid();
}

bool FocusRestorer::hasTitledWindow(const QWidget* except)
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == except || !window->isVisible())
            continue;
        const Qt::WindowFlags flags = window->windowFlags();
        // Popups, tool tips and tool windows are top-level widgets too; the type test leaves them
        // out, and the flags leave out frameless overlays.
        const bool framed = !flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::BypassWindowManagerHint);
        if (framed && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
            return true;
    }
    return false;
}

void FocusRestorer::startTrackingOtherApps()
{
    // A second call would connect the handler twice.
    if (tracking_)
        return;
    tracking_ = true;
    const auto front = activation_.frontmostApp();
    if (!front || !isThisProgram(*front))
        lastOtherApp_ = front;
    QObject::connect(&activation_, &AppActivation::appActivated, &activation_, [this](const RunningApp& app) {
        if (!isThisProgram(app))
            lastOtherApp_ = app;
    });
    activation_.startWatching();
}

std::optional<RunningApp> FocusRestorer::rememberFrontmostApp()
{
    const auto front = activation_.frontmostApp();
    // With nothing in front the memory is overwritten with none; it is kept only while this
    // program is in front.
    if (!front || !isThisProgram(*front))
        previousApp_ = front;
    return previousApp_;
}

std::optional<RunningApp> FocusRestorer::rememberLastOtherApp()
{
    const auto front = activation_.frontmostApp();
    if (front && !isThisProgram(*front)) {
        previousApp_ = front;
        return previousApp_;
    }
    // Reached when this program or nothing is in front. If the tracked application has quit, the
    // earlier choice stands.
    if (lastOtherApp_ && !activation_.isTerminated(*lastOtherApp_))
        previousApp_ = lastOtherApp_;
    return previousApp_;
}

void FocusRestorer::restoreIfNoWindows(const QWidget* closing)
{
    if (hasTitledWindow(closing))
        return;
    restore();
}

void FocusRestorer::restore()
{
    // Emptied before activating, so a second restore() does nothing until an application is
    // remembered again.
    const auto app = std::exchange(previousApp_, std::nullopt);
    if (app)
        activate(*app);
}

void FocusRestorer::activate(const RunningApp& app)
{
    if (activation_.isTerminated(app))
        return;
    // The remembered application is getting the focus now, so a later restore() must not bring it
    // forward again.
    if (previousApp_ == app)
        previousApp_.reset();
    activation_.activate(app);
}

void FocusRestorer::yieldIfActiveWithoutWindows()
{
    if (!QApplication::activeWindow() || hasTitledWindow())
        return;
    // A failed activation also falls through to deactivate(), so the focus is given up either way.
    if (lastOtherApp_ && !activation_.isTerminated(*lastOtherApp_) && activation_.activate(*lastOtherApp_))
        return;
    activation_.deactivate();
}

} // namespace kivano
