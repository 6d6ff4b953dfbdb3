/*
 * Opens the trim window for one capture, builds its controls and reads the source movie. open
 * reuses the capture's window if it has one; otherwise it picks the source file and the saved
 * document, and the constructor builds the interface before readSource fills info_, the trim bar
 * and the player. An empty info_ after construction means the movie could not be read, and open
 * then drops the window. Movements on the trim bar reach the player through connections made here,
 * while filmstrip frames come from a worker and are handed over on the application's thread.
 */
#include "app/recording/VideoTrimEditor.h"

#include "app/editor/EditorDragHandle.h"
#include "app/recording/TrimBar.h"
#include "app/services/ActiveScreen.h"
#include "app/services/EditorRegistry.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/MoviePicture.h"
#include "app/widgets/SegmentedControl.h"
#include "platform/media/MoviePlayer.h"
#include "platform/module/MediaCalls.h"
#include "platform/notifications/NotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kivano {

namespace {

// The quiet time after the last change before a GIF estimate starts.
constexpr int kEstimateDelayMs = 350;
constexpr int kFilmstripFrames = 10;
constexpr int kFilmstripWidth = 160;

// Empty both when the file cannot be opened and when its content does not decode; the capture is
// then treated as having no trim document.
std::optional<TrimDocument> documentAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? TrimDocument::decoded(file.readAll()) : std::nullopt;
}

// A capture without a trim document is the whole movie as it is: an MP4 with its sound at its
// own size, or a GIF at the GIF settings.
TrimDocument wholeMovie(const CaptureItem& item, std::pair<int, int> gif)
{
    TrimDocument document;
    // A scale below 2 is taken as 1, so the 1x size stays disabled for such a capture.
    document.sourceScale = item.scale < 2 ? 1 : item.scale;
    document.options.format = item.kind() == CaptureItem::Kind::gif ? ExportOptions::Format::gif : ExportOptions::Format::mp4;
    document.options.gifFPS = gif.first;
    document.options.gifWidth = gif.second;
    // The same options serve as the original, which is what revert goes back to.
    document.original = document.options;
    return document;
}

} // namespace

VideoTrimEditor::CloseAnswer VideoTrimEditor::askWithAlert(VideoTrimEditor& editor)
{
    return askToSaveWithAlert(editor, tr("다듬은 내용을 저장할까요?"),
                              tr("저장하지 않으면 이번에 고른 구간과 설정이 사라집니다."));
}

VideoTrimEditor* VideoTrimEditor::open(const Services& s, const QUuid& id)
{
    if (auto* editor = qobject_cast<VideoTrimEditor*>(s.editors->raise(id)))
        return editor;
    const auto item = s.store->item(id);
    if (!item || !item->isMedia() || !s.store->canTrim(*item))
        return nullptr;
    // The kept original is preferred as the source because a stored range is measured on it, not
    // on the trimmed movie that a save leaves in the capture.
    const QString original = s.store->files().originalMovie(item->id);
    const bool keptOriginal = QFile::exists(original);
    const std::optional<TrimDocument> stored
        = documentAt(s.store->files().editDocument(item->id));
    const TrimDocument saved = stored.value_or(wholeMovie(*item, s.gifSettings()));
    // Without a document the capture file is the whole movie only while it is an MP4 itself.
    const bool matches = stored.has_value() || item->kind() == CaptureItem::Kind::video;
    auto* editor = new VideoTrimEditor(s, *item, keptOriginal ? original : s.store->files().fileURL(*item), saved, matches);
    if (!editor->info_) {
        editor->deleteLater();
        s.toast(tr("동영상을 열지 못했습니다"), QStringLiteral("exclamationmark.triangle.fill"), 1.6);
        return nullptr;
    }
    // The callback holds a QPointer, so it answers false once the window is gone. It is true
    // during a save and while the question after one is still open.
    s.show(id, editor, [editor = QPointer<VideoTrimEditor>(editor)] {
        return editor && (editor->isSaving() || editor->asksAfterExport());
    });
    editor->resumeTrimmingIfNeeded();
    return editor;
}

