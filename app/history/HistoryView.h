#pragma once

#include "app/history/HistoryGridController.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QStackedWidget;

namespace kivano {

class HistoryModel;
class NotificationCenter;

// The history window's content: a bar with the filter and the window's buttons, a divider, and
// the grid or, when the filtered list is empty, a word on how captures get here.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        HistoryGridController::Environment grid;
        NotificationCenter* notifications = nullptr;
        std::function<int()> historyDays;
        // The gear: the status menu, popped up at the pointer.
        std::function<void()> showMenu;
        // "창 닫기".
        std::function<void()> closeWindow;
    };

    explicit HistoryView(Environment environment, QWidget* parent = nullptr);

    HistoryModel& model() const { return *model_; }
    HistoryGridController& grid() const { return *grid_; }
    // Shows the model's filtered list.
    void refresh();
    bool showsEmptyState() const;
    // The filter's segments, in order.
    QList<QAbstractButton*> filterButtons() const;
    QString retentionText() const;

private:
    QWidget* makeBar();
    QWidget* makeEmptyState();

    Environment env_;
    HistoryModel* model_;
    HistoryGridController* grid_;
    QButtonGroup* filters_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* retention_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* emptyState_ = nullptr;
};

} // namespace kivano
