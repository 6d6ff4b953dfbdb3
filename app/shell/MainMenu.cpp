/*
 * Makes one set of actions with shortcuts and lends it to the program's windows. An event filter
 * on the application sees each window being shown and adds the actions whose keys are still free
 * there. Edit commands find their target by slot name on the focused widget, and each focus change
 * switches them on or off. The windows share the same actions, so an enabled state holds in all of
 * them at once. The application object has to exist before the menu and outlive it.
 */
#include "app/shell/MainMenu.h"

#include "platform/bundle/AppIdentity.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace kivano {

namespace {

// Child widgets receive Show events too, so they are ruled out first. Popups, tooltips and tool
// windows have other window types and get no actions.
bool isOrdinaryWindow(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return (type == Qt::Window || type == Qt::Dialog) &&
           !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

// The lookup takes a full signature: "copy" is searched as "copy()", so a method that needs an
// argument does not match. No focused widget gives false.
bool hasSlot(const QObject* object, const QByteArray& slot)
{
    return object && object->metaObject()->indexOfMethod(slot + "()") >= 0;
}

} // namespace

MainMenu::MainMenu(std::function<void()> showSettings, std::function<void()> quit, QObject* parent)
    : QObject(parent)
{
    add(tr("설정…"), QKeySequence(Qt::ControlModifier | Qt::Key_Comma), std::move(showSettings));
    add(tr("%1 종료").arg(AppIdentity::productName()), QKeySequence(Qt::ControlModifier | Qt::Key_Q), std::move(quit));
    addEdit(tr("실행 취소"), QKeySequence(Qt::ControlModifier | Qt::Key_Z), "undo");
    addEdit(tr("실행 복귀"), QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z), "redo");
    addEdit(tr("복사"), QKeySequence(Qt::ControlModifier | Qt::Key_C), "copy");
    addEdit(tr("붙여넣기"), QKeySequence(Qt::ControlModifier | Qt::Key_V), "paste");
    addEdit(tr("모두 선택"), QKeySequence(Qt::ControlModifier | Qt::Key_A), "selectAll");
    add(tr("닫기"), QKeySequence(Qt::ControlModifier | Qt::Key_W), [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });
    add(tr("최소화"), QKeySequence(Qt::ControlModifier | Qt::Key_M), [] {
        if (QWidget* window = QApplication::activeWindow())
            window->showMinimized();
    });
    connect(qApp, &QApplication::focusChanged, this, &MainMenu::updateEditActions);
    // The signal reports only later focus changes, so the state at the start is set here.
    updateEditActions();
    qApp->installEventFilter(this);
}

MainMenu::~MainMenu()
{
    qApp->removeEventFilter(this);
    // The actions have no parent, so this list owns them; a deleted action leaves the windows it
    // was added to.
    qDeleteAll(actions_);
}

QAction* MainMenu::add(const QString& title, const QKeySequence& keys, std::function<void()> handler)
{
    auto* action = new QAction(title);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, std::move(handler));
    actions_.append(action);
    return action;
}

QAction* MainMenu::addEdit(const QString& title, const QKeySequence& keys, const char* slot)
{
    const QByteArray name(slot);
    // Focus is looked up when the command fires, not when it is added, so one action serves
    // whichever widget has the focus then.
    QAction* action = add(title, keys, [name] {
        if (QWidget* focus = QApplication::focusWidget(); hasSlot(focus, name))
            QMetaObject::invokeMethod(focus, name.constData());
    });
    editActions_.append({action, name});
    return action;
}

void MainMenu::updateEditActions()
{
    QWidget* focus = QApplication::focusWidget();
    for (const auto& [action, slot] : editActions_)
        action->setEnabled(hasSlot(focus, slot));
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!isOrdinaryWindow(window))
        return false;
    // The window's own keys win, as do ours added at an earlier showing.
    QList<QKeySequence> taken;
    for (const QAction* own : window->actions() + window->findChildren<QAction*>())
        taken += own->shortcuts();
    // A window with its own Ctrl+W keeps it and still gets the other commands.
    for (QAction* action : actions_) {
        if (!taken.contains(action->shortcut()))
            window->addAction(action);
    }
    return false;
}

} // namespace kivano