VideoTrimEditor::VideoTrimEditor(const Services& services, const CaptureItem& item, const QString& sourceURL,
                                 const TrimDocument& saved, bool cardMatchesSaved)
    : services_(services)
    , itemID_(item.id)
    , sourceURL_(sourceURL)
    , player_(new MoviePlayer(*services.media, this))
    , saved_(saved)
    , cardMatchesSaved_(cardMatchesSaved)
    , options_(saved.options)
    , trimBar_(new TrimBar(this))
    , infoLabel_(new QLabel(this))
    , progressBar_(new QProgressBar(this))
{
    setAttribute(Qt::WA_QuitOnClose, false);
    // The [*] marks where Qt shows the modified sign set by updateState; it is appended outside tr
    // so that a translation cannot lose it.
    setWindowTitle(tr("다듬기 · %1").arg(item.fileName) + QStringLiteral("[*]"));
    auto* picture = new MoviePicture(player_, this);
    picture->setMinimumSize(480, 270);
    auto* play = new QToolButton(this);
    play->setObjectName(QStringLiteral("playButton"));
    play->setFocusPolicy(Qt::NoFocus);
    // As wide as its wider title, so the trim bar beside it stays put when it changes.
    for (const QString& title : {tr("일시 정지"), tr("재생")}) {
        play->setText(title);
        play->setMinimumWidth(std::max(play->minimumWidth(), play->sizeHint().width()));
    }
    auto showPlaying = [this, play] { play->setText(player_->isPlaying() ? tr("일시 정지") : tr("재생")); };
    connect(play, &QToolButton::clicked, this, [this, showPlaying] {
        player_->isPlaying() ? player_->pause() : player_->play();
        showPlaying();
    });
    connect(player_, &MoviePlayer::finished, this, showPlaying);
    connect(player_, &MoviePlayer::frameChanged, this, [this] { trimBar_->setPlayhead(player_->position()); });
    connect(trimBar_, &TrimBar::rangeMoved, this, [this](TrimBar::Handle handle) {
        const auto end = trimBar_->end();
        // The player takes the new range before it seeks, so the frame at the moved handle lies
        // within the range it plays. An open end stands for the movie's duration.
        player_->setRange(trimBar_->start(), end);
        player_->pause();
        player_->seek(handle == TrimBar::Handle::start ? trimBar_->start() : end.value_or(player_->duration()));
        updateState();
    });
    // The playhead stays inside the range, where playing happens.
    connect(trimBar_, &TrimBar::scrubbed, this, [this](double seconds) {
        player_->seek(std::clamp(seconds, trimBar_->start(), trimBar_->end().value_or(player_->duration())));
    });
    connect(trimBar_, &TrimBar::finished, this, &VideoTrimEditor::trimmingEnded);
    showPlaying();

    auto* transport = new QHBoxLayout;
    transport->addWidget(play);
    transport->addWidget(trimBar_, 1);
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->hide();
    infoLabel_->setObjectName(QStringLiteral("infoLabel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addLayout(transport);
    layout->addWidget(buildOptions());
    layout->addWidget(infoLabel_);
    layout->addWidget(progressBar_);
    layout->addWidget(buildFooter());

    // Return and Esc answer the trim bar anywhere in the window; Space plays and pauses.
    for (const auto& [key, ok] : {std::pair(Qt::Key_Return, true), std::pair(Qt::Key_Enter, true),
                                  std::pair(Qt::Key_Escape, false)}) {
        // ok is copied by an init capture because C++17 does not let a lambda capture a structured
        // binding by name.
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this, ok = ok] {
            if (trimmingStarted_)
                trimmingEnded(ok);
        });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Space), this), &QShortcut::activated, play, &QToolButton::click);

    estimateDelay_.setSingleShot(true);
    estimateDelay_.setInterval(kEstimateDelayMs);
    connect(&estimateDelay_, &QTimer::timeout, this, [this] {
        // The function is taken out of pendingEstimate_ before it runs, so one request starts one
        // worker and its captures are released afterwards.
        if (pendingEstimate_)
            std::exchange(pendingEstimate_, nullptr)();
    });

    // Must follow the building of the controls and the timer setup: readSource updates the
    // controls and, for a GIF, starts the estimate delay.
    readSource();
    if (QScreen* screen = ActiveScreen::shared().screen()) {
        const QRect visible = screen->availableGeometry();
        // At most 960×720, less on a smaller screen: 800×600 available gives 800×600.
        resize(std::min(960, visible.width()), std::min(720, visible.height()));
        move(visible.center() - rect().center());
    }
    if (Services& s = services_; s.notifications) {
        storeObserver_ = s.notifications->observe(Notifications::storeDidChange, this,
                                                  [this](const Notification&) { closeIfDeleted(); });
    }
}

// A window destroyed without closing leaves its workers nothing to deliver.
VideoTrimEditor::~VideoTrimEditor()
{
    // The workers share ownership of these flags, so they can still read them after the window is
    // destroyed.
    for (const auto& cancel : {saveCancel_, estimateCancel_}) {
        if (cancel)
            cancel->store(true);
    }
}

