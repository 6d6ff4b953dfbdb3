/*
 * Takes one screenshot and turns the outcome into an exit status. run() either grabs a whole
 * display at once, or freezes all monitors into one image, shows each monitor its part in a
 * PickerView and runs the event loop until the Picker signals a pick or a cancel. The slots leave
 * that loop through QCoreApplication::exit(), so their status is what exec() and then run()
 * return. Both ways meet in finish(), which writes the file. Positions are native root pixels,
 * while frozen_ begins at the top left of bounds_, so every cut from it is shifted by that corner
 * first.
 */
#include "CaptureTool.h"

#include "Picker.h"
#include "PickerView.h"
#include "ShotFile.h"

#include "core/capture/WindowShot.h"
#include "platform/process/TerminationSignal.h"
#include "platform/screens/InputGrab.h"
#include "platform/screens/Monitors.h"
#include "platform/screens/ScreenGrabber.h"
#include "platform/sound/ShutterSound.h"

#include <QCoreApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace kivano {

namespace {

// Another client's grab (an open menu) usually ends quickly.
constexpr int kGrabAttempts = 20;
// The first try and 19 repeats make at most 950 ms of waiting.
constexpr int kGrabRetryMs = 50;
// The shutter is heard to its end, but never holds the capture back for long.
constexpr int kShutterWaitMs = 1500;

void complain(const char* message)
{
    std::fprintf(stderr, "kivano-screencapture: %s\n", message);
}

} // namespace

CaptureTool::CaptureTool(ScreencaptureArguments arguments)
    : arguments_(std::move(arguments))
{
}

// Defined here because the header only declares Picker and PickerView, and unique_ptr needs the
// whole types to delete them.
CaptureTool::~CaptureTool() = default;

int CaptureTool::run()
{
    if (arguments_.selection == ScreencaptureArguments::Selection::display)
        return captureDisplay();
    return pickInteractively();
}

// Falls back to 1 when no monitor holds the point, as with the centre of a window pushed off the
// screens, or when the monitor has no QScreen.
double CaptureTool::scaleAt(QPoint native) const
{
    for (const MonitorInfo& monitor : Monitors::list())
        if (monitor.nativeGeometry.contains(native))
            if (QScreen* screen = Monitors::screen(monitor.displayNumber()))
                return screen->devicePixelRatio();
    return 1;
}

int CaptureTool::captureDisplay()
{
    // A termination that came before the pick still cancels; after announcePick() the shot is
    // carried through.
    if (TerminationSignal::isPending())
        return kCancelled;
    announcePick();
    const QList<MonitorInfo> monitors = Monitors::list();
    // Displays count from 1, so 2 means monitors[1]; without a number the first is taken.
    const int index = arguments_.displayIndex.value_or(1);
    if (index > monitors.size()) {
        complain("no such display");
        return kFailed;
    }
    const QRect native = monitors[index - 1].nativeGeometry;
    ScreenGrabber grabber;
    const ScreenGrabber::Grab grab = grabber.grab(native);
    if (grab.image.isNull()) {
        complain("the screen could not be read");
        return kFailed;
    }
    return finish(grab.image, scaleAt(native.center()));
}

