#pragma once

#include "app/widgets/LoginItemPanel.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace kivano {

class PillButton;

// Asks the user whether a command another program sent may run: names the command, shows the
// URL, warns, and offers "거부" and "허용" with a box to stop asking for this command. One panel
// at a time, near the top of the active screen; no answer within a minute is a denial.
class URLCommandConsentPanel : public LoginItemPanel {
    Q_OBJECT
public:
    using Answer = std::function<void(bool allow, bool remember)>;

    static constexpr int kWidth = 400;
    static constexpr int kTimeoutMs = 60 * 1000;
    static constexpr int kUrlCharacters = 200;

    // False, showing nothing, while another panel is open; `onAnswer` is then never called.
    static bool ask(const QString& command, const QUrl& url, Answer onAnswer);
    // The command's title; any other command shows as its own name.
    static QString title(const QString& command);
    // The URL as the panel shows it.
    static QString urlText(const QUrl& url);
    // The open panel, if any.
    static URLCommandConsentPanel* current();

    FirstClickCheckbox* rememberBox() const { return rememberBox_; }
    PillButton* denyButton() const { return deny_; }
    PillButton* allowButton() const { return allow_; }
    QTimer& timer() { return timer_; }
    const QList<QLabel*>& labels() const { return labels_; }

private:
    URLCommandConsentPanel(const QString& command, const QUrl& url, Answer onAnswer);
    void finish(bool allow);

    Answer onAnswer_;
    FirstClickCheckbox* rememberBox_ = nullptr;
    PillButton* deny_ = nullptr;
    PillButton* allow_ = nullptr;
    QList<QLabel*> labels_;
    QTimer timer_;
};

} // namespace kivano
