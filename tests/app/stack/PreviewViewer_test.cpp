#include "app/stack/PreviewViewer.h"

#include "platform/media/InProcessMediaCalls.h"
#include "support/ImageFiles.h"

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;
using namespace kivano::test;

// A large image opened in a small preview is decoded small; when the view grows (full screen),
// it is decoded again at the size now shown instead of staying a small picture in the middle.
TEST(PreviewViewer, AViewThatGrowsGetsTheImageDecodedLarger)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.png");
    ASSERT_TRUE(writeFile(path, encoded(solidImage({1920, 1080}, Qt::white), "png")));
    InProcessMediaCalls media;
    std::unique_ptr<PreviewViewer> viewer(PreviewViewer::make(path, 480, media, nullptr));
    viewer->resize(480, 270);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));

    viewer->resize(1920, 1080);
    const auto nearTheLeftEdge = [&] { return viewer->grab().toImage().pixelColor(100, 540); };
    EXPECT_EQ(nearTheLeftEdge(), QColor(30, 30, 30)) << "until the size settles, the small picture shows";
    EXPECT_TRUE(QTest::qWaitFor([&] { return nearTheLeftEdge() == QColor(Qt::white); }, 3000))
        << "decoded again for the whole view";
}
