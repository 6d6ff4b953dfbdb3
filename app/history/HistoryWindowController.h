#pragma once

#include <QObject>
#include <memory>

class QWidget;

namespace kivano {

// The history window: one window for the life of the process, shown again where it was left.
class HistoryWindowController : public QObject {
    Q_OBJECT
public:
    static HistoryWindowController& shared();
    HistoryWindowController();
    ~HistoryWindowController() override;

    QWidget* window() const { return window_.get(); }
    // Brings the window forward, first moving it to the screen under the pointer when it was hidden.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QWidget> window_;
};

} // namespace kivano
