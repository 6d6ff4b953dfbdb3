#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <functional>

namespace kivano {

// The main menu's commands as window actions: settings, quit, the edit commands sent to the
// focused widget, close and minimise. Every ordinary window of the program gets them as it is
// shown, except a key its own actions already use. An edit command is enabled only while the
// focused widget can perform it, so otherwise the key reaches the widget itself.
class MainMenu : public QObject {
    Q_OBJECT
public:
    MainMenu(std::function<void()> showSettings, std::function<void()> quit, QObject* parent = nullptr);
    ~MainMenu() override;

    const QList<QAction*>& actions() const { return actions_; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QAction* add(const QString& title, const QKeySequence& keys, std::function<void()> handler);
    QAction* addEdit(const QString& title, const QKeySequence& keys, const char* slot);
    void updateEditActions();

    QList<QAction*> actions_;
    QList<std::pair<QAction*, QByteArray>> editActions_;
};

} // namespace kivano
