#include "app/history/HistoryRig.h"
#include "app/history/HistoryWindowController.h"
#include "app/widgets/DropHighlight.h"
#include "platform/defaults/UserDefaults.h"

#include <QDropEvent>

using namespace kivano;
using namespace kivano::test;

namespace {

// The history window over the fixture's store, with defaults of its own.
class HistoryWindowTest : public HistoryFixture {
protected:
    HistoryWindowController& makeWindow()
    {
        gate.open();
        HistoryView::Environment environment;
        environment.grid = {store.get(), actions.get(), thumbnails.get(), nullptr, [this] { return exportFolder; }, {}};
        environment.notifications = &center;
        environment.historyDays = [] { return 30; };
        history = std::make_unique<HistoryWindowController>(std::move(environment), defaults);
        history->window()->resize(880, 600);
        history->window()->show();
        return *history;
    }
    void TearDown() override
    {
        history.reset();
        HistoryFixture::TearDown();
    }

    static std::unique_ptr<QMimeData> filesOffer(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        auto offer = std::make_unique<QMimeData>();
        offer->setUrls(urls);
        return offer;
    }

    // One drag as Qt hands it to the window: entering, then dropping or leaving.
    bool dragEnter(const QMimeData& offer)
    {
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &offer, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(history->window(), &enter);
        return enter.isAccepted();
    }
    bool drop(const QMimeData& offer)
    {
        QDropEvent event(QPointF(400, 300), Qt::CopyAction, &offer, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(history->window(), &event);
        return event.isAccepted();
    }
    void dragLeave()
    {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(history->window(), &leave);
    }
    bool highlighted() const { return history->dropHighlight().isVisible(); }

    UserDefaults defaults{QStringLiteral("history-window-test"), home.configHome()};
    std::unique_ptr<HistoryWindowController> history;
};

} // namespace

TEST_F(HistoryWindowTest, AnImageFileDroppedOnTheWindowBecomesACaptureOnTheStack)
{
    addShot(QStringLiteral("older.png"));
    makeWindow();
    const QString picture = home.path() + QStringLiteral("/dropped.png");
    writeFile(picture, encoded(solidImage({12, 9}), "png"));
    const auto offer = filesOffer({picture});

    ASSERT_TRUE(dragEnter(*offer));
    EXPECT_TRUE(highlighted());
    EXPECT_EQ(history->dropHighlight().geometry(), history->window()->rect()) << "the border runs round the whole window";
    EXPECT_TRUE(drop(*offer));
    EXPECT_FALSE(highlighted());

    ASSERT_EQ(store->items().size(), 2);
    const CaptureItem added = store->items().last();
    EXPECT_EQ(added.fileName, QStringLiteral("dropped.png"));
    EXPECT_EQ(added.sourceApp, QStringLiteral("파일"));
    EXPECT_TRUE(added.isOnStack);
    EXPECT_EQ(readFile(store->files().fileURL(added)), readFile(picture));
    ASSERT_FALSE(history->view().grid().items().isEmpty());
    EXPECT_EQ(history->view().grid().items().first().id, added.id) << "the grid shows it, newest first";
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
}

TEST_F(HistoryWindowTest, DragsFromInsideTheProgramAndDragsWithoutAPictureAreRefused)
{
    const CaptureItem shot = addShot(QStringLiteral("shot.png"));
    makeWindow();
    const QString note = home.path() + QStringLiteral("/note.txt");
    writeFile(note, "words");
    const auto ours = filesOffer({store->files().fileURL(shot)});
    ours->setData(QStringLiteral("application/x-kivano-internal-drag"), {});
    const auto words = filesOffer({note});

    for (const QMimeData* refused : {ours.get(), words.get()}) {
        EXPECT_FALSE(dragEnter(*refused));
        EXPECT_FALSE(highlighted());
        EXPECT_FALSE(drop(*refused));
    }
    EXPECT_EQ(store->items().size(), 1);

    // A drag that can be taken and then leaves takes the border with it.
    const auto image = filesOffer({store->files().fileURL(shot)});
    ASSERT_TRUE(dragEnter(*image));
    EXPECT_TRUE(highlighted());
    dragLeave();
    EXPECT_FALSE(highlighted());
    EXPECT_EQ(store->items().size(), 1);
}
