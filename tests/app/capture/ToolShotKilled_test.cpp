#include "app/capture/ToolShotIntake.h"
#include "app/store/CaptureStore.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <filesystem>

using namespace kivano;

namespace {

// Where the program is cut off after the click on a window: the tool's file just written, the
// compose started, the padded picture written, the padded picture a capture in the store.
enum class Cut { toolDone, composing, written, added };

class ToolShotKilled : public ::testing::Test {
protected:
    QString root() const { return home.dataHome() + "/Kivano"; }

    std::unique_ptr<CaptureStore> makeStore()
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        return std::make_unique<CaptureStore>(root(), environment);
    }

    // The service's side of a window shot set on a background: the note taken as the tool starts,
    // the tool's file, then the intake. At the cut the store's files are copied as they are, which
    // is what a kill there leaves; once the shot is taken in, that copy takes the store's place.
    void runCutAt(Cut cut)
    {
        const QString left = home.path() + "/left-at-the-cut";
        const auto keepWhatIsLeft = [&] {
            std::filesystem::copy(root().toStdString(), left.toStdString(), std::filesystem::copy_options::recursive);
        };
        const std::unique_ptr<CaptureStore> store = makeStore();
        const ToolShotIntake::Shot shot{store->files().toolStagingDirectory() + "/Kivano 2026-03-05 at 14.07.09.png",
                                        "Kivano 2026-03-05 at 14.07.09", QStringLiteral("Terminal"),
                                        {CaptureBackground::Kind::solid, 2, 0}};
        QDir().mkpath(store->files().toolStagingDirectory());
        ToolShotIntake::noteShot(shot);
        test::writeFile(shot.file, shotBytes);
        if (cut == Cut::toolDone)
            keepWhatIsLeft();
        bool taken = false;
        ToolShotIntake::Environment environment;
        environment.wallpaperUnderPointer = [](std::function<void(const QImage&)> done) { done(QImage()); };
        environment.didCapture = [&](const CaptureItem&) { taken = true; };
        environment.cannotTake = [] {};
        environment.composing = [&] {
            if (cut == Cut::composing)
                keepWhatIsLeft();
        };
        environment.paddedStep = [&](ToolShotIntake::PaddedStep step) {
            if ((step == ToolShotIntake::PaddedStep::written && cut == Cut::written)
                || (step == ToolShotIntake::PaddedStep::added && cut == Cut::added))
                keepWhatIsLeft();
        };
        ToolShotIntake intake(*store, environment);
        if (cut != Cut::toolDone) {
            intake.take(shot);
            ASSERT_TRUE(test::waitUntil([&] { return taken; }));
        }
        ASSERT_TRUE(QDir(root()).removeRecursively());
        ASSERT_TRUE(QDir().rename(left, root()));
    }

    // The next launch's store steps, as the shell runs them.
    std::unique_ptr<CaptureStore> relaunch()
    {
        auto store = makeStore();
        store->intake().removeTemporaryFiles();
        ToolShotIntake::takeLeftovers(*store);
        store->intake().moveInToolShots();
        store->intake().adoptUnindexedCaptures(media);
        return store;
    }

    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    test::TempHome home;
    NotificationCenter center;
    InProcessMediaCalls media;
    // 300 × 200 at scale 2: on the solid background it is padded by 40 on each side.
    const QByteArray shotBytes = test::encoded(test::solidImage({300, 200}), "png", 144);
};

} // namespace

// Killed at each step from the tool's file to the shot's kept original: the next launch has the
// shot once, on the stack, on its background, with the shot as taken kept as its original and
// the background as its edit, and nothing left in the tool's staging folder.
TEST_F(ToolShotKilled, TheNextLaunchHasTheShotOnceOnTheStackOnItsBackground)
{
    const struct {
        const char* label;
        Cut cut;
    } cuts[] = {
        {"the tool's file written", Cut::toolDone},
        {"the compose started", Cut::composing},
        {"the padded picture written", Cut::written},
        {"the padded picture added", Cut::added},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.label);
        QDir(root()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(runCutAt(c.cut));

        const auto store = relaunch();
        ASSERT_EQ(store->items().size(), 1);
        const CaptureItem item = store->items().first();
        EXPECT_TRUE(item.isOnStack);
        EXPECT_EQ(item.sourceApp, std::optional<QString>("Terminal"));
        EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), QSize(380, 280));
        EXPECT_EQ(QImageReader(store->files().fileURL(item)).size(), QSize(380, 280));
        EXPECT_EQ(test::readFile(store->files().originalImage(item.id)), shotBytes);
        const auto edit = nlohmann::json::parse(test::readFile(store->files().editDocument(item.id)).toStdString(),
                                                nullptr, false);
        EXPECT_TRUE(edit.is_object() && edit.value("background", nlohmann::json())
                                            == CaptureBackground({CaptureBackground::Kind::solid, 2, 0}).toJson());
        EXPECT_EQ(entries(store->files().capturesDirectory()), QStringList{item.fileName});
        EXPECT_TRUE(entries(store->files().toolStagingDirectory()).isEmpty());
    }
}
