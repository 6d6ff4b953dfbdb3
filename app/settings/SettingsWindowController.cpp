/*
 * Keeps the settings window through its whole life: builds it around one model and one view,
 * restores or centres its frame, and brings it forward on request. An event filter on the window
 * does the rest. Activation announces a change, so the sections catch up with what happened while
 * another window was in front; closing stores the frame and lets the focus go back.
 */
#include "app/settings/SettingsWindowController.h"

#include "app/services/FocusRestorer.h"
#include "app/services/MouseScreen.h"
#include "app/settings/SettingsView.h"
#include "platform/bundle/AppIdentity.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"

#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace kivano {

namespace {

constexpr QSize kContentSize(760, 560);

QString frameKey()
{
    return QStringLiteral("NSWindow Frame ") + SettingsWindowController::frameName;
}

} // namespace

SettingsWindowController& SettingsWindowController::shared()
{
    return PerApplication::object<SettingsWindowController>(
        [] { return new SettingsWindowController(SettingsModel::Environment::standard(), UserDefaults::standard()); });
}

// The view keeps a reference to the model, so the model is declared, and thus built, before it.
// The window owns the view and is destroyed before the model, so the view does not outlive what it
// refers to.
SettingsWindowController::SettingsWindowController(SettingsModel::Environment environment, UserDefaults& frames,
                                                   QObject* parent)
    : QObject(parent)
    , model_(std::move(environment))
    , frames_(frames)
    , window_(std::make_unique<QWidget>())
    , view_(new SettingsView(model_, window_.get()))
{
    window_->setWindowTitle(tr("%1 설정").arg(AppIdentity::productName()));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    window_->setMinimumSize(view_->minimumSize());
    window_->resize(kContentSize);
    const auto frame = frames_.dataFor(frameKey());
    // The default size set above stays in force when no frame is stored or the stored one is
    // refused. Centring then subtracts the window's own middle: on a 1920x1080 area at the origin,
    // (959, 539) less (379, 279) puts the corner at (580, 260).
    if (!frame || !window_->restoreGeometry(*frame)) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
    window_->installEventFilter(this);
    // Quitting does not close the window: a frame moved since it opened would be forgotten.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (window_->isVisible())
            saveFrame();
    });
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show(std::optional<SettingsSection> section)
{
    if (section)
        model_.setSection(section);
    const auto current = model_.section();
    qCInfo(Log::app).noquote() << "settings: showing" << SettingsSections::rawValue(current.value_or(SettingsSection::general));
    // Read before show() changes the answer, which is needed on both sides of that call.
    const bool shown = window_->isVisible();
    if (!shown) {
        // The application in front has to be noted while it still is in front, so this comes
        // before the window is shown.
        FocusRestorer::shared().rememberFrontmostApp();
        moveToMouseScreen(window_.get());
        view_->sidebar()->setFocus();
    }
    window_->show();
    window_->raise();
    // A window being mapped is focused by the window manager; asking before the map is done
    // could take the focus back later from an application the user moved to.
    if (shown)
        window_->activateWindow();
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get()) {
        if (event->type() == QEvent::WindowActivate)
            model_.announceChange();
        if (event->type() == QEvent::Close) {
            // The close event reaches the filter before the window is hidden, so the geometry
            // saved is the one on screen.
            saveFrame();
            FocusRestorer::shared().restoreIfNoWindows(window_.get());
        }
    }
    // The events are only watched: the base class answers false, and the window still handles them
    // itself.
    return QObject::eventFilter(watched, event);
}

void SettingsWindowController::saveFrame()
{
    frames_.setData(frameKey(), window_->saveGeometry());
}

} // namespace kivano
