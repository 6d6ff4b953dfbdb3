#pragma once

#include "app/history/HistoryView.h"

#include <QObject>
#include <memory>

class QWidget;

namespace kivano {

class DropHighlight;
class UserDefaults;

// The history window: one window for the life of the process, shown again where it was left.
// Images dragged onto it from other applications become captures on the stack.
class HistoryWindowController : public QObject {
    Q_OBJECT
public:
    static HistoryWindowController& shared();
    // Over the program's store, actions and defaults.
    HistoryWindowController();
    // Over the given services; the view's "창 닫기" closes this window whatever it was given.
    HistoryWindowController(HistoryView::Environment environment, UserDefaults& defaults);
    ~HistoryWindowController() override;

    QWidget* window() const { return window_.get(); }
    HistoryView& view() const { return *view_; }
    // The border shown while a drag the window can take is over it.
    const DropHighlight& dropHighlight() const { return *dropHighlight_; }
    // Brings the window forward, first moving it to the screen under the pointer when it was hidden.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();

    std::unique_ptr<QWidget> window_;
    HistoryView* view_;
    DropHighlight* dropHighlight_;
    UserDefaults& defaults_;
    // The window has a frame of its own: one saved by an earlier run, or one it was shown in.
    bool placed_ = false;
};

} // namespace kivano
