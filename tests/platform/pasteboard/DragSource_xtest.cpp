#include "platform/pasteboard/DragSource.h"

#include "support/XSession.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace kivano;
using namespace kivano::test;

namespace {

// Starts a text drag as soon as the pressed pointer moves.
class DragStarter : public QWidget {
public:
    std::optional<Qt::DropAction> result;

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || result)
            return;
        auto* data = new QMimeData;
        data->setText("dragged text");
        result = DragSource::exec(this, data, {}, {});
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

    runTool({"xdotool", "mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1",
             "mousemove", QString::number(start.x() + 20), QString::number(start.y() + 5), "sleep", "0.2",
             "mousemove", QString::number(target.x()), QString::number(target.y()), "sleep", "0.2",
             "mousemove", QString::number(target.x() + 5), QString::number(target.y() + 2), "sleep", "0.2",
             "mouseup", "1"});

    ASSERT_TRUE(waitUntil([&] { return source->result.has_value(); }));
    EXPECT_EQ(*source->result, Qt::IgnoreAction);
    EXPECT_TRUE(field->text().isEmpty());
}
