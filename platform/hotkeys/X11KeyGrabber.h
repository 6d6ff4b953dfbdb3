#pragma once

#include "platform/hotkeys/KeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QTimer>
#include <optional>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace kivano {

// Passive key grabs on the root window. Stored modifiers map command → Ctrl, control → Super,
// option → Alt, shift → Shift; every grab is made with the Lock and NumLock variants so the
// keys work with Caps Lock or Num Lock on. A keyboard mapping change regrabs the keys it moved.
class X11KeyGrabber final : public KeyGrabber, private QAbstractNativeEventFilter {
public:
    // Uses Qt's own X connection; only made when the program runs on X11.
    X11KeyGrabber();
    ~X11KeyGrabber() override;

    bool grab(const Hotkey& hotkey) override;
    void ungrab(const Hotkey& hotkey) override;

private:
    struct XCombo {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        // The Num Lock modifier of the keyboard the keys were taken on.
        quint16 numLock = 0;
        friend bool operator==(const XCombo&, const XCombo&) = default;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void loadKeyboard();
    void regrabAll();
    std::optional<XCombo> translate(const Hotkey& hotkey) const;
    static QList<quint16> variants(const XCombo& combo);
    bool grabVariants(const XCombo& combo);
    void ungrabVariants(const XCombo& combo);
    void keyPressed(quint8 keycode, quint16 state, quint32 time);

    xcb_connection_t* connection_;
    quint32 root_ = 0;
    quint8 xkbEventBase_ = 0;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    quint16 altMask_ = 0;
    quint16 superMask_ = 0;
    quint16 numLockMask_ = 0;
    QHash<Hotkey, XCombo> grabbed_;
    QTimer regrabTimer_;
    // The key whose press fired last, until its release: auto-repeat presses are dropped.
    std::optional<quint8> heldKeycode_;
    quint32 heldTime_ = 0;
};

} // namespace kivano