int CaptureTool::pickInteractively()
{
    const QList<MonitorInfo> monitors = Monitors::list();
    for (const MonitorInfo& monitor : monitors)
        bounds_ |= monitor.nativeGeometry;
    ScreenGrabber grabber;
    // Grabbed before any view is shown, or the views would be in the picture.
    frozen_ = grabber.grab(bounds_).image;
    if (frozen_.isNull()) {
        complain("the screen could not be read");
        return kFailed;
    }
    using Selection = ScreencaptureArguments::Selection;
    // The window list is also read before the views exist, so they cannot be picked themselves.
    picker_ = std::make_unique<Picker>(TopLevelWindows::stacking(), arguments_.selection != Selection::areaOnly,
                                       arguments_.selection == Selection::window, Monitors::pointer().value_or(QPoint()));
    connect(picker_.get(), &Picker::cancelled, this, [] { QCoreApplication::exit(kCancelled); });
    // Said before the shot is made.
    connect(picker_.get(), &Picker::areaPicked, this, &CaptureTool::announcePick);
    // Slots run in the order they were connected, so both announcePick connections have to stay
    // ahead of pickedArea and pickedWindow.
    connect(picker_.get(), &Picker::windowPicked, this, &CaptureTool::announcePick);
    connect(picker_.get(), &Picker::areaPicked, this, &CaptureTool::pickedArea);
    connect(picker_.get(), &Picker::windowPicked, this, &CaptureTool::pickedWindow);
    for (const MonitorInfo& monitor : monitors) {
        const QRect native = monitor.nativeGeometry;
        // With bounds_ starting at x = -1920, the monitor at x = 0 gets the part of the image that
        // starts at 1920.
        views_.push_back(std::make_unique<PickerView>(*picker_, native, frozen_.copy(native.translated(-bounds_.topLeft())),
                                                      Monitors::screen(monitor.displayNumber())));
        views_.back()->show();
    }
    if (views_.empty())
        return kFailed;
    QCoreApplication::processEvents();
    InputGrab::Result grabbed = InputGrab::grab(views_.front()->windowHandle());
    // Only a busy grab is worth repeating; any other refusal ends the loop at once.
    for (int attempt = 1; grabbed == InputGrab::Result::busy && attempt < kGrabAttempts; ++attempt) {
        QThread::msleep(kGrabRetryMs);
        grabbed = InputGrab::grab(views_.front()->windowHandle());
    }
    if (grabbed != InputGrab::Result::grabbed) {
        complain("the pointer and keyboard could not be grabbed");
        return kCancelled;
    }
    views_.front()->activateWindow();
    const int status = QCoreApplication::exec();
    InputGrab::release();
    return status;
}

void CaptureTool::pickedArea(QRect native, QPoint start)
{
    // An area belongs to the monitor where the drag began.
    QRect inside = native;
    // A drag from (1900, 100) to (2100, 300) that starts on a monitor ending at x = 1920 keeps
    // only its first 20 columns.
    for (const MonitorInfo& monitor : Monitors::list())
        if (monitor.nativeGeometry.contains(start))
            inside &= monitor.nativeGeometry;
    // The views go before finish(), so the frozen picture does not stay up while the file is
    // written and the sound plays.
    views_.clear();
    QCoreApplication::exit(finish(frozen_.copy(inside.translated(-bounds_.topLeft())), scaleAt(start)));
}

void CaptureTool::pickedWindow(const TopLevelWindows::Window& window)
{
    views_.clear();
    // The cut and the shape both count from the frame's corner. For a frame at x = -100 with
    // bounds_ starting at 0, the first 100 columns lie outside and the visible region starts at x
    // = 100.
    const QImage frame = frozen_.copy(window.frame.translated(-bounds_.topLeft()));
    // Parts of the window beyond the screens have no pixels: they stay transparent.
    const QRegion visible = window.shape & bounds_.translated(-window.frame.topLeft());
    const double scale = scaleAt(window.frame.center());
    QCoreApplication::exit(finish(WindowShot::make(frame, visible, scale), scale));
}

int CaptureTool::finish(const QImage& image, double scale)
{
    if (image.isNull())
        return kFailed;
    switch (ShotFile::write(image, scale, arguments_.path)) {
    case ShotFile::Result::written:
        break;
    case ShotFile::Result::targetExists:
        complain("the target file already exists");
        return kFailed;
    case ShotFile::Result::failed:
        complain("the file could not be written");
        return kFailed;
    }
    // Played only once the file is written, so a failed shot makes no shutter sound.
    if (!arguments_.silent)
        ShutterSound::playToEnd(kShutterWaitMs);
    return kWritten;
}

// Tells the program that the user has picked: it waits for this shot at a quit, and ends a run
// that has not said so at once.
void CaptureTool::announcePick()
{
    picked_ = true;
    std::fputs("picked\n", stdout);
    // Output into a pipe is buffered, so without the flush the line would reach its reader only
    // when the tool exits.
    std::fflush(stdout);
}

} // namespace kivano
