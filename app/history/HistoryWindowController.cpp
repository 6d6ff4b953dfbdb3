#include "app/history/HistoryWindowController.h"

#include "app/services/FocusRestorer.h"
#include "app/services/MouseScreen.h"
#include "platform/bundle/AppIdentity.h"

#include <QEvent>
#include <QWidget>

namespace kivano {

HistoryWindowController& HistoryWindowController::shared()
{
    static HistoryWindowController* controller = new HistoryWindowController;
    return *controller;
}

HistoryWindowController::HistoryWindowController()
    : window_(std::make_unique<QWidget>())
{
    window_->setWindowTitle(tr("%1 기록").arg(AppIdentity::productName()));
    window_->setMinimumSize(560, 380);
    window_->resize(880, 600);
    window_->installEventFilter(this);
}

HistoryWindowController::~HistoryWindowController() = default;

void HistoryWindowController::show()
{
    const bool shown = window_->isVisible();
    if (!shown) {
        FocusRestorer::shared().rememberFrontmostApp();
        moveToMouseScreen(window_.get());
    }
    window_->show();
    window_->raise();
    // A window being mapped is focused by the window manager. Asked before the map is done, Qt
    // holds the request back and sends it when the map arrives, which may be after the focus was
    // handed to another application: the window would take it back.
    if (shown)
        window_->activateWindow();
}

bool HistoryWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Closing only hides the window; the application the user came from gets the focus back.
    if (watched == window_.get() && event->type() == QEvent::Close)
        FocusRestorer::shared().restoreIfNoWindows(window_.get());
    return QObject::eventFilter(watched, event);
}

} // namespace kivano
