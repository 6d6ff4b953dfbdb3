/*
 * Saves edits of captures through a real store on disk and compares files, documents and store
 * notifications before and after. A capture is added with shot(), its original is put aside by
 * preserveOriginal, and apply then draws a document over a base image and overwrites the capture's
 * file. That order matters, because after apply the unedited bytes exist only in the preserved
 * original. The counters `changes` and `updates` come from the fixture and show what the store
 * announced.
 */
#include "app/editor/CaptureEditing.h"
#include "app/store/StoreFixture.h"
#include "core/capture/ImageInfo.h"
#include "platform/imageio/ImageWriter.h"

#include <QFile>

using namespace kivano;
using namespace kivano::test;

namespace {

// Covers the whole 20 x 10 picture that shot() writes, so any pixel can be probed for the mark.
Annotation redBox()
{
    Annotation box;
    box.kind = Annotation::Kind::highlight;
    box.start = {0, 0};
    box.end = {20, 10};
    box.color = RGBAColor::palette()[0];
    return box;
}

class CaptureEditingTest : public StoreFixture {
protected:
    CaptureItem shot(const QString& name, const char* format, qint64 scale = 1)
    {
        writeFile(capturePath(name), encoded(solidImage({20, 10}), format));
        auto item = store->intake().add(capturePath(name), QStringLiteral("Terminal"));
        EXPECT_TRUE(item);
        if (scale != 1) {
            // The scale is set only on the returned copy; the item in the store keeps its own. A
            // test that wants the scale to count must hand this copy to apply.
            CaptureItem scaled = *item;
            scaled.scale = scale;
            return scaled;
        }
        return *item;
    }
    EditDocument marked() const { return markedDocument; }
    const EditDocument markedDocument{{redBox()}, {}};
    QImage base(const CaptureItem& item) const { return ImageWriter::loadImage(store->files().fileURL(item)); }
};

} // namespace

TEST_F(CaptureEditingTest, FirstSaveKeepsTheOriginalAndWritesTheDocument)
{
    const CaptureItem item = shot("a.png", "png");
    // Taken as bytes and before any edit, since the original has to be an exact copy, not a
    // re-encoded one.
    const QByteArray before = readFile(store->files().fileURL(item));
    CaptureEditing editing(*store);
    // A false answer means that nothing went wrong.
    ASSERT_FALSE(editing.preserveOriginal(item));
    // Read after the original was put aside, so that only the announcement made by apply is
    // counted.
    const int changesBefore = changes;
    ASSERT_TRUE(editing.apply(marked(), item, base(item), {}));

    EXPECT_EQ(readFile(editing.originalPath(item)), before);
    EXPECT_TRUE(editing.originalPath(item).endsWith(item.idText() + ".png"));
    EXPECT_EQ(EditDocument::read(readFile(editing.documentPath(item))), marked());
    EXPECT_NE(readFile(store->files().fileURL(item)), before);
    EXPECT_EQ(store->item(item.id)->revision, 1);
    EXPECT_EQ(changes, changesBefore + 1);
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.first(), item.id) << updates.first().toString().toStdString() << " " << item.idText().toStdString();
    const QImage drawn = ImageWriter::loadImage(store->files().fileURL(item));
    // The red highlight must raise the red channel above that of the plain fill, whatever colour
    // the fill is.
    EXPECT_GT(drawn.pixelColor(5, 5).red(), solidImage({1, 1}).pixelColor(0, 0).red()) << "the highlight is in the file";

    // By now the capture's file holds the edited picture. Copying it again would destroy the only
    // unedited version.
    ASSERT_FALSE(editing.preserveOriginal(item)) << "a second call keeps the first original";
    EXPECT_EQ(readFile(editing.originalPath(item)), before);
    // Hidden files are listed too, so a leftover temporary with a leading dot would be noticed.
    EXPECT_TRUE(QDir(store->files().originalsDirectory()).entryList(QDir::Hidden | QDir::Files).size() == 1) << "no temporary left";
}

TEST_F(CaptureEditingTest, AJpegStaysAJpegAndItsOriginalKeepsTheBytes)
{
    const CaptureItem item = shot("b.jpg", "jpeg");
    const QByteArray before = readFile(store->files().fileURL(item));
    CaptureEditing editing(*store);
    ASSERT_FALSE(editing.preserveOriginal(item));
    ASSERT_TRUE(editing.apply(marked(), item, base(item), {}));
    // FF D8 are the first bytes of a JPEG file, so the format is judged by content and not by the
    // file name.
    EXPECT_TRUE(readFile(store->files().fileURL(item)).startsWith("\xFF\xD8"));
    // JPEG is lossy: decoding and saving again would change the bytes, so equality shows that the
    // file was copied.
    EXPECT_EQ(readFile(editing.originalPath(item)), before);
}

