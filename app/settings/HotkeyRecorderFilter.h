#pragma once

#include "core/settings/HotkeyRecorder.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kivano {

// Feeds the recorder while it listens: every key press in the program (read by its position
// on the keyboard, so Shift or another layout does not change the stored code) and every mouse
// press; the window that was active when recording began losing the focus ends the recording.
// That window holds the keyboard meanwhile, so a combination another program has grabbed
// reaches the recorder too and can be refused with its reason.
class HotkeyRecorderFilter : public QObject {
    Q_OBJECT
public:
    explicit HotkeyRecorderFilter(HotkeyRecorder& recorder, QObject* parent = nullptr);

    void install();
    void remove();

    // The recorder's view of a key press: its stored code (HotkeyRecorder::unknownKey for a key
    // without one) and its modifiers; none for a modifier pressed alone.
    static std::optional<std::pair<quint32, HotkeyModifiers>> keyPress(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HotkeyRecorder& recorder_;
    QPointer<QWindow> window_;
    QPointer<QWidget> keyboardHolder_;
    QMetaObject::Connection activeConnection_;
    bool installed_ = false;
};

} // namespace kivano
