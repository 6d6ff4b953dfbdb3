#include "app/history/HistoryWindowController.h"

#include "app/store/MouseScreen.h"
#include "platform/bundle/AppIdentity.h"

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
}

HistoryWindowController::~HistoryWindowController() = default;

void HistoryWindowController::show()
{
    if (!window_->isVisible())
        moveToMouseScreen(window_.get());
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace kivano
