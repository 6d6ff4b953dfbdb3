#pragma once

#include <QSizeF>
#include <QUuid>
#include <QWidget>
#include <functional>

namespace kivano {

// The window of one pinned capture: frameless, above other windows on every workspace, taking
// the keyboard so Esc, Ctrl+W and Ctrl+C reach it. It deletes itself once closed.
class PinPanel : public QWidget {
    Q_OBJECT
public:
    PinPanel(const QUuid& itemID, const QSizeF& aspect, std::function<void()> copy);

    QUuid itemID() const { return itemID_; }
    // Runs once, after the window closed in any way.
    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Puts the capture's aspect into the window's size hints, where Qt's rewrites leave it out.
    void fixAspect();

    QUuid itemID_;
    QSizeF aspect_;
    std::function<void()> copy_;
};

} // namespace kivano
