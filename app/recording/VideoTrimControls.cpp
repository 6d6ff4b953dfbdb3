/*
 * Turns what is chosen on the trim bar and the segmented controls into a TrimDocument, and keeps
 * the window showing it. A control's action writes into options_ and goes through optionsChanged,
 * which sets the controls from options_ and refreshes the title mark, the revert button and the
 * info line. The range is not stored here: currentRange reads it from the trim bar whenever a
 * document is built. A GIF's size comes from a worker after a delay, and its arrival runs
 * updateInfo once more.
 */
#include "app/recording/VideoTrimEditor.h"

#include "app/recording/TrimBar.h"
#include "app/widgets/SegmentedControl.h"
#include "platform/media/MoviePlayer.h"
#include "platform/module/MediaCalls.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <algorithm>

namespace kivano {

namespace {

// Gives the index of a value among the choices, or the given fallback when a document holds a
// value that is not offered.
template<class Values, class Value>
int segmentOf(const Values& values, Value value, int otherwise)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? otherwise : int(found - values.begin());
}

// The segment the user left selected; none counts as the first.
int chosen(const SegmentedControl* control)
{
    return std::max(0, control->selectedSegment());
}

} // namespace

TrimRange::Range VideoTrimEditor::currentRange() const
{
    if (!info_)
        return {saved_.start, saved_.end};
    const double start = trimBar_->start();
    return TrimRange::current(start > 0 ? std::optional(start) : std::nullopt, trimBar_->end(), info_->duration,
                              saved_);
}

void VideoTrimEditor::setRange(double start, std::optional<double> end)
{
    trimBar_->setRange(start, end);
    player_->setRange(start, end);
    player_->seek(start);
}

TrimDocument VideoTrimEditor::currentDocument() const
{
    const TrimRange::Range range = currentRange();
    return {range.start, range.end, options_, saved_.sourceScale, saved_.original};
}

bool VideoTrimEditor::hasUnsavedChanges() const
{
    // With cardMatchesSaved_ false, even an untouched document counts as unsaved; that is the case
    // for a GIF capture opened without a trim document.
    return !(cardMatchesSaved_ && currentDocument() == saved_);
}

void VideoTrimEditor::formatChanged()
{
    options_.format = chosen(formatControl_) == 0 ? ExportOptions::Format::mp4 : ExportOptions::Format::gif;
    optionsChanged();
}

void VideoTrimEditor::sizeChanged()
{
    // Segments stand in the order of allVideoSizes, so the index picks the value directly; chosen
    // turns a selection of -1 into 0 and so keeps the cast to size_t from wrapping.
    options_.videoSize = ExportOptions::allVideoSizes[size_t(chosen(sizeControl_))];
    optionsChanged();
}

void VideoTrimEditor::soundChanged()
{
    options_.includesAudio = chosen(soundControl_) == 0;
    optionsChanged();
}

void VideoTrimEditor::fpsChanged()
{
    options_.gifFPS = ExportOptions::gifFPSChoices[size_t(chosen(fpsControl_))];
    optionsChanged();
}

void VideoTrimEditor::widthChanged()
{
    options_.gifWidth = ExportOptions::gifWidthChoices[size_t(chosen(widthControl_))];
    optionsChanged();
}

void VideoTrimEditor::optionsChanged()
{
    updateControls();
    updateState();
}

void VideoTrimEditor::updateControls()
{
    const bool gif = options_.format == ExportOptions::Format::gif;
    formatControl_->setSelectedSegment(gif ? 1 : 0);
    // The leaving group goes first: were both shown for a moment, the window would widen to hold
    // them and stay that wide.
    QWidget* shown = gif ? gifOptions_ : mp4Options_;
    (gif ? mp4Options_ : gifOptions_)->hide();
    shown->show();
    sizeControl_->setSelectedSegment(segmentOf(ExportOptions::allVideoSizes, options_.videoSize, 0));
    // Segment 1 is 1x, which differs from the source only when that has more than one pixel per
    // point.
    sizeControl_->setSegmentEnabled(1, saved_.sourceScale > 1);
    const bool hasSound = !info_ || info_->hasAudio;
    soundControl_->setEnabled(hasSound && !isSaving());
    // A silent movie shows sound off, but options_.includesAudio keeps its value, so opening one
    // causes no unsaved change.
    soundControl_->setSelectedSegment(hasSound && options_.includesAudio ? 0 : 1);
    soundControl_->setToolTip(hasSound ? tr("소리를 끄면 오디오 트랙을 넣지 않습니다") : tr("소리가 없는 동영상입니다"));
    // A frame rate that is not offered shows as segment 1, 15fps, and such a width as segment 3,
    // 1280; options_ keeps the real value until a segment is picked.
    fpsControl_->setSelectedSegment(segmentOf(ExportOptions::gifFPSChoices, options_.gifFPS, 1));
    widthControl_->setSelectedSegment(segmentOf(ExportOptions::gifWidthChoices, options_.gifWidth, 3));
}

