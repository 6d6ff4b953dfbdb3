#pragma once

#include "core/capture/CaptureMode.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kivano {

// The command line of the screen-capture tool: `[-x] [-i | -i -W | -i -s | -D <n>] <path>`.
// The app builds it; the tool reads it back strictly.
struct ScreencaptureArguments {
    enum class Selection {
        display,     // no interaction: one whole monitor
        interactive, // drag an area, Space for a window
        window,      // start by picking a window
        areaOnly,    // drag an area; no window picking
    };

    bool silent = false;
    Selection selection = Selection::display;
    // The 1-based monitor in the shared order, for `display`; none means the first.
    std::optional<int> displayIndex;
    QString path;

    // The arguments for a capture mode: "-x" for text or when the sound is off; the display
    // under the pointer (1-based) only for full-screen and other modes, when there is one.
    static QStringList build(CaptureMode mode, bool playSound, std::optional<int> displayUnderMouse,
                             const QString& path);
    // None for anything outside the grammar (unknown or repeated options, a relative path,
    // `-D` without a positive decimal number, extra words).
    static std::optional<ScreencaptureArguments> parse(const QStringList& arguments);
};

} // namespace kivano
