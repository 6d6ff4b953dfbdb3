/*
 * Runs a full-height scrolling capture on a real X display with a known root picture, then
 * compares the stored file with that picture. The capture, its panel and a toast are on screen
 * together, so any of them inside the grabbed rows would change the result. The session must
 * report its first frame before it is finished, and the store is read only after the item appears.
 */
#include "app/capture/ScrollCapture.h"
#include "app/services/ActiveScreen.h"
#include "app/services/Toast.h"
#include "app/store/CaptureStore.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QImageReader>
#include <gtest/gtest.h>

using namespace kivano;

// A region as tall as the screen: the panel sits inside it, the frames stop above the panel's
// band, and a toast raised meanwhile goes into that band instead of into the frames.
TEST(ScrollCaptureOnX, FramesHoldNoneOfTheProgramsWindows)
{
    test::startXApplication({.width = 1920, .height = 1080});
    test::TempHome home;
    const QImage picture = test::twoMonitorPicture().copy(0, 0, 1920, 1080);
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    const Screen screen = Screens::list().first();
    ActiveScreen::shared().setNumber(screen.displayNumber);

    ScrollCapture::shared().start(screen, QRectF(0, 0, 1920, 1080), std::nullopt);
    ScrollCaptureSession* session = ScrollCapture::shared().session();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->layout().placement, ScrollCaptureLayout::Placement::inside);
    // The origin is at the lower left, so y = 70 leaves out the bottom 70 points. Counted from the
    // top, the frames take rows 0 to 1009.
    EXPECT_EQ(session->layout().grabbed, QRectF(0, 70, 1920, 1010)) << "above the panel's band";
    Toast::show(QStringLiteral("세션 중의 토스트"), QStringLiteral("checkmark.circle.fill"), 20);
    EXPECT_GE(Toast::panel()->geometry().top(), 1010) << "below the rows the frames take";

    ASSERT_TRUE(test::waitUntil([&] { return session->info().startsWith(QStringLiteral("1장")); }));
    session->finish();
    CaptureStore& store = CaptureStore::shared();
    // Waiting for exactly one item relies on a store that starts empty.
    ASSERT_TRUE(test::waitUntil([&] { return store.items().size() == 1; }));
    // QImage equality also compares the pixel format, so the decoded file is converted first. It
    // is saved below before the check, which keeps the picture available when the check fails.
    const QImage stored = QImageReader(store.files().fileURL(store.items().first())).read().convertToFormat(QImage::Format_RGB32);
    stored.save(test::outputFolder("ScrollCaptureOnX") + "/full-height-region.png");
    EXPECT_TRUE(stored == picture.copy(0, 0, 1920, 1010)) << "no outline, panel or toast in the frames";
}
