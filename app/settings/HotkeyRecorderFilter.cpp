/*
 * Listens to the application's events while a shortcut is being recorded and translates them for
 * the recorder. install() sets up three things: the event filter, the keyboard grab and a watch on
 * the focused window; remove() undoes them all. Between the two, eventFilter acts only while the
 * recorder reports that it is recording, and swallows key presses so that nothing else reacts to
 * them.
 */
#include "app/settings/HotkeyRecorderFilter.h"

#include "platform/hotkeys/KeyPositions.h"

#include <QApplication>
#include <QKeyEvent>

namespace kivano {

namespace {

// Without this test, pressing Ctrl on the way to Ctrl+K would be recorded as a shortcut of its
// own.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// Translates by role rather than by name: Ctrl becomes command, Alt becomes option and Meta
// becomes control. Ctrl+Shift therefore gives command | shift. Other Qt flags, such as the keypad
// one, are dropped.
HotkeyModifiers modifiers(Qt::KeyboardModifiers qt)
{
    HotkeyModifiers result;
    if (qt & Qt::ControlModifier)
        result = result | HotkeyModifiers::command;
    if (qt & Qt::ShiftModifier)
        result = result | HotkeyModifiers::shift;
    if (qt & Qt::AltModifier)
        result = result | HotkeyModifiers::option;
    if (qt & Qt::MetaModifier)
        result = result | HotkeyModifiers::control;
    return result;
}

} // namespace

HotkeyRecorderFilter::HotkeyRecorderFilter(HotkeyRecorder& recorder, QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
{
}

void HotkeyRecorderFilter::install()
{
    // A repeated install() does not add the filter or grab the keyboard a second time, but it does
    // move the watch to the window focused now.
    if (!installed_) {
        qApp->installEventFilter(this);
        installed_ = true;
    }
    disconnect(activeConnection_);
    if (QWidget* active = QApplication::activeWindow(); active && !keyboardHolder_) {
        active->grabKeyboard();
        keyboardHolder_ = active;
    }
    window_ = QGuiApplication::focusWindow();
    if (window_) {
        activeConnection_ = connect(window_, &QWindow::activeChanged, this, [this] {
            // activeChanged is emitted on gaining as well as losing activation, hence the check
            // before stopping.
            if (window_ && !window_->isActive())
                recorder_.stop();
        });
    }
}

void HotkeyRecorderFilter::remove()
{
    disconnect(activeConnection_);
    window_.clear();
    // Both pointers are QPointers, so a window destroyed during recording reads as null here and
    // is not touched.
    if (keyboardHolder_)
        keyboardHolder_->releaseKeyboard();
    keyboardHolder_.clear();
    if (installed_) {
        qApp->removeEventFilter(this);
        installed_ = false;
    }
}

std::optional<std::pair<quint32, HotkeyModifiers>> HotkeyRecorderFilter::keyPress(const QKeyEvent& event)
{
    if (isModifierKey(event.key()))
        return std::nullopt;
    // A scan code without a mapping is passed on as unknownKey, so the recorder still learns that
    // a key was pressed.
    const quint32 code = KeyPositions::macKeyCode(event.nativeScanCode()).value_or(HotkeyRecorder::unknownKey);
    return std::pair(code, modifiers(event.modifiers()));
}

bool HotkeyRecorderFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!recorder_.isRecording())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // No menu shortcut may take a key the recorder is waiting for.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        event->accept();
        if (const auto press = keyPress(*static_cast<QKeyEvent*>(event)))
            recorder_.keyPressed(press->first, press->second);
        // A modifier pressed alone is swallowed too, although the recorder is not told about it.
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            recorder_.mousePressed();
        // The click is reported but not consumed, so the control under the pointer still receives
        // it.
        return false;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace kivano
