/*
 * Wires a store, its actions and a stack controller together for tests, and gives them shortcuts
 * for adding shots and reaching the views inside panels. The callbacks handed to the actions read
 * the rig's members when they are called, so a test can change the modifiers, the pin handler or
 * the background remover at any time after construction.
 */
#pragma once

#include "app/stack/CardView.h"
#include "app/stack/FloatingPanel.h"
#include "app/stack/ItemActions.h"
#include "app/stack/ItemActionsServices.h"
#include "app/stack/StackController.h"
#include "app/stack/StackFooterView.h"
#include "app/services/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "app/services/Settings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"

#include <QGuiApplication>
#include <memory>

namespace kivano::test {

// A whole stack over a private store, settings and notification centre, with the toasts and
// history requests recorded. Made after the test's QApplication (and X session) exist.
struct StackRig {
    // The callbacks capture this and the parts hold raw pointers to one another, so a rig must
    // stay where it was made. The order in the body matters too: the actions take the store's
    // pointer, and the controller takes both.
    explicit StackRig(CardHooks hooks = {}, std::function<void(const QUuid&)> cardLeft = {})
    {
        CaptureStore::Environment storeEnvironment;
        storeEnvironment.notifications = &center;
        store = std::make_unique<CaptureStore>(home.dataHome() + "/Kivano", std::move(storeEnvironment));
        settings.setExportFolder(home.path() + "/Export");
        ItemActions::Environment actionsEnvironment{
            store.get(),
            [this] { return settings.closeAfterUse(); },
            [this] { return settings.exportFolder(); },
            [this] { return modifiers; },
            [this](const QString& text, const QString&, double) { toasts.append(text); },
            [](const QString&, const QString&) { return QString(); },
            QGuiApplication::clipboard()};
        // Looks at the member on each call, so pin can be set after the rig is built; while it is
        // empty, pinning does nothing.
        actionsEnvironment.pin = [this](const QUuid& id) {
            if (pin)
                pin(id);
        };
        actionsEnvironment.media = &media;
        actionsEnvironment = withImageReaders(std::move(actionsEnvironment));
        // The capture copies the current remover before the assignment replaces it, so real is the
        // earlier function and not this wrapper. Which of the two runs is decided on each call.
        actionsEnvironment.removeBackground = [this, real = actionsEnvironment.removeBackground](
                                                  const QString& path, BackgroundRemover::Completion done) {
            (removeBackground ? removeBackground : real)(path, std::move(done));
        };
        actions = std::make_unique<ItemActions>(std::move(actionsEnvironment));
        stack = std::make_unique<StackController>(StackController::Environment{
            store.get(), actions.get(), &settings, &activeScreen, &center, [this] { ++historyShown; }, std::move(hooks),
            std::move(cardLeft)});
    }

    QString capturePath(const QString& name) const { return store->files().capturesDirectory() + "/" + name; }

    // A PNG screenshot written into the captures folder and added the way a capture is.
    CaptureItem addShot(const QString& name, QSize size = {480, 270}, QColor color = QColor(40, 120, 200))
    {
        // The file has to exist before the intake is given its path. If the intake returns
        // nothing, the caller gets a default CaptureItem rather than a failure.
        writeFile(capturePath(name), encoded(solidImage(size, color), "png"));
        return store->intake().add(capturePath(name), QStringLiteral("Terminal")).value_or(CaptureItem{});
    }

    CardView* card(const QUuid& id) const
    {
        // Null when the capture has no panel, as for a card that does not fit, or when the panel
        // holds another kind of view.
        FloatingPanel* panel = stack->panel(id);
        return panel ? qobject_cast<CardView*>(panel->contentView()) : nullptr;
    }
    StackFooterView* footer() const
    {
        FloatingPanel* panel = stack->footerPanel();
        return panel ? qobject_cast<StackFooterView*>(panel->contentView()) : nullptr;
    }

    // Declaration order matters: defaults needs home, and settings needs defaults and center.
    // Destruction runs backwards, so the stack goes before the actions, and both go before the
    // settings and store they point to.
    TempHome home;
    NotificationCenter center;
    InProcessMediaCalls media;
    std::unique_ptr<CaptureStore> store;
    UserDefaults defaults{QStringLiteral("ai.tamberlin.kivano"), home.configHome()};
    Settings settings{defaults, QStringLiteral("ai.tamberlin.kivano"), center};
    ActiveScreen activeScreen;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QStringList toasts;
    int historyShown = 0;
    // What a card's pin button and menu row call, when a test wants pins.
    std::function<void(const QUuid&)> pin;
    // What background removal calls instead of the real remover, when a test sets it.
    std::function<void(const QString&, BackgroundRemover::Completion)> removeBackground;
    std::unique_ptr<ItemActions> actions;
    std::unique_ptr<StackController> stack;
};

} // namespace kivano::test
