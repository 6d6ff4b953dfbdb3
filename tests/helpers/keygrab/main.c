/* Grabs Alt+Shift+H, Alt+Shift on the keycode given as a number, or Ctrl and the letter given
 * (with the Lock and NumLock variants) on the root window, keeps a window of its own so its exit
 * shows as an application quitting, writes the file named by its first argument once the grab is
 * held, and runs until SIGTERM. Exit 2 when the grab fails. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon-keysyms.h>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 64;
    const int letterGiven = argc == 3 && argv[2][0] >= 'a' && argv[2][0] <= 'z' && argv[2][1] == 0;
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    /* Latin letters' keysyms are their ASCII codes. */
    const xcb_keysym_t letter = letterGiven ? (xcb_keysym_t)argv[2][0] : XKB_KEY_h;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, letter);
    if (!codes || !codes[0])
        return 2;
    if (argc == 3 && !letterGiven)
        codes[0] = (xcb_keycode_t)atoi(argv[2]);
    const uint16_t mods = letterGiven ? XCB_MOD_MASK_CONTROL : XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (int i = 0; i < 4; ++i) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, screen->root, mods | variants[i], codes[0], XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC));
        if (error)
            return 2;
    }
    xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, NULL);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    FILE* ready = fopen(argv[1], "w");
    if (!ready)
        return 2;
    fclose(ready);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, NULL);
    int signal = 0;
    sigwait(&set, &signal);
    xcb_disconnect(c);
    return 0;
}
