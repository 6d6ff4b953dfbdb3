/*
 * Puts together the first-run panel from the parts that apply and reports the answers when it is
 * confirmed. The constructor collects the rows top to bottom in one list and stacks them at the
 * end; the login and statistics parts are there only when asked for. A click on the statistics
 * checkbox is reported at once, while done hands over both answers together.
 */
#include "app/install/FirstRunPanel.h"

#include "app/services/Theme.h"
#include "app/widgets/PillButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kivano {

FirstRunPanel::FirstRunPanel(const std::optional<QString>& captureKeys, const QStringList& claimedKeys, bool loginItem,
                             std::optional<TelemetryMode> statistics, std::function<void(bool)> onStatisticsToggle,
                             Done onDone, std::function<void()> openSettings)
    : LoginItemPanel(kWidth), onStatisticsToggle_(std::move(onStatisticsToggle)), onDone_(std::move(onDone))
{
    QList<QWidget*> views;
    // Every text goes through here so that it is also kept in labels_, whose first entry names the
    // panel for accessibility.
    const auto addLabel = [&](const QString& text, qreal size, QFont::Weight weight, qreal alpha, int width) {
        QLabel* made = label(text, size, weight, alpha, width);
        labels_.append(made);
        return made;
    };
    views << addLabel(tr("Kivano이 시스템 트레이에서 실행 중입니다"), 14, QFont::DemiBold, 1.0, 360);
    if (captureKeys)
        views << addLabel(tr("%1로 영역을 캡처합니다.").arg(*captureKeys), 12, QFont::Normal, 0.85, 360);
    if (loginItem) {
        checkbox_ = makeCheckbox(tr("로그인할 때 Kivano 열기"), true);
        const QString note =
            claimedKeys.isEmpty()
                ? tr("켜 두면 재부팅한 뒤에도 시스템 트레이에 떠 있어 단축키가 바로 됩니다.")
                : tr("켜 두면 로그인할 때부터 데스크톱 스크린샷 단축키(%1)를 Kivano이 받습니다. Kivano을 끄면 데스크톱 기본 스크린샷으로 돌아옵니다.")
                      .arg(claimedKeys.join(QStringLiteral(" · ")));
        // The note sits in a row of its own so that the left margin can indent it under the
        // checkbox.
        auto* noteRow = new QWidget;
        auto* noteLayout = new QHBoxLayout(noteRow);
        noteLayout->setContentsMargins(kNoteIndent, 0, 0, 0);
        noteLayout->addWidget(addLabel(note, 11, QFont::Normal, 0.6, 340));
        views << checkbox_ << noteRow;
    }
    QWidget* beforeStatistics = nullptr;
    if (statistics) {
        statisticsMode_ = statistics;
        // The last row so far, remembered for the wider gap below. The title is always in the
        // list, so there is one.
        beforeStatistics = views.last();
        const bool optIn = *statistics == TelemetryMode::optIn;
        views << addLabel(optIn ? tr("사용 통계를 보내도 될까요?") : tr("Kivano은 사용 통계를 보냅니다"), 13, QFont::DemiBold,
                          1.0, 360);
        views << addLabel(tr("어떤 기능을 몇 번 썼는지와 몇 가지 설정이 켜져 있는지만 보냅니다. 캡처, 녹화, 파일 이름, 화면 내용은 "
                             "보내지 않습니다. 설정 › 일반에서 언제든 끌 수 있습니다."),
                          11.5, QFont::Normal, 0.75, 360);
        statisticsDetails_ = new FirstClickLink(tr("자세히"));
        connect(statisticsDetails_, &QPushButton::clicked, this, [openSettings] { openSettings(); });
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        // Only opt-in gets a checkbox, and it starts unchecked. In the other case the text merely
        // informs, and done reports true.
        if (optIn) {
            statisticsCheckbox_ = makeCheckbox(tr("사용 통계 보내기"), false);
            connect(statisticsCheckbox_, &QCheckBox::clicked, this,
                    [this] { onStatisticsToggle_(statisticsCheckbox_->isChecked()); });
            rowLayout->addWidget(statisticsCheckbox_);
        }
        rowLayout->addWidget(statisticsDetails_);
        rowLayout->addStretch(1);
        views << row;
    }
    okButton_ = new PillButton(tr("확인"), true);
    connect(okButton_, &PillButton::clicked, this, &FirstRunPanel::done);
    QWidget* buttons = buttonRow({okButton_});
    buttons->setFixedWidth(kWidth - kInsets.left() - kInsets.right());
    views << buttons;

    QWidget* content = stack(views, kWidth);
    // Finds the gap's place by the row's position in `views`, so the stack must keep that order
    // with one layout entry per row. With a title, a key line, a checkbox and a note, the note is
    // at 3 and the gap goes in at 4. Only the difference is inserted, counting kSpacing as already
    // there.
    if (beforeStatistics)
        static_cast<QVBoxLayout*>(content->layout())->insertSpacing(views.indexOf(beforeStatistics) + 1,
                                                                   kStatisticsGap - kSpacing);
    setContent(content);
    setAccessibleName(labels_.first()->accessibleName());
}

// The box is made without a parent; the caller has to place it in a layout that ends up in the
// panel. Its state is set before the caller connects anything.
FirstClickCheckbox* FirstRunPanel::makeCheckbox(const QString& text, bool isOn)
{
    auto* box = new FirstClickCheckbox;
    box->setText(text);
    box->setFont(Theme::systemFont(13, QFont::Medium));
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    box->setPalette(palette);
    box->setChecked(isOn);
    return box;
}

void FirstRunPanel::done()
{
    // An answer stays empty when its question was not on the panel, which keeps "not asked" apart
    // from "no". Without the login part and with statistics not opt-in, onDone_ gets an empty
    // value and true.
    std::optional<bool> opensAtLogin;
    if (checkbox_)
        opensAtLogin = checkbox_->isChecked();
    std::optional<bool> sendsStatistics;
    if (statisticsMode_)
        sendsStatistics = statisticsCheckbox_ ? statisticsCheckbox_->isChecked() : true;
    onDone_(opensAtLogin, sendsStatistics);
}

} // namespace kivano