TEST_F(CaptureEditingTest, EmptyEditWritesTheUneditedPixelsBack)
{
    const CaptureItem item = shot("c.png", "png");
    CaptureEditing editing(*store);
    ASSERT_FALSE(editing.preserveOriginal(item));
    const QImage original = base(item);
    ASSERT_TRUE(editing.apply(marked(), item, original, {}));
    // The base comes from the preserved original, because the current file already has the
    // highlight drawn into it.
    ASSERT_TRUE(editing.apply(EditDocument{}, item, ImageWriter::loadImage(editing.originalPath(item)), {}));
    // Both sides are brought to one format, as the decoded files may differ in format while their
    // pixels agree.
    EXPECT_EQ(ImageWriter::loadImage(store->files().fileURL(item)).convertToFormat(QImage::Format_RGB32),
              original.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(EditDocument::read(readFile(editing.documentPath(item))).annotations.isEmpty());
}

TEST_F(CaptureEditingTest, ADoubleDensityCaptureIsComposedAtItsScale)
{
    const CaptureItem item = shot("d.png", "png", 2);
    EditDocument document;
    document.background.kind = CaptureBackground::Kind::solid;
    // A padding of 0 falls below the minimum, so the 20 points decide. At scale 2 they are 40
    // pixels, and 20 + 2 x 40 = 100 by 10 + 2 x 40 = 90; at scale 1 the result would be 60 x 50.
    document.background.padding = 0;
    CaptureEditing editing(*store);
    ASSERT_TRUE(editing.apply(document, item, base(item), {}));
    const QImage written = ImageWriter::loadImage(store->files().fileURL(item));
    // Padding max(0.05 x 20, 20 points x 2) = 40 pixels each side.
    EXPECT_EQ(written.size(), QSize(100, 90));
    // The store has to learn the composed size, not keep the 20 pixels of the capture.
    EXPECT_EQ(store->item(item.id)->pixelWidth, 100);
}

TEST_F(CaptureEditingTest, FailedWritesLeaveFileAndDocumentAsTheyWere)
{
    // Four combinations: either writer fails, with and without an earlier document. Undoing means
    // restoring the old document in one case and leaving none in the other.
    for (const bool documentFails : {true, false}) {
        for (const bool hadDocument : {true, false}) {
            // The flags become digits in the name, from f11.png to f00.png, so each round has a
            // capture of its own.
            const CaptureItem item = shot(QStringLiteral("f%1%2.png").arg(documentFails).arg(hadDocument), "png");
            CaptureEditing good(*store);
            if (hadDocument) {
                ASSERT_TRUE(good.apply(EditDocument{}, item, base(item), {}));
            }
            // The state is recorded after the optional first save, since that save changes the
            // file, the revision and the counter itself.
            const QByteArray file = readFile(store->files().fileURL(item));
            const bool documentExisted = QFile::exists(good.documentPath(item));
            const QByteArray document = readFile(good.documentPath(item));
            const auto revision = store->item(item.id)->revision;
            const int changesBefore = changes;

            // Only one writer is replaced and the other really writes, so a half-finished save
            // would leave its mark on disk.
            CaptureEditing::Writers writers = CaptureEditing::Writers::system();
            if (documentFails)
                writers.document = [](const QString&, const QByteArray&) { return false; };
            else
                writers.image = [](const QImage&, const QString&, qint64) { return false; };
            CaptureEditing failing(*store, writers);
            EXPECT_FALSE(failing.apply(marked(), item, base(item), {}));
            const QString label = QStringLiteral("document fails %1, had one %2").arg(documentFails).arg(hadDocument);
            EXPECT_EQ(readFile(store->files().fileURL(item)), file) << label.toStdString();
            // Existence is compared apart from the bytes, so that an empty document left behind
            // also counts as a change.
            EXPECT_EQ(QFile::exists(good.documentPath(item)), documentExisted) << label.toStdString();
            EXPECT_EQ(readFile(good.documentPath(item)), document) << label.toStdString();
            EXPECT_EQ(store->item(item.id)->revision, revision) << label.toStdString();
            EXPECT_EQ(changes, changesBefore) << label.toStdString();
        }
    }
}
