/*
 * Fills the status menu from the state at the moment it opens. build() makes a short-lived
 * Builder, which takes the hot-key assignments and the recording phase once, clears the menu and
 * adds the sections from top to bottom. Because the menu is rebuilt rather than updated, titles,
 * check marks and enabled rows need no upkeep while it is closed. The row handlers outlive the
 * Builder, so they hold copies of hooks or guarded pointers, never the Builder itself.
 */
#include "app/shell/StatusMenu.h"

#include "app/install/UpdateController.h"
#include "app/shell/AppDelegate.h"
#include "app/services/Symbols.h"
#include "core/shell/HotkeyKeySequence.h"
#include "platform/bundle/AppIdentity.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace kivano::StatusMenu {

namespace {

using Phase = RecordingController::Phase;

QString tr(const char* text)
{
    // Free functions have no class to take a translation context from, so it is named here. Text
    // without a translation comes back as it is.
    return QCoreApplication::translate("StatusMenu", text);
}

// Holds what one rebuild needs; the phase is read once, so all sections agree on it even if the
// recording moves on meanwhile.
class Builder {
public:
    Builder(QMenu& menu, AppDelegate& delegate, const Hooks& hooks)
        : menu_(menu), delegate_(delegate), hooks_(hooks), assignments_(hooks_.settings.assignments()),
          phase_(hooks_.recording.recordingPhase())
    {
    }

    void build();

private:
    QAction* item(const QString& title, const QString& symbol, std::function<void()> handler)
    {
        QAction* action = menu_.addAction(title);
        if (!symbol.isEmpty()) {
            // Read on each rebuild, so the symbols follow a change between light and dark
            // palettes.
            const QColor tint = QGuiApplication::palette().color(QPalette::WindowText);
            action->setIcon(QIcon(Symbols::pixmap(symbol, 13, tint, menu_.devicePixelRatioF())));
        }
        // An empty handler leaves the row unconnected, as for the plain notice of failed hot keys.
        // The menu is the context object, so the connection ends with it.
        if (handler)
            QObject::connect(action, &QAction::triggered, &menu_, std::move(handler));
        return action;
    }

    void shortcut(QAction* action, const QKeySequence& keys)
    {
        action->setShortcut(keys);
        // Only a label: the global hot key, not the menu, answers the key.
        action->setShortcutContext(Qt::WidgetShortcut);
    }

    // The row of an action, showing its key when its combination was registered or failed.
    QAction* shortcutItem(HotkeyAction action, const QString& symbol, const QString& title = {})
    {
        // Guarded, because the row stays in the menu after the build and the delegate could be
        // gone when it is chosen.
        QPointer<AppDelegate> delegate(&delegate_);
        QAction* row = item(title.isEmpty() ? HotkeyActions::title(action) : title, symbol, [delegate, action] {
            if (delegate)
                delegate->perform(action);
        });
        // An action without such a hot key still gets its row, just without a key beside the
        // title.
        if (const auto hotkey = assignments_.registeredHotkey(HotkeyActions::name(action)))
            shortcut(row, keySequence(*hotkey));
        return row;
    }

    void updateRows();
    void recordingRows();
    void captureRows();
    void stackRows();
    void windowRows();

