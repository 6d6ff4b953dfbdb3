#pragma once

#include "app/editor/DragSourceEditor.h"
#include "app/services/EditorServices.h"
#include "core/store/CaptureItem.h"
#include "core/foundation/Expected.h"
#include "core/recording/TrimDocument.h"
#include "core/recording/TrimRange.h"
#include "platform/media/VideoExporter.h"

#include <QList>
#include <QSizeF>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QClipboard;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kivano {

class MediaCalls;
class MoviePlayer;
class NotificationCenter;
class SegmentedControl;
class TrimBar;

// The trim window of one video or GIF capture: plays the capture's source movie, chooses a range
// on the trim bar and the export choices beside it, and saves the range over the capture, one
// save at a time, keeping the first original. At most one window per capture.
class VideoTrimEditor : public QWidget, public DragSourceEditor {
    Q_OBJECT

public:
    enum class PendingClose { ask, discard };
    using CloseAnswer = EditorCloseAnswer;

    // What is known of the source movie.
    struct SourceInfo {
        double duration = 0; // seconds
        QSizeF size;         // pixels of the video
        bool hasAudio = false;
        double videoBitsPerSecond = 0;
        double audioBitsPerSecond = 0;
    };

    using ExportResult = Expected<VideoExporter::Output, VideoExporter::ExportError>;

    // What a trim window uses of the rest of the program.
    struct Services : EditorServices {

        NotificationCenter* notifications = nullptr; // where the store posts its changes
        std::function<CloseAnswer(VideoTrimEditor&)> askToSave;
        std::function<std::pair<int, int>()> gifSettings; // frame rate and width of new GIFs
        QClipboard* clipboard = nullptr;
        // The movie's reads, its player and its filmstrip, the export and the GIF's estimate (these
        // two on a worker thread).
        MediaCalls* media = nullptr;
    };

    // Opens the trim window of a capture, or brings its open one forward; null when the capture
    // is gone or its movie cannot be played.
    static VideoTrimEditor* open(const Services& services, const QUuid& id);
    // The program's question about unsaved changes: save, discard or cancel.
    static CloseAnswer askWithAlert(VideoTrimEditor& editor);

    ~VideoTrimEditor() override;

    const QUuid& itemID() const { return itemID_; }
    const QString& sourceURL() const { return sourceURL_; }
    const TrimDocument& saved() const { return saved_; }
    const ExportOptions& options() const { return options_; }
    const std::optional<SourceInfo>& info() const { return info_; }
    MoviePlayer& player() const { return *player_; }
    TrimBar& trimBar() const { return *trimBar_; }

    // The range chosen on the trim bar, snapped to the saved one where it was left alone.
    TrimRange::Range currentRange() const;
    // Puts a range on the trim bar and into the player, and shows its start.
    void setRange(double start, std::optional<double> end);
    TrimDocument currentDocument() const;
    bool hasUnsavedChanges() const;
    bool isSaving() const { return saveCancel_ != nullptr; }
    bool asksAfterExport() const { return asksAfterExport_; }
    bool isTrimming() const { return trimmingStarted_; }
    QString infoText() const;

    // Saves the current document; the completion hears whether the capture now matches the
    // document it was asked to save.
    void commit(std::function<void(bool)> completion);
    void saveAndClose();
    void copyAndClose();
    void revert();
    void closeWithoutAsking();
    // Closes the window when its capture has gone from the store.
    bool closeIfDeleted();

    std::optional<DraggedFile> fileForDragging() override;
    void didDropFile() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    VideoTrimEditor(const Services& services, const CaptureItem& item, const QString& sourceURL,
                    const TrimDocument& saved, bool cardMatchesSaved);

    Services& services() { return services_; }

    QWidget* buildOptions();
    QWidget* buildFooter();
    void readSource();
    void loadFilmstrip();
    void updateControls();
    void updateState();
    void updateInfo();
    void estimateGIF(const QString& key, double start, double length, int fps, int width);
    // The control actions: each stores its own choice and shows the result.
    void formatChanged();
    void sizeChanged();
    void soundChanged();
    void fpsChanged();
    void widthChanged();
    void optionsChanged();
    void resumeTrimmingIfNeeded();
    void trimmingEnded(bool ok);
    QSizeF outputSize(const ExportOptions& options) const;

    // Saving.
    struct Save;
    void startSave(const TrimDocument& document, std::function<void(bool)> completion);
    void saveDidEnd(const Save& save, ExportResult result, const std::optional<QImage>& poster);
    void setExporting(bool locked);
    void exportDidFinish(bool ok, const std::function<void(bool)>& completion);
    void handlePendingClose();

    // Closing.
    bool shouldClose();
    void willClose();
    void copySavedFile();

    Services services_;
    QUuid itemID_;
    QString sourceURL_;
    MoviePlayer* player_ = nullptr;
    TrimDocument saved_;
    bool cardMatchesSaved_ = false;
    ExportOptions options_;
    std::optional<SourceInfo> info_;
    QMetaObject::Connection storeObserver_;
    bool trimmingStarted_ = false;
    bool isClosing_ = false;
    bool closesDirectly_ = false;
    std::shared_ptr<std::atomic<bool>> saveCancel_;
    QList<std::function<void(bool)>> waitingForExport_;
    std::optional<PendingClose> pendingClose_;
    bool asksAfterExport_ = false;
    std::optional<TrimDocument> failedDocument_;
    std::shared_ptr<std::atomic<bool>> estimateCancel_;
    QTimer estimateDelay_;
    std::function<void()> pendingEstimate_;
    struct Estimate {
        QString key;
        std::optional<std::int64_t> bytes;
    };
    std::optional<Estimate> gifEstimate_;

    TrimBar* trimBar_ = nullptr;
    SegmentedControl* formatControl_ = nullptr;
    SegmentedControl* sizeControl_ = nullptr;
    SegmentedControl* soundControl_ = nullptr;
    SegmentedControl* fpsControl_ = nullptr;
    SegmentedControl* widthControl_ = nullptr;
    QWidget* mp4Options_ = nullptr;
    QWidget* gifOptions_ = nullptr;
    QLabel* infoLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* revertButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace kivano
