/*
 * Shows the consent question and turns whatever ends it into exactly one answer. ask() refuses
 * while a panel is open; otherwise it creates one, records it in g_current, places it, shows it
 * and starts its timer. Both buttons and the timeout lead to finish(), which clears g_current,
 * schedules the panel's deletion and calls the answer callback last.
 */
#include "app/shell/URLCommandConsentPanel.h"

#include "app/recording/RecordingController.h"
#include "app/services/ActiveScreen.h"
#include "app/services/Theme.h"
#include "core/store/ToastPlacement.h"
#include "app/widgets/PillButton.h"
#include "platform/log/Log.h"
#include "platform/windows/OverlayWindow.h"

#include <QCoreApplication>
#include <QHash>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace kivano {

namespace {

constexpr int kLabelWidth = 360;
constexpr int kButtonRoom = 32;
constexpr int kMinimumButtonWidth = 84;
constexpr int kSpacingAfterBox = 14;

// The panel that is open: it lives from the question until the answer.
QPointer<URLCommandConsentPanel> g_current;

} // namespace

URLCommandConsentPanel* URLCommandConsentPanel::current()
{
    return g_current;
}

// The table keeps the untranslated source strings, and the translation happens on each call, so
// the title follows the language in use even though the table is built once. A command without an
// entry, such as "trim", is shown by that same name.
QString URLCommandConsentPanel::title(const QString& command)
{
    static const QHash<QString, const char*> titles = {
        {"capture-fullscreen", QT_TRANSLATE_NOOP("URLCommandConsentPanel", "전체 화면 캡처")},
        {"capture-previous-area", QT_TRANSLATE_NOOP("URLCommandConsentPanel", "이전 영역 다시 캡처")},
        {"record-screen", QT_TRANSLATE_NOOP("URLCommandConsentPanel", "화면 녹화")},
        {"start-recording", QT_TRANSLATE_NOOP("URLCommandConsentPanel", "녹화 시작")},
        {"add", QT_TRANSLATE_NOOP("URLCommandConsentPanel", "파일을 스택에 추가")},
        {"annotate", QT_TRANSLATE_NOOP("URLCommandConsentPanel", "파일을 편집기로 열기")},
    };
    const auto it = titles.constFind(command);
    return it == titles.constEnd() ? command : QCoreApplication::translate("URLCommandConsentPanel", it.value());
}

QString URLCommandConsentPanel::urlText(const QUrl& url)
{
    // Fully encoded, so the text is ASCII and the cut cannot split a character.
    return url.toString(QUrl::FullyEncoded).left(kUrlCharacters);
}

URLCommandConsentPanel::URLCommandConsentPanel(const QString& command, const QUrl& url, Answer onAnswer)
    : LoginItemPanel(kWidth), onAnswer_(std::move(onAnswer))
{
    rememberBox_ = new FirstClickCheckbox;
    rememberBox_->setText(tr("이 명령은 다시 묻지 않기"));
    rememberBox_->setFont(Theme::systemFont(13, QFont::Medium));

    deny_ = new PillButton(tr("거부"), false);
    allow_ = new PillButton(tr("허용"), true);
    // Both buttons get the width of the wider title plus its room, but no less than the minimum: a
    // widest title of 40 gives 72, raised to 84, while one of 60 gives 92.
    const int buttonWidth = std::max(std::max(deny_->titleWidth(), allow_->titleWidth()) + kButtonRoom, kMinimumButtonWidth);
    deny_->setFixedWidth(buttonWidth);
    allow_->setFixedWidth(buttonWidth);
    connect(deny_, &PillButton::clicked, this, [this] { finish(false); });
    connect(allow_, &PillButton::clicked, this, [this] { finish(true); });

    labels_ = {
        label(tr("다른 앱이 Kivano에 명령을 보냈습니다"), 14, QFont::DemiBold, 1.0, kLabelWidth),
        label(title(command), 13, QFont::Medium, 1.0, kLabelWidth),
        label(urlText(url), 11, QFont::Normal, 0.6, kLabelWidth),
        label(tr("요청한 적이 없다면 거부하세요. 허용하면 바로 실행됩니다."), 12.5, QFont::Normal, 0.78, kLabelWidth),
    };
    QWidget* buttons = buttonRow({deny_, allow_});
    buttons->setFixedWidth(kWidth - kInsets.left() - kInsets.right());
    QList<QWidget*> views(labels_.cbegin(), labels_.cend());
    views << rememberBox_ << buttons;
    QWidget* content = stack(views, kWidth);
    // The layout holds one entry for each view at this point, so the view index is also the layout
    // index: four labels put the box at 4 and the spacer at 5. The layout already adds kSpacing
    // between the widgets, so only the difference is inserted to make the gap 14.
    static_cast<QVBoxLayout*>(content->layout())->insertSpacing(views.indexOf(rememberBox_) + 1, kSpacingAfterBox - kSpacing);
    setContent(content);
    setAccessibleName(labels_.first()->accessibleName());

    // The timer is only set up here; ask() starts it after showing the panel, so the minute counts
    // from the moment the question is on screen.
    timer_.setSingleShot(true);
    timer_.setInterval(kTimeoutMs);
    connect(&timer_, &QTimer::timeout, this, [this] { finish(false); });
}

bool URLCommandConsentPanel::ask(const QString& command, const QUrl& url, Answer onAnswer)
{
    // g_current is a QPointer, so it also turns null if the panel is destroyed without an answer,
    // and later questions are not blocked.
    if (g_current)
        return false;
    auto* panel = new URLCommandConsentPanel(command, url, std::move(onAnswer));
    g_current = panel;
    // Centred near the top, and never inside a region being recorded: the movie must not show it.
    if (const QScreen* screen = ActiveScreen::shared().screen())
        panel->move(ToastPlacement::frame(panel->size(), screen->availableGeometry(),
                                          RecordingController::shared().recordedRegion())
                        .topLeft());
    OverlayWindow::orderFront(panel);
    panel->timer_.start();
    return true;
}

void URLCommandConsentPanel::finish(bool allow)
{
    // The first answer wins: once g_current is cleared, a further click or a late timeout returns
    // here, which keeps onAnswer_ to a single call.
    if (g_current != this)
        return;
    timer_.stop();
    hide();
    qCInfo(Log::app).noquote() << "url command consent:" << (allow ? "allowed" : "denied");
    // The box counts only together with an allow; a ticked box on a denial or a timeout remembers
    // nothing.
    const bool remember = allow && rememberBox_->isChecked();
    // Cleared before the callback runs, so a command started by the answer can already open a new
    // question.
    g_current = nullptr;
    // The panel goes once the signal that called us has returned.
    deleteLater();
    onAnswer_(allow, remember);
}

} // namespace kivano