void VideoTrimEditor::updateState()
{
    setWindowModified(hasUnsavedChanges());
    // The scale and the original options are the same on both sides of the comparison, so only a
    // trimmed range or changed options enable the button.
    const TrimDocument revertTarget{0, std::nullopt, saved_.original, saved_.sourceScale, saved_.original};
    revertButton_->setEnabled(!isSaving() && currentDocument() != revertTarget);
    updateInfo();
}

QSizeF VideoTrimEditor::outputSize(const ExportOptions& options) const
{
    return TrimRange::outputSize(options, info_->size, saved_.sourceScale);
}

QString VideoTrimEditor::infoText() const
{
    return infoLabel_->text();
}

void VideoTrimEditor::updateInfo()
{
    if (!info_) {
        infoLabel_->clear();
        return;
    }
    const TrimRange::Range range = currentRange();
    const double length = TrimRange::length(range, info_->duration);
    const QSizeF size = outputSize(options_);
    QStringList parts{TrimRange::formatDuration(length),
                      QStringLiteral("%1×%2").arg(qint64(size.width())).arg(qint64(size.height()))};
    const QString about = tr("약 %1");
    if (options_.format == ExportOptions::Format::mp4) {
        parts.append(about.arg(TrimRange::fileSizeText(TrimRange::mp4Bytes(
            length, info_->videoBitsPerSecond, info_->audioBitsPerSecond, size, info_->size, options_.includesAudio))));
    } else {
        const int width = int(size.width());
        const QString key = TrimRange::estimateKey(range, options_.gifFPS, width);
        // The key ties an estimate to its range, frame rate and width, so a result for earlier
        // choices is not shown for the current ones. Once an answer with the matching key is
        // stored, nothing more is asked for; one without bytes leaves the size out.
        if (!gifEstimate_ || gifEstimate_->key != key) {
            parts.append(tr("크기 계산 중…"));
            estimateGIF(key, range.start, length, options_.gifFPS, width);
        } else if (gifEstimate_->bytes) {
            parts.append(about.arg(TrimRange::fileSizeText(*gifEstimate_->bytes)));
        }
    }
    infoLabel_->setText(parts.join(QStringLiteral(" · ")));
}

// One estimate, a quiet while after the last change: every new key cancels the one running and
// waits again.
void VideoTrimEditor::estimateGIF(const QString& key, double start, double length, int fps, int width)
{
    if (estimateCancel_)
        estimateCancel_->store(true);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    estimateCancel_ = cancelled;
    const QString source = sourceURL_;
    // GifEstimate reads a width of 0 as the movie's own, which is what the output width is then.
    pendingEstimate_ = [this, key, start, length, fps, width, cancelled, source] {
        QPointer<VideoTrimEditor> self(this);
        MediaCalls* media = services().media;
        QThreadPool::globalInstance()->start([=] {
            // The lambda's copy of the shared flag keeps the pointer given here valid even after
            // the window has moved on to another estimate.
            const auto bytes = media->estimateGif(source, start, length, fps, width, cancelled.get());
            QMetaObject::invokeMethod(qApp, [=] {
                if (!self || self->isClosing_ || cancelled->load())
                    return;
                self->gifEstimate_ = Estimate{key, bytes};
                self->updateInfo();
            }, Qt::QueuedConnection);
        });
    };
    estimateDelay_.start();
}

void VideoTrimEditor::revert()
{
    if (!info_)
        return;
    // Only the window changes: saved_ stays, so reverting a trimmed capture is itself an unsaved
    // change until it is saved.
    options_ = saved_.original;
    setRange(0, std::nullopt);
    updateControls();
    updateState();
}

void VideoTrimEditor::resumeTrimmingIfNeeded()
{
    if (trimmingStarted_ || isClosing_ || !info_ || info_->duration <= 0)
        return;
    trimmingStarted_ = true;
    const TrimRange::Range range = currentRange();
    setRange(range.start, range.end);
    trimBar_->setTrimming(true);
}

void VideoTrimEditor::trimmingEnded(bool ok)
{
    if (isClosing_ || !trimmingStarted_)
        return;
    // Cleared before saving or closing, so a second Return does nothing; a failed save turns
    // trimming on again through resumeTrimmingIfNeeded.
    trimmingStarted_ = false;
    trimBar_->setTrimming(false);
    if (ok)
        saveAndClose();
    else
        closeWithoutAsking();
}

} // namespace kivano
