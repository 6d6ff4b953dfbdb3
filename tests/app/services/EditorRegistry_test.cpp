/*
 * Exercises the registry with widgets that enrol on construction and leave it from their close
 * event. Closing, export state and duplicate registration are then read back through its counts
 * and window list.
 */
#include "app/services/EditorRegistry.h"

#include <QCloseEvent>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

class Editor : public QWidget {
public:
    Editor(EditorRegistry& registry, bool keepsOpen) : registry_(registry), keepsOpen_(keepsOpen)
    {
        registry_.add(id_, this);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // An ignored close event leaves the widget open, and returning here also skips the
        // removal, so the registry still lists it.
        if (keepsOpen_)
            return event->ignore();
        registry_.remove(id_);
    }

private:
    EditorRegistry& registry_;
    bool keepsOpen_;
    QUuid id_ = QUuid::createUuid();
};

} // namespace

TEST(EditorRegistry, CloseAllAsksEveryEditorAndSaysWhetherAllClosed)
{
    EditorRegistry registry;
    Editor first(registry, false);
    Editor kept(registry, true);
    Editor last(registry, false);
    EXPECT_FALSE(registry.closeAll());
    // The editor registered after the refusing one is gone too, so one refusal does not stop the
    // round.
    EXPECT_EQ(registry.windows(), QList<QWidget*>{&kept});
    EXPECT_EQ(registry.closingCount(), 0);

    EditorRegistry empty;
    EXPECT_TRUE(empty.closeAll());
}

TEST(EditorRegistry, ExportingEditorsCountAsClosingAndAnEditorIsListedOnce)
{
    EditorRegistry registry;
    QWidget window;
    bool exporting = true;
    const QUuid id = QUuid::createUuid();
    registry.add(id, &window, [&] { return exporting; });
    // Same id and window again: the count must stay 1.
    registry.add(id, &window, [&] { return exporting; });
    EXPECT_EQ(registry.count(), 1);
    EXPECT_EQ(registry.closingCount(), 1);
    EXPECT_TRUE(registry.closesAfterExport(&window));
    exporting = false;
    EXPECT_EQ(registry.closingCount(), 0);
    registry.remove(id);
    EXPECT_FALSE(registry.contains(&window));
}
