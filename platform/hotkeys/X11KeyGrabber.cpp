/*
 * Holds key combinations by passive grabs on the root window and reports their presses from the
 * native event filter. A hot key is translated to an X keycode and modifier mask with the current
 * keymap, then grabbed once per lock state, because X matches modifiers exactly. grabbed_ is the
 * shared record: presses are looked up in it, and releases consult it to spare grabs still in use.
 * Keyboard changes start a timer that reloads the keymap and moves the grabs, so masks and
 * keycodes must be loaded before any translation.
 */
#include "platform/hotkeys/X11KeyGrabber.h"

#include "platform/hotkeys/XkbKeyNames.h"
#include "platform/log/Log.h"
#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
// xkb.h names a field `explicit`.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace kivano {

namespace {

constexpr quint16 kLockMask = XCB_MOD_MASK_LOCK;
// Held keys repeat about every 40 ms after a delay under a second; a press of the held key
// later than this is a new press whose release we missed.
constexpr quint32 kRepeatWindowMs = 1000;

// xcb allocates replies with malloc, so they must be released with free and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

X11KeyGrabber::X11KeyGrabber() : connection_(X11::connection()), root_(X11::rootWindow())
{
    xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEventBase_, nullptr);
    // Without detectable auto-repeat a held key arrives as press/release pairs and fires again.
    const quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        connection_, xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    if (!flags || !(flags->value & flag))
        qCWarning(Log::app) << "hotkeys: detectable auto-repeat unavailable";
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    loadKeyboard();
    // A keyboard change can send a burst of events. Each one restarts this zero timer, so the
    // reload runs once from the event loop and not inside the event filter.
    regrabTimer_.setSingleShot(true);
    regrabTimer_.setInterval(0);
    connect(&regrabTimer_, &QTimer::timeout, this, [this] {
        loadKeyboard();
        regrabAll();
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11KeyGrabber::~X11KeyGrabber()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    // The list is emptied before the releases; otherwise each combination would find itself there
    // as still in use and keep its grab.
    for (const XCombo& combo : std::exchange(grabbed_, {}))
        ungrabVariants(combo);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void X11KeyGrabber::loadKeyboard()
{
    xkb_keymap_unref(keymap_);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection_);
    keymap_ = device >= 0 ? xkb_x11_keymap_new_from_device(context_, connection_, device, XKB_KEYMAP_COMPILE_NO_FLAGS)
                          : nullptr;
    // Zero means that no modifier carries the key. The masks are cleared first so that a failed
    // reload leaves no values of the old keyboard.
    altMask_ = superMask_ = numLockMask_ = 0;
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping || !keymap_)
        return;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The reply is a flat table of eight rows, one per modifier. With 4 keycodes per
            // modifier, entry 1 of modifier 3 is at index 13, and its mask bit is 1 << 3 = 8.
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            const xkb_keysym_t* syms = nullptr;
            // Unused places in a row hold keycode 0 and are skipped. The symbols are read from the
            // first layout, unshifted, so the active layout does not matter.
            const int count = keycode ? xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 0, &syms) : 0;
            for (int s = 0; s < count; ++s) {
                const quint16 bit = quint16(1u << modifier);
                // The first modifier that carries the key wins; later ones do not change the mask.
                if (syms[s] == XKB_KEY_Alt_L && !altMask_)
                    altMask_ = bit;
                else if (syms[s] == XKB_KEY_Super_L && !superMask_)
                    superMask_ = bit;
                else if (syms[s] == XKB_KEY_Num_Lock && !numLockMask_)
                    numLockMask_ = bit;
            }
        }
    }
}

std::optional<X11KeyGrabber::XCombo> X11KeyGrabber::translate(const Hotkey& hotkey) const
{
    const auto position = XkbKeyNames::position(hotkey.keyCode);
    if (!position)
        return std::nullopt;
    // The name gives the keycode this server really uses; evdev plus 8 serves when there is no
    // keymap or it lacks the name.
    xkb_keycode_t keycode = keymap_ ? xkb_keymap_key_by_name(keymap_, position->name.constData()) : XKB_KEYCODE_INVALID;
    if (keycode == XKB_KEYCODE_INVALID)
        keycode = position->evdevCode + 8;
    // Core X keycodes are one byte, so a higher one cannot be grabbed and would be cut by the cast
    // below.
    if (keycode > 255)
        return std::nullopt;
    const HotkeyModifiers mods = hotkey.modifiers;
    // Refused when the needed modifier is absent from the keyboard: its mask of 0 would grab the
    // key without that modifier.
    if ((mods.contains(HotkeyModifiers::option) && !altMask_) || (mods.contains(HotkeyModifiers::control) && !superMask_))
        return std::nullopt;
    // The stored modifiers map to Control for command, Shift for shift, Alt for option and Super
    // for control.
    quint16 state = 0;
    if (mods.contains(HotkeyModifiers::command))
        state |= XCB_MOD_MASK_CONTROL;
    if (mods.contains(HotkeyModifiers::shift))
        state |= XCB_MOD_MASK_SHIFT;
    if (mods.contains(HotkeyModifiers::option))
        state |= altMask_;
    if (mods.contains(HotkeyModifiers::control))
        state |= superMask_;
    return XCombo{quint8(keycode), state, numLockMask_};
}

