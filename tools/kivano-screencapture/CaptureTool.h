#pragma once

#include "core/capture/ScreencaptureArguments.h"
#include "platform/screens/TopLevelWindows.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <memory>
#include <vector>

namespace kivano {

class Picker;
class PickerView;

// One run of the tool: freeze, let the user pick (or take a whole display), write the PNG.
class CaptureTool : public QObject {
    Q_OBJECT
public:
    static constexpr int kWritten = 0;
    static constexpr int kCancelled = 1;
    static constexpr int kFailed = 2;
    static constexpr int kUsage = 64;

    explicit CaptureTool(ScreencaptureArguments arguments);
    ~CaptureTool() override;

    // The exit status.
    int run();
    // Whether the shot is chosen: from then on termination no longer cancels it.
    bool hasPicked() const { return picked_; }

private:
    int captureDisplay();
    int pickInteractively();
    int finish(const QImage& image, double scale);
    void announcePick();
    void pickedArea(QRect native, QPoint start);
    void pickedWindow(const TopLevelWindows::Window& window);
    double scaleAt(QPoint native) const;

    ScreencaptureArguments arguments_;
    QRect bounds_;     // the union of the monitors, native pixels
    QImage frozen_;    // the whole of `bounds_`
    std::unique_ptr<Picker> picker_;
    std::vector<std::unique_ptr<PickerView>> views_;
    bool picked_ = false;
};

} // namespace kivano
