/*
 * Builds a settings page whose controls keep no values of their own. Each picker or switch gets a
 * reader through bind or addToggle, which runs once while the page is built and again whenever the
 * model announces a change. User input travels the other way: a signal handler writes to Settings
 * or to the model, and the resulting change notice brings the controls up to date. The folder
 * dialog is the one asynchronous path, since it reports its choice after the method that opened it
 * has returned.
 */
#include "app/settings/CaptureSettings.h"

#include "app/services/Settings.h"
#include "app/settings/SettingsModel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kivano {

namespace {

// These bounds limit what the picker shows, not what is stored: a stored 0 appears as 1 and a
// stored 45 as 30, and the setting stays as it was until the user picks an entry.
constexpr int kShortestTimer = 1;
constexpr int kLongestTimer = 30;

} // namespace

CaptureSettings::CaptureSettings(SettingsModel& model, QWidget* parent)
    : SettingsPage(model, parent)
{
    Settings& settings = model_.settings();

    // Blocks appear in the order of these addBlock calls, because new widgets go in below the
    // earlier ones.
    SettingsBlock* after = addBlock(tr("캡처한 뒤"));
    addToggle(after, tr("캡처 후 클립보드에 복사"), &Settings::copyAfterCapture, &Settings::setCopyAfterCapture);
    addToggle(after, tr("캡처 소리"), &Settings::playSound, &Settings::setPlaySound);
    addFolderRow(after);

    SettingsBlock* area = addBlock(tr("영역 선택"));
    addToggle(area, tr("시스템 기본 영역 선택 화면 쓰기 (돋보기 없음)"), &Settings::useSystemSelection,
              &Settings::setUseSystemSelection);
    addToggle(area, tr("캡처할 때 데스크톱 아이콘 숨기기"), &Settings::hideDesktopIconsWhileCapturing,
              &Settings::setHideDesktopIconsWhileCapturing);
    area->addFootnote(tr("데스크톱 아이콘은 찍는 동안에만 가립니다. 창 캡처에서는 위젯을 고를 수 있게 위젯은 가리지 않습니다."));

    SettingsBlock* timer = addBlock(tr("셀프 타이머"));
    auto* seconds = new SettingsPicker(timer);
    timer->addRow(tr("카운트다운"), seconds);
    // The choices are rebuilt on each refresh because they depend on the stored value. The lambda
    // holds settings by reference, so the Settings object has to outlive this page.
    bind(seconds, [this, seconds, &settings] {
        const int current = std::clamp(settings.selfTimerSeconds(), kShortestTimer, kLongestTimer);
        QList<QPair<QString, int>> choices;
        for (int value : SettingsRules::choices({3, 5, 10}, current))
            choices.append({tr("%1초").arg(value), value});
        // The selection is found by value, so current must be among the choices; otherwise the
        // picker shows no entry.
        seconds->setChoices(choices, current);
    });
    // activated is emitted for a choice made by the user and not for setCurrentIndex, so refilling
    // the picker does not write the setting back.
    connect(seconds, &QComboBox::activated, this,
            [seconds, &settings] { settings.setSelfTimerSeconds(seconds->currentValue()); });
    addToggle(timer, tr("마우스 커서도 찍기"), &Settings::includeCursorInTimer, &Settings::setIncludeCursorInTimer);

    addBackgroundBlock();
}

void CaptureSettings::addFolderRow(SettingsBlock* block)
{
    auto* row = new QWidget(block);
    auto* layout = rowLayout(row);
    auto* folders = new SettingsPicker(row);
    folders->setObjectName(QStringLiteral("exportFolder"));
    folders->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* choose = new QPushButton(tr("다른 폴더 선택…"), row);
    layout->addWidget(folders);
    layout->addWidget(choose);
    layout->addStretch(1);
    block->addRow(tr("저장 위치"), row);
    // This picker carries paths rather than integers, so it is filled by hand instead of through
    // setChoices. The list is cleared and refilled because model_.folders() depends on the current
    // export folder.
    bind(folders, [this, row, folders] {
        folders->clear();
        for (const SettingsRules::Folder& folder : model_.folders())
            folders->addItem(folder.name, SettingsRules::standardizedPath(folder.path));
        // Both sides of this lookup are standardized paths, so two spellings of one folder can
        // still match. Without a match the index is -1 and the picker is blank.
        folders->setCurrentIndex(folders->findData(model_.exportFolder()));
        row->setToolTip(model_.settings().exportFolder());
    });
    connect(folders, &QComboBox::activated, this,
            [this, folders] { model_.setExportFolder(folders->currentData().toString()); });
    connect(choose, &QPushButton::clicked, this, &CaptureSettings::chooseExportFolder);
}

void CaptureSettings::chooseExportFolder()
{
    // The dialog lives on the heap because open() returns at once; WA_DeleteOnClose frees it when
    // it closes.
    auto* dialog = new QFileDialog(window(), QString(), model_.settings().exportFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, tr("선택"));
    // The path goes straight to Settings. SettingsModel::setExportFolder would drop a folder that
    // is not yet in its list, which is the usual case for one picked here.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty())
            model_.settings().setExportFolder(path);
    });
    dialog->open();
}

void CaptureSettings::addBackgroundBlock()
{
    Settings& settings = model_.settings();
    SettingsBlock* block = addBlock(tr("창 캡처 배경"));
    auto* background = new SettingsPicker(block);
    block->addRow(tr("배경"), background);
    bind(background, [this, background] {
        QList<QPair<QString, int>> choices;
        const QList<CaptureBackground> entries = CaptureBackground::allChoices();
        // The value behind an entry is its position in allChoices(), and the model reads and
        // writes the background by the same index, so the order of that list matters to both.
        for (int i = 0; i < entries.size(); ++i)
            choices.append({entries[i].title(), i});
        background->setChoices(choices, model_.windowBackground());
    });
    connect(background, &QComboBox::activated, this,
            [this, background] { model_.setWindowBackground(background->currentValue()); });

    QList<QPair<QString, int>> paddings;
    const QStringList titles = CaptureBackground::paddingTitles();
    // Padding is stored as the position of its title: clicking the third segment sends 2, which
    // becomes the background's padding field.
    for (int i = 0; i < titles.size(); ++i)
        paddings.append({titles[i], i});
    auto* padding = new SegmentedPicker(paddings, block);
    padding->setObjectName(QStringLiteral("padding"));
    block->addRow(tr("여백"), padding);
    bind(padding, [this, padding, &settings] {
        padding->setCurrentValue(model_.windowBackgroundPadding());
        // Without a background the padding has nothing to act on, so the control is greyed out
        // while its stored value is kept.
        padding->setEnabled(settings.windowBackground().kind != CaptureBackground::Kind::none);
    });
    connect(padding, &SegmentedPicker::chosen, this, [this](int value) { model_.setWindowBackgroundPadding(value); });
    block->addFootnote(tr("창 캡처에 자동으로 입힙니다. 투명 배경 원본이 남아 있어 편집기에서 바꾸거나 뺄 수 있습니다."));
}

} // namespace kivano
