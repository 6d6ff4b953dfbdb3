/*
 * Drives pasting and copying through a real X selection, with xclip as the other program. For
 * pastes, the fixture has xclip offer bytes under one target, waits until Qt sees that target,
 * then hands the clipboard's data to a store in a temporary home and lets the test read the
 * captured file back. The last test goes the other way: this process owns the selection and xclip
 * asks for it.
 */
#include "app/store/CaptureStore.h"
#include "app/store/Pasting.h"
#include "core/capture/ImageInfo.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/pasteboard/Clipboard.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// xclip owns the X CLIPBOARD in the background, offering one file under one target.
class XClipboardStore {
public:
    XClipboardStore() : app(startXApplication({})), store(home.dataHome() + "/Kivano", environment()) {}

    // Each offer gets its own numbered file, the first being offer-1. The wait matters because
    // xclip takes the selection asynchronously, so a paste straight away could still see the
    // previous content. Qt lists the UTF8_STRING target as text/plain, hence the mapping. A failed
    // assertion here returns from this function only, and the calling test goes on.
    void offer(const QString& target, const QByteArray& data)
    {
        const QString file = home.path() + "/offer-" + QString::number(++offers);
        writeFile(file, data);
        xSession().spawn({"xclip", "-selection", "clipboard", "-t", target, "-i", file});
        ASSERT_TRUE(waitUntil([&] {
            const QMimeData* current = QGuiApplication::clipboard()->mimeData();
            return current && current->formats().contains(target == "UTF8_STRING" ? "text/plain" : target);
        })) << target.toStdString();
    }

    Expected<CaptureItem, CaptureIntake::AddError> paste()
    {
        return pasteInto(store, *QGuiApplication::clipboard()->mimeData());
    }

    QByteArray captured(const CaptureItem& item) const { return readFile(store.files().fileURL(item)); }

    // Declaration order matters: the store is built from the home's path and the address of the
    // notification center, so both must be constructed before it and destroyed after it.
    TempHome home;
    QApplication& app;
    NotificationCenter center;
    CaptureStore store;
    int offers = 0;

private:
    CaptureStore::Environment environment()
    {
        CaptureStore::Environment env;
        env.notifications = &center;
        return env;
    }
};

// Runs a program while our event loop keeps answering selection requests.
QByteArray outputOf(const QStringList& argv)
{
    // Needed when this process owns the selection: a plain blocking wait would leave xclip without
    // an answer.
    return runServing(argv, 5000).output;
}

} // namespace

TEST(ClipboardX, PastedTextBecomesATextCaptureAsPasted)
{
    XClipboardStore x;
    x.offer("UTF8_STRING", "   notes to keep  \n");
    const auto item = x.paste();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->fileName.endsWith(".txt"));
    EXPECT_EQ(x.captured(*item), "   notes to keep  \n");
    EXPECT_EQ(item->sourceApp, QStringLiteral("클립보드"));
}

TEST(ClipboardX, PastedWebAddressBecomesAWebLocation)
{
    XClipboardStore x;
    // The blanks around the address must go, unlike those in the plain text test.
    x.offer("UTF8_STRING", "  https://example.com/page?a=1&b=2 \n");
    const auto item = x.paste();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->fileName.endsWith(".webloc"));
    const auto content = ClipboardContent::fromFile(x.captured(*item), "webloc");
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, ClipboardContent::link("https://example.com/page?a=1&b=2"));
}

TEST(ClipboardX, PastedPngBecomesAPngCapture)
{
    XClipboardStore x;
    x.offer("image/png", encoded(solidImage({48, 24}), "png"));
    const auto item = x.paste();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->fileName.endsWith(".png"));
    const auto info = ImageInfo::probe(x.captured(*item));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, "public.png");
    EXPECT_EQ(item->pixelWidth, 48);
    EXPECT_EQ(item->pixelHeight, 24);
}

TEST(ClipboardX, UriListImportsTheFirstImageOnly)
{
    XClipboardStore x;
    const QString text = x.home.path() + "/read me.txt";
    const QString first = x.home.path() + "/first.png";
    const QString second = x.home.path() + "/second.png";
    writeFile(text, "words");
    writeFile(first, encoded(solidImage({11, 11}), "png"));
    writeFile(second, encoded(solidImage({22, 22}), "png"));
    QByteArray list;
    // The text file comes first, so the import has to skip it. The widths 11 and 22 tell which
    // image was taken.
    for (const QString& path : {text, first, second})
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    x.offer("text/uri-list", list);
    const auto item = x.paste();
    ASSERT_TRUE(item);
    // The prefix is 7 characters long, so this holds only for a name that starts with it;
    // "first.png" would give "Kivano ng" and fail.
    EXPECT_EQ(item->fileName, "Kivano " + item->fileName.mid(7)); // named after the time, not kept
    EXPECT_EQ(item->pixelWidth, 11);
    EXPECT_EQ(x.store.items().size(), 1);
}

TEST(ClipboardX, CopiedLinkIsOfferedAsTextAndUriList)
{
    XClipboardStore x;
    ASSERT_TRUE(Clipboard::copyContent(ClipboardContent::link("https://example.com/a")));
    const QList<QByteArray> targets = outputOf({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}).split('\n');
    EXPECT_TRUE(targets.contains("text/plain"));
    EXPECT_TRUE(targets.contains("text/uri-list"));
    EXPECT_EQ(outputOf({"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"}).trimmed(), "https://example.com/a");
    // Compared untrimmed, so a line break added to the text would fail here.
    EXPECT_EQ(outputOf({"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"}), "https://example.com/a");
}
