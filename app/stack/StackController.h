#pragma once

#include "app/stack/CardView.h"
#include "core/settings/SettingsValues.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

class QAbstractAnimation;
class QEasingCurve;

namespace kivano {

class ActiveScreen;
class CaptureStore;
class FloatingPanel;
class ItemActions;
class NotificationCenter;
class Settings;

// The stack: one floating panel per shown card and the footer panel under them, in a column at
// the chosen lower corner of the active screen. It follows the store, the card settings and the
// screens, and hides while a capture or recording runs, an editor is open or the user hid it.
// GUI thread only.
class StackController : public QObject {
    Q_OBJECT
public:
    struct Environment {
        CaptureStore* store = nullptr;
        ItemActions* actions = nullptr;
        Settings* settings = nullptr;
        ActiveScreen* activeScreen = nullptr;
        NotificationCenter* notifications = nullptr;
        std::function<void()> showHistory;
        CardHooks cardHooks;
        // A card's panel left the stack.
        std::function<void(const QUuid&)> cardLeft;
    };

    static constexpr int slideInMs = 220;
    static constexpr int moveMs = 200;
    static constexpr int slideOutMs = 180;

    explicit StackController(Environment environment);
    ~StackController() override;
    static StackController& shared();

    // Lays the stack out again from the store.
    void reload(bool animated);
    // Shows the stack as laid out, or orders every panel out while a hide flag is set.
    void applyVisibility();

    bool captureInProgress() const { return captureInProgress_; }
    void setCaptureInProgress(bool value);
    bool isUserHidden() const { return isUserHidden_; }
    void setUserHidden(bool value);
    bool isEditorOpen() const { return isEditorOpen_; }
    void setEditorOpen(bool value);
    bool isHidden() const { return captureInProgress_ || isUserHidden_ || isEditorOpen_; }

    // The frame (Qt screen coordinates) of a capture's card while its panel shows.
    std::optional<QRect> cardFrame(const QUuid& id) const;
    FloatingPanel* panel(const QUuid& id) const { return panels_.value(id); }
    FloatingPanel* footerPanel() const;
    // Whether a panel is sliding or fading.
    bool isAnimating() const;

private:
    void rebuild();
    void dismissAllBut(const QSet<QUuid>& shown, bool animated);
    void placeCard(const QUuid& id, const QRect& target, bool animated);
    void place(FloatingPanel* panel, const QRect& target, bool isNew, bool animated);
    void dismiss(FloatingPanel* panel, bool animated);
    bool isWanted(FloatingPanel* panel) const;
    FloatingPanel* makeFooterPanelIfHidden(int total);
    FloatingPanel* makeCardPanel(const QUuid& id);
    void showFrom(FloatingPanel* panel, const QRect& target, bool animated);
    void animate(FloatingPanel* panel, const QRect& target, qreal opacity, int ms, const QEasingCurve& curve,
                 std::function<void()> done = {});
    void stopAnimation(FloatingPanel* panel);
    void retire(FloatingPanel* panel);
    void settingsChanged();
    void itemUpdated(const QUuid& id);
    void watchScreens();
    bool atLeftEdge() const;

    Environment env_;
    QHash<QUuid, FloatingPanel*> panels_;
    QPointer<FloatingPanel> footerPanel_;
    bool footerWanted_ = false;
    bool captureInProgress_ = false;
    std::pair<StackEdge, ThumbnailSize> lastLayout_;
    bool isUserHidden_ = false;
    bool isEditorOpen_ = false;
    QHash<FloatingPanel*, QPointer<QAbstractAnimation>> animations_;
    bool screensChanged_ = false;
};

} // namespace kivano
