#pragma once

#include "app/widgets/LoginItemPanel.h"
#include "core/install/TelemetryMode.h"

#include <functional>
#include <optional>

namespace kivano {

class PillButton;

// The panel of the first launch: says the program runs in the system tray and which key captures
// an area, offers to open it at login, and tells about the usage statistics (with a checkbox in
// the opt-in mode). It only collects the answers; its owner shows, hides and closes it.
class FirstRunPanel : public LoginItemPanel {
    Q_OBJECT
public:
    // Opens at login (none when not asked), sends statistics (none without the block).
    using Done = std::function<void(std::optional<bool>, std::optional<bool>)>;

    static constexpr int kWidth = 400;
    static constexpr int kStatisticsGap = 14;
    static constexpr int kNoteIndent = 20;

    FirstRunPanel(const std::optional<QString>& captureKeys, const QStringList& claimedKeys, bool loginItem,
                  std::optional<TelemetryMode> statistics, std::function<void(bool)> onStatisticsToggle, Done onDone,
                  std::function<void()> openSettings);

    FirstClickCheckbox* checkbox() const { return checkbox_; }
    FirstClickCheckbox* statisticsCheckbox() const { return statisticsCheckbox_; }
    FirstClickLink* statisticsDetails() const { return statisticsDetails_; }
    std::optional<TelemetryMode> statisticsMode() const { return statisticsMode_; }
    PillButton* okButton() const { return okButton_; }
    const QList<QLabel*>& labels() const { return labels_; }

private:
    static FirstClickCheckbox* makeCheckbox(const QString& text, bool isOn);
    void done();

    std::function<void(bool)> onStatisticsToggle_;
    Done onDone_;
    FirstClickCheckbox* checkbox_ = nullptr;
    std::optional<TelemetryMode> statisticsMode_;
    FirstClickCheckbox* statisticsCheckbox_ = nullptr;
    FirstClickLink* statisticsDetails_ = nullptr;
    PillButton* okButton_ = nullptr;
    QList<QLabel*> labels_;
};

} // namespace kivano
