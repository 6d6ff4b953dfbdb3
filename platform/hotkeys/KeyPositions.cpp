/*
 * Turns an X keycode into a stored key code through the key's name in the server's keymap, which
 * depends on the position and not on the letter. When there is no keymap or the key has no name in
 * it, a search by evdev code takes over.
 */
#include "platform/hotkeys/KeyPositions.h"

#include "platform/hotkeys/XkbKeyNames.h"
#include "platform/x11/X11.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace kivano::KeyPositions {

namespace {

constexpr quint32 kHighestStoredCode = 127;

// Key names are fixed by the keycodes section, which a layout switch does not change.
xkb_keymap* serverKeymap()
{
    // Built at the first call and kept for the life of the process. A null result is kept too, so
    // a failed setup is not tried again.
    static xkb_keymap* keymap = [] () -> xkb_keymap* {
        xcb_connection_t* connection = X11::connection();
        if (!connection
            || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return nullptr;
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        xkb_keymap* map = device >= 0 ? xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                      : nullptr;
        // The keymap holds its own reference to the context, so this one can go.
        xkb_context_unref(context);
        return map;
    }();
    return keymap;
}

// Without a server keymap, X keycodes are evdev codes plus 8 on every current X server.
std::optional<quint32> byEvdevCode(quint32 scanCode)
{
    // The table is keyed by stored code, so the reverse lookup tries each code in turn. Scan code
    // 55 matches the entry whose evdevCode is 47, as 47 + 8 = 55.
    for (quint32 code = 0; code <= kHighestStoredCode; ++code) {
        const auto position = XkbKeyNames::position(code);
        if (position && position->evdevCode + 8 == scanCode)
            return code;
    }
    return std::nullopt;
}

} // namespace

std::optional<quint32> macKeyCode(quint32 nativeScanCode)
{
    // Zero is no X keycode; such an event carries no key position to look up.
    if (nativeScanCode == 0)
        return std::nullopt;
    if (xkb_keymap* keymap = serverKeymap()) {
        // A named key is settled here, even when the name has no stored code; the evdev search is
        // not tried after it.
        if (const char* name = xkb_keymap_key_get_name(keymap, nativeScanCode))
            return XkbKeyNames::macKeyCode(QByteArray(name));
    }
    return byEvdevCode(nativeScanCode);
}

bool capsLockOn(quint32 nativeModifiers)
{
    return nativeModifiers & XCB_MOD_MASK_LOCK;
}

} // namespace kivano::KeyPositions
