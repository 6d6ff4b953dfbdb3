/*
 * Maps stored key codes to XKB key names with evdev codes, and key names back to stored codes. One
 * constant array feeds both directions: the first lookup builds two hashes from it, and later
 * lookups of either kind read these without changing them. A code or name that has no row gives an
 * empty optional, so callers have to handle that case.
 */
#include "platform/hotkeys/XkbKeyNames.h"

#include <QHash>
#include <linux/input-event-codes.h>

namespace kivano::XkbKeyNames {

namespace {

// One key in three notations. Both macCode and name have to be unique across kEntries: each
// becomes a hash key, and a second insert would silently replace the first.
struct Entry {
    quint32 macCode;
    const char* name;
    quint32 evdevCode;
};

// Rows are grouped by kind of key, and their order has no effect on lookups. Code 6, for example,
// gives AB01 and KEY_Z, which is evdev 44, so the fallback X keycode is 52.
const Entry kEntries[] = {
    // letters
    {0, "AC01", KEY_A}, {1, "AC02", KEY_S}, {2, "AC03", KEY_D}, {3, "AC04", KEY_F}, {4, "AC06", KEY_H},
    {5, "AC05", KEY_G}, {6, "AB01", KEY_Z}, {7, "AB02", KEY_X}, {8, "AB03", KEY_C}, {9, "AB04", KEY_V},
    {11, "AB05", KEY_B}, {12, "AD01", KEY_Q}, {13, "AD02", KEY_W}, {14, "AD03", KEY_E}, {15, "AD04", KEY_R},
    {16, "AD06", KEY_Y}, {17, "AD05", KEY_T}, {31, "AD09", KEY_O}, {32, "AD07", KEY_U}, {34, "AD08", KEY_I},
    {35, "AD10", KEY_P}, {37, "AC09", KEY_L}, {38, "AC07", KEY_J}, {40, "AC08", KEY_K}, {45, "AB06", KEY_N},
    {46, "AB07", KEY_M},
    // digits
    {18, "AE01", KEY_1}, {19, "AE02", KEY_2}, {20, "AE03", KEY_3}, {21, "AE04", KEY_4}, {23, "AE05", KEY_5},
    {22, "AE06", KEY_6}, {26, "AE07", KEY_7}, {28, "AE08", KEY_8}, {25, "AE09", KEY_9}, {29, "AE10", KEY_0},
    // punctuation
    {27, "AE11", KEY_MINUS}, {24, "AE12", KEY_EQUAL}, {33, "AD11", KEY_LEFTBRACE}, {30, "AD12", KEY_RIGHTBRACE},
    {42, "BKSL", KEY_BACKSLASH}, {41, "AC10", KEY_SEMICOLON}, {39, "AC11", KEY_APOSTROPHE},
    {43, "AB08", KEY_COMMA}, {47, "AB09", KEY_DOT}, {44, "AB10", KEY_SLASH}, {50, "TLDE", KEY_GRAVE},
    {10, "LSGT", KEY_102ND},
    // editing and navigation
    {36, "RTRN", KEY_ENTER}, {48, "TAB", KEY_TAB}, {49, "SPCE", KEY_SPACE}, {51, "BKSP", KEY_BACKSPACE},
    {53, "ESC", KEY_ESC}, {117, "DELE", KEY_DELETE}, {114, "INS", KEY_INSERT}, {115, "HOME", KEY_HOME},
    {119, "END", KEY_END}, {116, "PGUP", KEY_PAGEUP}, {121, "PGDN", KEY_PAGEDOWN}, {123, "LEFT", KEY_LEFT},
    {124, "RGHT", KEY_RIGHT}, {125, "DOWN", KEY_DOWN}, {126, "UP", KEY_UP},
    // keypad
    {65, "KPDL", KEY_KPDOT}, {67, "KPMU", KEY_KPASTERISK}, {69, "KPAD", KEY_KPPLUS}, {71, "NMLK", KEY_NUMLOCK},
    {75, "KPDV", KEY_KPSLASH}, {76, "KPEN", KEY_KPENTER}, {78, "KPSU", KEY_KPMINUS}, {81, "KPEQ", KEY_KPEQUAL},
    {82, "KP0", KEY_KP0}, {83, "KP1", KEY_KP1}, {84, "KP2", KEY_KP2}, {85, "KP3", KEY_KP3}, {86, "KP4", KEY_KP4},
    {87, "KP5", KEY_KP5}, {88, "KP6", KEY_KP6}, {89, "KP7", KEY_KP7}, {91, "KP8", KEY_KP8}, {92, "KP9", KEY_KP9},
    // function keys; F13 to F15 stand on Print, Scroll Lock and Pause
    {122, "FK01", KEY_F1}, {120, "FK02", KEY_F2}, {99, "FK03", KEY_F3}, {118, "FK04", KEY_F4},
    {96, "FK05", KEY_F5}, {97, "FK06", KEY_F6}, {98, "FK07", KEY_F7}, {100, "FK08", KEY_F8},
    {101, "FK09", KEY_F9}, {109, "FK10", KEY_F10}, {103, "FK11", KEY_F11}, {111, "FK12", KEY_F12},
    {105, "PRSC", KEY_SYSRQ}, {107, "SCLK", KEY_SCROLLLOCK}, {113, "PAUS", KEY_PAUSE},
    {106, "FK16", KEY_F16}, {64, "FK17", KEY_F17}, {79, "FK18", KEY_F18}, {80, "FK19", KEY_F19},
    {90, "FK20", KEY_F20},
};

struct Tables {
    QHash<quint32, KeyPosition> byMacCode;
    QHash<QByteArray, quint32> byName;
};

// The static is filled on the first call, which C++ guarantees to happen once even with several
// threads. The returned reference stays valid until the program exits.
const Tables& tables()
{
    static const Tables built = [] {
        Tables t;
        for (const Entry& e : kEntries) {
            t.byMacCode.insert(e.macCode, {QByteArray(e.name), e.evdevCode});
            t.byName.insert(QByteArray(e.name), e.macCode);
        }
        return t;
    }();
    return built;
}

} // namespace

// Code 10 gives LSGT with KEY_102ND; code 52 has no row and gives none.
std::optional<KeyPosition> position(quint32 macKeyCode)
{
    const auto it = tables().byMacCode.constFind(macKeyCode);
    return it != tables().byMacCode.cend() ? std::optional<KeyPosition>(*it) : std::nullopt;
}

std::optional<quint32> macKeyCode(const QByteArray& xkbName)
{
    // The iterator is tested because value() would return 0 for an unknown name, and 0 is a real
    // code here, that of AC01.
    const auto it = tables().byName.constFind(xkbName);
    return it != tables().byName.cend() ? std::optional<quint32>(*it) : std::nullopt;
}

} // namespace kivano::XkbKeyNames
