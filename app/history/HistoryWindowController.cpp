#include "app/history/HistoryWindowController.h"

#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryThumbnails.h"
#include "app/history/HistoryView.h"
#include "app/services/FocusRestorer.h"
#include "app/services/MouseScreen.h"
#include "app/services/Settings.h"
#include "app/shell/AppDelegate.h"
#include "app/stack/ImageDropTarget.h"
#include "app/stack/ItemActions.h"
#include "app/stack/QuickLookController.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/DropHighlight.h"
#include "platform/bundle/AppIdentity.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/PerApplication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

namespace kivano {

namespace {

// The window's frame is kept under this name between runs.
const QString kFrameKey = QStringLiteral("KivanoHistoryWindow");

HistoryView::Environment standardEnvironment()
{
    HistoryView::Environment environment;
    environment.grid = {&CaptureStore::shared(), &ItemActions::shared(), &HistoryThumbnails::shared(),
                        &QuickLookController::shared(), [] { return Settings::shared().exportFolder(); }};
    environment.notifications = &NotificationCenter::defaultCenter();
    environment.historyDays = [] { return Settings::shared().historyDays(); };
    environment.showMenu = [] {
        AppDelegate* delegate = AppDelegate::shared();
        if (!delegate)
            return;
        delegate->statusMenu().clear();
        delegate->buildMenu(delegate->statusMenu());
        delegate->statusMenu().popup(QCursor::pos());
    };
    return environment;
}

} // namespace

HistoryWindowController& HistoryWindowController::shared()
{
    return PerApplication::object<HistoryWindowController>([] { return new HistoryWindowController; });
}

HistoryWindowController::HistoryWindowController()
    : HistoryWindowController(standardEnvironment(), UserDefaults::standard())
{
}

HistoryWindowController::HistoryWindowController(HistoryView::Environment environment, UserDefaults& defaults)
    : window_(std::make_unique<QWidget>()), defaults_(defaults)
{
    window_->setWindowTitle(tr("%1 기록").arg(AppIdentity::productName()));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    environment.closeWindow = [window = window_.get()] { window->close(); };
    ItemActions& actions = *environment.grid.actions;
    CaptureStore& store = *environment.grid.store;
    view_ = new HistoryView(std::move(environment), window_.get());
    layout->addWidget(view_);
    dropHighlight_ = new DropHighlight(window_.get());
    new ImageDropTarget(window_.get(), actions, store, [this](bool over) { dropHighlight_->setShown(over); });
    window_->resize(880, 600);
    if (const auto frame = defaults_.dataFor(kFrameKey))
        placed_ = window_->restoreGeometry(*frame);
    window_->installEventFilter(this);
    // Quitting does not close the window: a frame moved since it opened would be forgotten.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (window_->isVisible())
            saveFrame();
    });
}

HistoryWindowController::~HistoryWindowController() = default;

void HistoryWindowController::show()
{
    const bool shown = window_->isVisible();
    if (!shown) {
        FocusRestorer::shared().rememberFrontmostApp();
        // Opened for the first time with no frame from an earlier run, it comes up in the middle
        // of the pointer's screen rather than wherever the window manager would put it.
        if (placed_)
            moveToMouseScreen(window_.get());
        else
            centreOnMouseScreen(window_.get());
        placed_ = true;
    }
    window_->show();
    window_->raise();
    // A window being mapped is focused by the window manager. Asked before the map is done, Qt
    // holds the request back and sends it when the map arrives, which may be after the focus was
    // handed to another application: the window would take it back.
    if (shown)
        window_->activateWindow();
}

void HistoryWindowController::saveFrame()
{
    defaults_.setData(kFrameKey, window_->saveGeometry());
}

bool HistoryWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Closing only hides the window: it opens again with nothing selected, where it was left,
    // and the application the user came from gets the focus back.
    if (watched == window_.get() && event->type() == QEvent::Close) {
        view_->grid().view()->deselectAll();
        saveFrame();
        FocusRestorer::shared().restoreIfNoWindows(window_.get());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kivano