QWidget* VideoTrimEditor::buildOptions()
{
    auto* options = new QWidget(this);
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    auto control = [this](const QString& name, const QStringList& titles, void (VideoTrimEditor::*action)()) {
        auto* made = new SegmentedControl(titles, this);
        made->setObjectName(name);
        connect(made, &SegmentedControl::activated, this, action);
        return made;
    };
    auto group = [this](const QString& name, const QList<QWidget*>& members) {
        auto* made = new QWidget(this);
        made->setObjectName(name);
        auto* line = new QHBoxLayout(made);
        line->setContentsMargins(0, 0, 0, 0);
        for (QWidget* member : members)
            line->addWidget(member);
        return made;
    };
    formatControl_ = control(QStringLiteral("formatControl"), {tr("&MP4"), tr("&GIF")}, &VideoTrimEditor::formatChanged);
    // Title order is part of the logic: the actions use the segment number as an index into
    // allVideoSizes, gifFPSChoices and gifWidthChoices, so a title added or moved here needs the
    // same change there.
    sizeControl_ = control(QStringLiteral("sizeControl"), {tr("원본"), tr("1x"), tr("720p")}, &VideoTrimEditor::sizeChanged);
    soundControl_ = control(QStringLiteral("soundControl"), {tr("소리 켬"), tr("소리 끔")}, &VideoTrimEditor::soundChanged);
    fpsControl_ = control(QStringLiteral("fpsControl"), {tr("10fps"), tr("15fps"), tr("20fps"), tr("30fps")},
                          &VideoTrimEditor::fpsChanged);
    widthControl_ = control(QStringLiteral("widthControl"), {tr("480"), tr("640"), tr("800"), tr("1280"), tr("원본")},
                            &VideoTrimEditor::widthChanged);
    // Adding the controls to a group's layout makes them its children, so updateControls shows or
    // hides a whole format's choices at once.
    mp4Options_ = group(QStringLiteral("mp4Options"), {sizeControl_, soundControl_});
    gifOptions_ = group(QStringLiteral("gifOptions"), {fpsControl_, widthControl_});
    row->addWidget(formatControl_);
    row->addWidget(mp4Options_);
    row->addWidget(gifOptions_);
    row->addStretch(1);
    return options;
}

QWidget* VideoTrimEditor::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new EditorDragHandle(*this, footer));
    row->addStretch(1);
    revertButton_ = new QPushButton(tr("되돌리기(&R)"), footer);
    copyButton_ = new QPushButton(tr("복사(&C)"), footer);
    saveButton_ = new QPushButton(tr("저장(&S)"), footer);
    revertButton_->setObjectName(QStringLiteral("revertButton"));
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    for (QPushButton* button : {revertButton_, copyButton_, saveButton_}) {
        // An auto-default button would take Return as a click; here Return belongs to the trim
        // bar's shortcut.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    connect(revertButton_, &QPushButton::clicked, this, &VideoTrimEditor::revert);
    connect(copyButton_, &QPushButton::clicked, this, &VideoTrimEditor::copyAndClose);
    connect(saveButton_, &QPushButton::clicked, this, &VideoTrimEditor::saveAndClose);
    return footer;
}

void VideoTrimEditor::readSource()
{
    const std::optional<MovieReader::Info> probed = services().media->probeMovie(sourceURL_);
    if (!probed || !player_->open(sourceURL_)) {
        updateControls();
        updateState();
        return;
    }
    SourceInfo info;
    info.duration = player_->duration() > 0 ? player_->duration() : probed->duration;
    info.size = QSizeF(player_->frameSize());
    for (const MovieReader::Track& track : probed->tracks) {
        // Takes the first non-zero video bit rate but adds up the audio tracks, so 128000 and
        // 64000 give 192000; updateInfo estimates the MP4 size from both.
        if (track.kind == MovieReader::Track::Kind::video && info.videoBitsPerSecond == 0)
            info.videoBitsPerSecond = track.bitsPerSecond;
        if (track.kind == MovieReader::Track::Kind::audio) {
            info.hasAudio = true;
            info.audioBitsPerSecond += track.bitsPerSecond;
        }
    }
    // Set before the calls below, because updateControls, updateState and loadFilmstrip read it;
    // the bar gets the duration before a range on it.
    info_ = info;
    trimBar_->setDuration(info.duration);
    setRange(saved_.start, saved_.end);
    updateControls();
    updateState();
    loadFilmstrip();
}

// The filmstrip's pictures come from a worker; a window closed meanwhile takes none.
void VideoTrimEditor::loadFilmstrip()
{
    QPointer<VideoTrimEditor> self(this);
    // Copies for the worker, which must not read the window's members; media is a plain pointer
    // and must outlive the task.
    const QString source = sourceURL_;
    const double duration = info_->duration;
    MediaCalls* media = services().media;
    QThreadPool::globalInstance()->start([self, source, duration, media] {
        QList<QImage> frames;
        if (auto sampler = media->openFrameSampler(source, kFilmstripWidth)) {
            for (int i = 0; i < kFilmstripFrames; ++i) {
                // Samples the middle of each of ten equal slices: a 20 s movie is read at 1, 3, 5
                // and so on up to 19 s. Frames that cannot be read are left out, so the strip may
                // get fewer than ten, or none if the sampler does not open.
                if (auto frame = sampler->frameAt(duration * (i + 0.5) / kFilmstripFrames))
                    frames.append(*frame);
            }
        }
        QMetaObject::invokeMethod(qApp, [self, frames] {
            if (self && !self->isClosing_)
                self->trimBar_->setFilmstrip(frames);
        }, Qt::QueuedConnection);
    });
}

} // namespace kivano
