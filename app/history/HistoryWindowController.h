#pragma once

#include <QObject>
#include <memory>

class QWidget;

namespace kivano {

class HistoryView;
class UserDefaults;

// The history window: one window for the life of the process, shown again where it was left.
class HistoryWindowController : public QObject {
    Q_OBJECT
public:
    static HistoryWindowController& shared();
    HistoryWindowController();
    ~HistoryWindowController() override;

    QWidget* window() const { return window_.get(); }
    HistoryView& view() const { return *view_; }
    // Brings the window forward, first moving it to the screen under the pointer when it was hidden.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();

    std::unique_ptr<QWidget> window_;
    HistoryView* view_;
    UserDefaults& defaults_;
};

} // namespace kivano