QList<quint16> X11KeyGrabber::variants(const XCombo& combo)
{
    const quint16 modifiers = combo.modifiers;
    // One mask for each state of the locks. Control+Shift is 4 | 1 = 5; with Num Lock on bit 16
    // the masks are 5, 7, 21 and 23. Without a Num Lock modifier the first two are enough.
    QList<quint16> all{modifiers, quint16(modifiers | kLockMask)};
    if (combo.numLock)
        all += {quint16(modifiers | combo.numLock), quint16(modifiers | kLockMask | combo.numLock)};
    return all;
}

bool X11KeyGrabber::grabVariants(const XCombo& combo)
{
    // All requests go out before the first check, so the waiting for the server is shared.
    QList<xcb_void_cookie_t> cookies;
    for (quint16 mods : variants(combo))
        cookies.append(xcb_grab_key_checked(connection_, 1, root_, mods, combo.keycode, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC));
    bool held = true;
    // Goes on after a failure, so each cookie's error is collected and freed.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            held = false;
            std::free(error);
        }
    }
    // All or nothing: a combination that worked only with Caps Lock off would be of no use, so the
    // variants that succeeded are let go.
    if (!held)
        ungrabVariants(combo);
    return held;
}

void X11KeyGrabber::ungrabVariants(const XCombo& combo)
{
    // Ungrabbing only ever releases this client's own grabs; one another hot key still uses stays.
    for (quint16 mods : variants(combo)) {
        // The combination being released must not be in grabbed_ at this point, or it would count
        // as its own user. Callers remove it first or have not yet added it.
        const bool inUse = std::any_of(grabbed_.cbegin(), grabbed_.cend(), [&](const XCombo& other) {
            return other.keycode == combo.keycode && variants(other).contains(mods);
        });
        if (!inUse)
            xcb_ungrab_key(connection_, combo.keycode, root_, mods);
    }
    // Ungrab requests have no reply to wait for, so they are pushed out here and do not linger in
    // the buffer.
    xcb_flush(connection_);
}

bool X11KeyGrabber::grab(const Hotkey& hotkey)
{
    const auto combo = translate(hotkey);
    if (!combo || !grabVariants(*combo))
        return false;
    grabbed_.insert(hotkey, *combo);
    return true;
}

void X11KeyGrabber::ungrab(const Hotkey& hotkey)
{
    const auto it = grabbed_.constFind(hotkey);
    if (it == grabbed_.cend())
        return;
    // A copy, because the erase ends the life of the entry.
    const XCombo combo = *it;
    grabbed_.erase(it);
    ungrabVariants(combo);
}

// A keyboard change (even only another keyboard typing) must not open a gap in which a press
// goes unanswered: keys it left in place keep their grabs, and moved keys are taken at their new
// place before the old place is let go.
void X11KeyGrabber::regrabAll()
{
    // Starts from an empty record and refills it with what is held under the new keymap. The loop
    // runs over a local copy, so slots of lost() cannot disturb it.
    const QHash<Hotkey, XCombo> previous = std::exchange(grabbed_, {});
    QList<XCombo> moved;
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        const std::optional<XCombo> now = translate(it.key());
        if (now == *it) {
            grabbed_.insert(it.key(), *it);
            continue;
        }
        moved.append(*it);
        if (now && grabVariants(*now)) {
            grabbed_.insert(it.key(), *now);
            continue;
        }
        qCWarning(Log::app).noquote() << "hotkeys: regrab failed for" << it.key().display();
        emit lost(it.key());
    }
    // Old places are released last, when grabbed_ already lists the new ones; a mask and keycode
    // that another hot key has moved onto is therefore kept.
    for (const XCombo& combo : std::as_const(moved))
        ungrabVariants(combo);
}

void X11KeyGrabber::keyPressed(quint8 keycode, quint16 state, quint32 time)
{
    // Unsigned subtraction stays right when the server's millisecond clock wraps: 34 - 4294967290
    // gives 40. Each repeat renews the time, so a key held for long stays one press.
    if (heldKeycode_ == keycode && time - heldTime_ < kRepeatWindowMs) {
        heldTime_ = time;
        return;
    }
    // Lock bits and mouse buttons are left out of the comparison: Control with Num Lock on bit 16
    // arrives as 20 and compares as 4.
    const quint16 relevant = state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask_ | superMask_);
    for (auto it = grabbed_.cbegin(); it != grabbed_.cend(); ++it) {
        if (it->keycode == keycode && it->modifiers == relevant) {
            heldKeycode_ = keycode;
            heldTime_ = time;
            emit pressed(it.key());
            // Leaves at once, as a slot may have ungrabbed keys and made the iterator invalid.
            return;
        }
    }
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; without it the type compares cleanly.
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Our grabs report on the root window. Keys for other windows go on to Qt, while true ends
        // the handling of a hot key here.
        if (key->event != root_)
            return false;
        keyPressed(key->detail, key->state, key->time);
        return true;
    }
    if (type == XCB_KEY_RELEASE) {
        // A release may reach one of our windows when it grabbed the keyboard meanwhile.
        const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
        // Cleared whichever window got the release, so the next press fires even within the repeat
        // window.
        if (heldKeycode_ == key->detail)
            heldKeycode_.reset();
        return key->event == root_;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        // A change of pointer buttons moves no keys and needs no reload.
        if (mapping->request != XCB_MAPPING_POINTER)
            regrabTimer_.start();
        return false;
    }
    // XKB events share one type number, the extension's base, and the xkbType byte tells them
    // apart. The base is 0 when the extension could not be set up.
    if (xkbEventBase_ && type == xkbEventBase_) {
        const quint8 xkbType = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(event)->xkbType;
        if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
            regrabTimer_.start();
    }
    return false;
}

} // namespace kivano
