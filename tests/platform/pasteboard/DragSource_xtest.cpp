/*
 * Drags data with a real pointer on an X server and checks who may take it and with which action.
 * DragStarter begins the drag from its mouse move handler, stores the action that DragSource::exec
 * returns and then runs afterDrag. The tests drop either on a field in our own window or on a
 * DropTarget, whose reported lines show what the receiver saw. The X application has to be started
 * before any widget is made.
 */
#include "platform/pasteboard/DragSource.h"

#include "support/DropTarget.h"
#include "support/Pointer.h"
#include "support/XSession.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace kivano;
using namespace kivano::test;

namespace {

// Starts a text drag as soon as the pressed pointer moves.
class DragStarter : public QWidget {
public:
    // Empty until the drag has ended, which is what the tests wait for; once set, it also keeps
    // later moves from starting a second drag.
    std::optional<Qt::DropAction> result;
    std::function<void()> afterDrag = [] {};
    std::function<QMimeData*()> makeData = [] {
        auto* data = new QMimeData;
        data->setText("dragged text");
        return data;
    };

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || result)
            return;
        // The action is known once exec returns, so afterDrag runs when the drag is over and the
        // result is stored.
        result = DragSource::exec(this, makeData(), {}, {});
        afterDrag();
    }
};

} // namespace

TEST(DragSourceX, OurOwnTextFieldRefusesADragOfOurs)
{
    startXApplication({.width = 800, .height = 600});
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* source = new DragStarter;
    auto* field = new QLineEdit;
    source->setMinimumSize(200, 200);
    field->setMinimumHeight(200);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(source);
    layout->addWidget(field);
    window.setGeometry(0, 0, 600, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = source->mapToGlobal(source->rect().center());
    const QPoint target = field->mapToGlobal(field->rect().center());

    ASSERT_TRUE(dragWithPointer(start, target));

    ASSERT_TRUE(waitUntil([&] { return source->result.has_value(); }));
    // A line edit normally accepts dropped text, so the refusal comes from the drag being ours and
    // not from the kind of data.
    EXPECT_EQ(*source->result, Qt::IgnoreAction);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST(DragSourceX, AnotherApplicationGetsACopyOnly)
{
    startXApplication({.width = 800, .height = 600});
    const DropTarget target(QRect(400, 0, 300, 300));
    // The target has to report itself ready before the pointer moves, or the drop could find no
    // window there.
    ASSERT_TRUE(target.waitFor("ready"));

    DragStarter source;
    source.makeData = [] {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile("/captures/Kivano 1.png")});
        return data;
    };
    source.setWindowFlag(Qt::FramelessWindowHint);
    source.setGeometry(0, 0, 300, 300);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));

    // The source covers x 0 to 299 and the target 400 to 699, so the drag goes from the middle of
    // one to the middle of the other.
    ASSERT_TRUE(dragWithPointer({150, 150}, {550, 150}));

    ASSERT_TRUE(waitUntil([&] { return source.result.has_value(); }));
    EXPECT_EQ(*source.result, Qt::CopyAction);
    ASSERT_TRUE(target.waitFor("done"));
    const QStringList lines = target.lines();
    EXPECT_TRUE(lines.contains("actions 1")) << lines.join(" | ").toStdString(); // copy is all that is offered
    EXPECT_TRUE(lines.contains("action 1"));
    // The space in the file name travels as %20, since the target receives an encoded URL and not
    // a path.
    EXPECT_TRUE(lines.contains("url file:///captures/Kivano%201.png"));
}

TEST(DragSourceX, TheDataOutlivesASourceThatClosesOnTheDrop)
{
    startXApplication({.width = 800, .height = 600});
    const DropTarget target(QRect(400, 0, 300, 300));
    ASSERT_TRUE(target.waitFor("ready"));
    // On the heap, because afterDrag has it deleted through deleteLater; the QPointer turns null
    // when that happens.
    auto* source = new DragStarter;
    QPointer<DragStarter> alive(source);
    source->makeData = [] {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile("/captures/Kivano 2.png")});
        return data;
    };
    // The target asks for the URLs only after the drop, when the source window is already gone.
    source->afterDrag = [source] { source->deleteLater(); };
    source->setWindowFlag(Qt::FramelessWindowHint);
    source->setGeometry(0, 0, 300, 300);
    source->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(source));

    ASSERT_TRUE(dragWithPointer({150, 150}, {550, 150}));

    ASSERT_TRUE(target.waitFor("done"));
    // Without this check the test could pass with the source still alive, and would then say
    // nothing about the data outliving it.
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(target.lines().contains("url file:///captures/Kivano%202.png")) << target.lines().join(" | ").toStdString();
}
