#pragma once

#include "app/settings/SettingsModel.h"
#include "core/settings/SettingsSection.h"

#include <QObject>
#include <memory>
#include <optional>

class QWidget;

namespace kivano {

class SettingsView;
class UserDefaults;

// The one settings window, made on first use and only hidden when closed, so it comes back
// with the section and notes the user left.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    // The frame is kept under this name in `frames`.
    static inline const QString frameName = QStringLiteral("KivanoSettingsWindow");

    SettingsWindowController(SettingsModel::Environment environment, UserDefaults& frames,
                             QObject* parent = nullptr);
    ~SettingsWindowController() override;
    static SettingsWindowController& shared();

    // Selects the section when one is given, then brings the window forward, moved to the
    // screen under the pointer when it was hidden.
    void show(std::optional<SettingsSection> section = std::nullopt);

    SettingsModel& model() { return model_; }
    QWidget* window() const { return window_.get(); }
    SettingsView* view() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();

    SettingsModel model_;
    UserDefaults& frames_;
    std::unique_ptr<QWidget> window_;
    SettingsView* view_;
};

} // namespace kivano
