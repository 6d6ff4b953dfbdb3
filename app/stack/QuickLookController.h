#pragma once

#include "app/stack/PreviewPanel.h"
#include "app/stack/QuickLookEditPanel.h"
#include "app/stack/QuickLookSource.h"
#include "core/store/CaptureItem.h"
#include "core/stack/QuickLookEditTransition.h"
#include "platform/workspace/AppActivation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

namespace kivano {

class CaptureStore;
class FocusRestorer;
class MediaCalls;

// Browses captures in the preview: from the stack (newest first, from the clicked card), from a
// batch of files just opened, or from the history window. It hands the preview one file per
// capture (a link as a ".txt" of its address in a private temporary folder), keeps the edit
// button beside it, and when the preview closes tells the window browsing began from and hands
// the focus back. GUI thread only.
class QuickLookController : public QObject, private PreviewDataSource {
    Q_OBJECT
public:
    struct Environment {
        CaptureStore* store = nullptr;
        FocusRestorer* focus = nullptr;
        std::function<std::optional<QRect>(const QUuid&)> cardFrame;
        std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
        // Opens the editor on a capture; the handler runs when it closes. False when it did not open.
        std::function<bool(const QUuid&, std::function<void()> onClose)> openEditor;
        // Where the link previews' folder goes.
        std::function<QString()> temporaryFolder;
        QuickLookEditTransition::Clock clock;
        // Plays the videos.
        MediaCalls* media = nullptr;
    };

    explicit QuickLookController(Environment environment, QObject* parent = nullptr);
    ~QuickLookController() override;
    // The application's own, made on first use as the process's entry wired it.
    static QuickLookController& shared();

    void show(const QUuid& id);
    void show(const QList<CaptureItem>& opened);
    void show(const QList<CaptureItem>& items, int startIndex, QuickLookSource* source);
    void update(const QList<CaptureItem>& items, int startIndex, QuickLookSource* source);
    bool isShowing() const;
    bool isShowing(const QuickLookSource* source) const;
    // A card click and the hover Space: closes when showing, else shows the capture.
    void toggle(const QUuid& id);
    void close();
    void removeLinkPreviews();

    // The preview window; null until first shown (asking never creates it).
    PreviewPanel* panel() const { return panel_; }
    QuickLookEditPanel* editPanel() const { return editPanel_; }
    const QList<CaptureItem>& items() const { return items_; }
    // The button's action.
    void editCurrent();

private:
    void present();
    void attach(PreviewPanel* panel);
    void detach(PreviewPanel* panel);
    void updateEditButton();
    std::optional<QString> previewURL(const CaptureItem& item);
    std::optional<CaptureItem> itemFor(const QString& path) const;
    std::optional<QUuid> currentID() const;
    void cancelPendingEdit();
    void openEditor(const QUuid& id);
    bool isActive() const;
    QuickLookSource* source() const { return sourceObject_ ? source_ : nullptr; }
    void setSource(QuickLookSource* source);

    int count() const override { return int(items_.size()); }
    std::optional<QString> itemAt(int index) override;
    QRect sourceFrame(const QString& path) override;
    QImage transitionImage(const QString& path) override;

    Environment env_;
    QList<CaptureItem> items_;
    int startIndex_ = 0;
    std::optional<RunningApp> returnApp_;
    bool closingForEdit_ = false;
    QPointer<QuickLookEditTransition> pendingEdit_;
    QPointer<QuickLookEditPanel> editPanel_;
    QMetaObject::Connection indexObservation_;
    QuickLookSource* source_ = nullptr;
    QPointer<QObject> sourceObject_;
    bool opensFromSource_ = false;
    bool showsOpenedBatch_ = false;
    QHash<QUuid, QString> linkPreviews_;
    std::optional<QString> linkPreviewDirectory_;
    QPointer<PreviewPanel> panel_;
};

} // namespace kivano
