#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryModel.h"
#include "app/history/HistoryRig.h"
#include "app/history/HistoryView.h"
#include "app/services/LocalizationTable.h"
#include "support/LayoutFaults.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

using namespace kivano;
using namespace kivano::test;

namespace {

class HistoryViewTest : public HistoryFixture {
protected:
    HistoryView& makeView()
    {
        gate.open();
        HistoryView::Environment environment;
        environment.grid = {store.get(), actions.get(), thumbnails.get(), nullptr, [this] { return exportFolder; }, {}};
        environment.notifications = &center;
        environment.historyDays = [this] { return days; };
        view = std::make_unique<HistoryView>(std::move(environment));
        view->resize(880, 600);
        view->show();
        return *view;
    }
    QStringList shownFiles() const
    {
        QStringList names;
        for (const CaptureItem& item : view->grid().items())
            names << item.fileName;
        return names;
    }
    void TearDown() override
    {
        view.reset();
        HistoryFixture::TearDown();
    }

    int days = 30;
    std::unique_ptr<HistoryView> view;
};

} // namespace

TEST_F(HistoryViewTest, TheGridFollowsTheStoreNewestFirstThroughTheFilter)
{
    const CaptureItem older = addShot(QStringLiteral("older.png"));
    addShot(QStringLiteral("newer.png"));
    makeView();
    const QList<QAbstractButton*> segments = view->filterButtons();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0]->text(), QStringLiteral("전체"));
    EXPECT_EQ(segments[1]->text(), QStringLiteral("스택에 있음"));
    EXPECT_EQ(segments[2]->text(), QStringLiteral("닫은 항목"));
    EXPECT_EQ(shownFiles(), (QStringList{"newer.png", "older.png"}));

    QTest::mouseClick(segments[2], Qt::LeftButton);
    EXPECT_EQ(view->model().filter(), HistoryFilter::closed);
    EXPECT_TRUE(view->showsEmptyState()) << "nothing closed, though the store has captures";

    store->close(older.id);
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(shownFiles(), QStringList{"older.png"});

    QTest::mouseClick(segments[1], Qt::LeftButton);
    EXPECT_EQ(shownFiles(), QStringList{"newer.png"});
    store->closeAll();
    EXPECT_TRUE(view->showsEmptyState());
}

TEST_F(HistoryViewTest, TheRetentionCaptionReadsTheSettingWhenTheListChanges)
{
    days = 1;
    makeView();
    EXPECT_EQ(view->retentionText(), QStringLiteral("닫은 항목은 1일 보관"));
    days = 30;
    addShot();
    EXPECT_EQ(view->retentionText(), QStringLiteral("닫은 항목은 30일 보관"));
}

TEST_F(HistoryViewTest, AnotherFilterStartsAtTheTop)
{
    QList<CaptureItem> shots;
    for (int i = 0; i < 60; ++i)
        shots << addShot(QString("shot%1.png").arg(i));
    for (int i = 0; i < 30; ++i)
        store->close(shots[i].id);
    makeView();
    QScrollBar* bar = view->grid().view()->verticalScrollBar();
    const QList<QAbstractButton*> segments = view->filterButtons();
    for (int segment : {1, 2, 0}) {
        SCOPED_TRACE(segment);
        bar->setValue(bar->maximum());
        ASSERT_GT(bar->value(), 0) << "the list scrolls";
        QTest::mouseClick(segments[segment], Qt::LeftButton);
        EXPECT_EQ(bar->value(), 0);
    }
    bar->setValue(bar->maximum());
    const int offset = bar->value();
    QTest::mouseClick(segments[0], Qt::LeftButton);
    EXPECT_EQ(bar->value(), offset) << "the segment already chosen changes nothing";
}

// The bar's controls sit side by side, in Korean and in English, at the window's first width
// and at its smallest: none is drawn over another, and the caption reads whole.
TEST_F(HistoryViewTest, TheBarsControlsNeverOverlap)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english);
        LocalizationTable table;
        if (english)
            QCoreApplication::installTranslator(&table);
        makeView();
        QWidget* bar = nullptr;
        for (QWidget* child : view->findChildren<QWidget*>()) {
            if (child->accessibleName() == QStringLiteral("보기") || child->accessibleName() == "View")
                bar = child->parentWidget();
        }
        ASSERT_TRUE(bar);
        for (const int width : {880, view->minimumWidth()}) {
            view->resize(width, 600);
            QCoreApplication::processEvents();
            QList<QWidget*> shown;
            for (QWidget* control : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (control->isVisible())
                    shown << control;
            }
            for (qsizetype i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(bar->rect().contains(shown[i]->geometry())) << width << " " << shown[i]->metaObject()->className();
                for (qsizetype j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << width << " " << shown[i]->metaObject()->className() << " over "
                        << shown[j]->metaObject()->className();
            }
            const auto* caption = view->findChild<QLabel*>(QStringLiteral("retentionCaption"));
            ASSERT_TRUE(caption);
            EXPECT_EQ(caption->text(), english ? QStringLiteral("Closed items are kept for 30 days")
                                               : QStringLiteral("닫은 항목은 30일 보관"))
                << width;
            EXPECT_EQ(test::layoutFaults(*view), QStringList()) << width;
        }
        view.reset();
        QCoreApplication::removeTranslator(&table);
    }
}