    QMenu& menu_;
    AppDelegate& delegate_;
    const Hooks& hooks_;
    // This and phase_ are initialised through hooks_, so they must stay declared after it: members
    // are initialised in order of declaration.
    const HotkeyAssignments assignments_;
    const Phase phase_;
};

void Builder::build()
{
    // Removes the rows of the last opening; without it every opening would add another full set.
    menu_.clear();
    updateRows();
    recordingRows();
    captureRows();
    menu_.addSeparator();
    stackRows();
    menu_.addSeparator();
    windowRows();
    menu_.addSeparator();
    QPointer<AppDelegate> delegate(&delegate_);
    QAction* quit = item(tr("%1 종료").arg(AppIdentity::productName()), {}, [delegate] {
        if (delegate)
            delegate->requestQuit();
    });
    shortcut(quit, QKeySequence(Qt::ControlModifier | Qt::Key_Q));
}

void Builder::updateRows()
{
    UpdateController* updates = delegate_.updates();
    const auto notice = updates ? updates->notice() : std::nullopt;
    // The notice is held back while a recording is under way. The separator below belongs to this
    // section, so leaving early leaves no stray line at the top of the menu.
    if (!notice || phase_ != Phase::idle)
        return;
    QPointer<UpdateController> target(updates);
    item(notice->menuTitle(), QStringLiteral("arrow.down.circle"), [target] {
        if (target)
            target->openNotice();
    });
    menu_.addSeparator();
}

void Builder::recordingRows()
{
    // In a phase that is neither idle, recording nor paused, this section is missing and so is the
    // record row of captureRows().
    if (phase_ != Phase::recording && phase_ != Phase::paused)
        return;
    // Sends the same action as the record row shown when idle; only title and symbol differ, and
    // the key shown is the same.
    shortcutItem(HotkeyAction::recordScreen, QStringLiteral("stop.circle"), tr("녹화 정지"));
    const bool paused = phase_ == Phase::paused;
    // One hook serves both titles, since togglePause switches either way.
    item(paused ? tr("녹화 재개") : tr("녹화 일시정지"),
         paused ? QStringLiteral("play.circle") : QStringLiteral("pause.circle"), hooks_.recording.togglePause);
    item(tr("녹화 취소"), QStringLiteral("xmark.circle"), hooks_.recording.cancelRecording);
    menu_.addSeparator();
}

void Builder::captureRows()
{
    shortcutItem(HotkeyAction::captureArea, QStringLiteral("crop"));
    shortcutItem(HotkeyAction::capturePreviousArea, QStringLiteral("rectangle.dashed"));
    shortcutItem(HotkeyAction::captureWindow, QStringLiteral("macwindow"));
    shortcutItem(HotkeyAction::captureFullscreen, QStringLiteral("display"));
    shortcutItem(HotkeyAction::captureText, QStringLiteral("text.viewfinder"));
    shortcutItem(HotkeyAction::selfTimer, QStringLiteral("timer"));
    shortcutItem(HotkeyAction::scrollingCapture, QStringLiteral("arrow.down.doc"));
    if (phase_ == Phase::idle)
        shortcutItem(HotkeyAction::recordScreen, QStringLiteral("record.circle"));
    shortcutItem(HotkeyAction::addClipboard, QStringLiteral("doc.on.clipboard"));
    item(tr("이미지 열기…"), QStringLiteral("photo.badge.plus"), hooks_.stack.openImagePanel);
    QAction* desktop = item(tr("데스크톱 아이콘 숨기기"), QStringLiteral("eye.slash.circle"), hooks_.capture.toggleDesktopIcons);
    desktop->setCheckable(true);
    // The mark comes from the actual state on each rebuild. setChecked() does not emit
    // triggered(), so setting it does not toggle the icons.
    desktop->setChecked(hooks_.capture.desktopIconsHidden());
}

void Builder::stackRows()
{
    const bool hidden = hooks_.stack.stackHidden();
    item(hidden ? tr("스택 보이기") : tr("스택 숨기기"), hidden ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
         hooks_.stack.toggleStack);
    const int count = hooks_.store.stackCount();
    // The row stays visible with an empty stack, showing 0, but cannot be chosen.
    item(tr("스택 모두 닫기 (%1개)").arg(count), QStringLiteral("xmark.circle"), hooks_.store.closeAll)->setEnabled(count > 0);
    shortcutItem(HotkeyAction::restoreLast, QStringLiteral("arrow.uturn.backward"));
    shortcutItem(HotkeyAction::history, QStringLiteral("clock.arrow.circlepath"));
}

void Builder::windowRows()
{
    QPointer<AppDelegate> delegate(&delegate_);
    QAction* settings = item(tr("설정…"), QStringLiteral("gearshape"), [delegate] {
        if (delegate)
            delegate->showSettings();
    });
    shortcut(settings, QKeySequence(Qt::ControlModifier | Qt::Key_Comma));
    // Without an update controller the row is left out altogether rather than disabled.
    if (UpdateController* updates = delegate_.updates()) {
        QPointer<UpdateController> target(updates);
        item(tr("업데이트 확인…"), QStringLiteral("arrow.triangle.2.circlepath"), [target] {
            if (target)
                target->checkForUpdates();
        });
    }
    item(tr("캡처 폴더 열기"), QStringLiteral("folder"), hooks_.store.openCapturesFolder);
    const QList<HotkeyAction>& failed = delegate_.hotkeys().failedHotkeys();
    if (!failed.isEmpty()) {
        QStringList titles;
        for (HotkeyAction action : failed)
            titles.append(HotkeyActions::title(action));
        // A line to read, not to choose: no symbol, no handler, disabled. Two failed actions
        // appear as their titles joined by a comma.
        item(tr("⚠︎ 단축키 등록 실패: %1").arg(titles.join(QStringLiteral(", "))), {}, {})->setEnabled(false);
    }
}

} // namespace

void build(QMenu& menu, AppDelegate& delegate, const Hooks& hooks)
{
    // The Builder lives for this one statement, which is why it may hold plain references to its
    // arguments.
    Builder(menu, delegate, hooks).build();
}

} // namespace kivano::StatusMenu
