/*
 * Lays out the video and GIF options as pickers and switches over the shared Settings object.
 * Readers copy stored values into the controls at construction and after each change notice, and
 * user choices are written straight to Settings.
 */
#include "app/settings/RecordingSettings.h"

#include "app/services/Settings.h"
#include "app/settings/SettingsModel.h"

namespace kivano {

namespace {

// Pairs each number with its label while keeping the bare number as the value: 30 with "fps" gives
// the title "30fps" and the value 30.
QList<QPair<QString, int>> withUnit(const QList<int>& values, const QString& unit)
{
    QList<QPair<QString, int>> choices;
    for (int value : values)
        choices.append({QString::number(value) + unit, value});
    return choices;
}

} // namespace

RecordingSettings::RecordingSettings(SettingsModel& model, QWidget* parent)
    : SettingsPage(model, parent)
{
    Settings& settings = model_.settings();

    SettingsBlock* video = addBlock(tr("동영상"));
    auto* fps = new SegmentedPicker(withUnit({30, 60}, "fps"), video);
    video->addRow(tr("프레임 수"), fps);
    // A stored rate other than 30 or 60 has no segment, so setCurrentValue leaves the selection
    // unchanged.
    bind(fps, [fps, &settings] { fps->setCurrentValue(settings.recordingFPS()); });
    connect(fps, &SegmentedPicker::chosen, this, [&settings](int value) { settings.setRecordingFPS(value); });
    addToggle(video, tr("고해상도 화면을 1배 크기로 녹화 (파일이 작아짐)"), &Settings::recordingScaleToOneX,
              &Settings::setRecordingScaleToOneX);
    addToggle(video, tr("마우스 커서 녹화"), &Settings::recordCursor, &Settings::setRecordCursor);
    addToggle(video, tr("녹화 전 3초 카운트다운"), &Settings::recordingCountdown, &Settings::setRecordingCountdown);
    video->addFootnote(tr("형식(MP4·GIF), 시스템 소리, 마이크, 클릭 표시는 녹화를 시작할 때 준비 안내판에서 고릅니다."));

    SettingsBlock* gif = addBlock(tr("GIF"));
    auto* gifFPS = new SettingsPicker(gif);
    gif->addRow(tr("GIF 프레임 수"), gifFPS);
    bind(gifFPS, [gifFPS, &settings] { gifFPS->setChoices(withUnit({10, 15, 20, 30}, "fps"), settings.gifFPS()); });
    connect(gifFPS, &QComboBox::activated, this, [gifFPS, &settings] { settings.setGifFPS(gifFPS->currentValue()); });
    auto* gifWidth = new SettingsPicker(gif);
    gif->addRow(tr("GIF 최대 폭"), gifWidth);
    bind(gifWidth, [this, gifWidth, &settings] {
        // The original width is stored as 0 and is appended afterwards because it has its own
        // title; withUnit would have labelled it "0px".
        gifWidth->setChoices(withUnit({480, 640, 800, 1280}, "px") << qMakePair(tr("원본 (녹화한 픽셀 그대로)"), 0),
                             settings.gifWidth());
    });
    connect(gifWidth, &QComboBox::activated, this,
            [gifWidth, &settings] { settings.setGifWidth(gifWidth->currentValue()); });
    gif->addFootnote(tr("GIF 녹화, \"GIF로 만들기\", 다듬기 창이 처음 쓰는 값입니다. 폭은 화면에서 보던 크기보다 키우지 않습니다."));
}

} // namespace kivano
