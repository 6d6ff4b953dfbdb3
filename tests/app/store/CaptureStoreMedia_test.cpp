/*
 * Checks which captures can be trimmed and what happens when a capture's file is replaced by a
 * trimmed one or edited in place. A helper appends an item with made-up media bytes, another
 * writes the trimmed file into the captures folder, and the store then swaps it in with its
 * document, size, scale, duration and poster. The original is kept at the first replacement so
 * that later trims still have it. A failed replacement must leave files, record, index and
 * notification count as they were.
 */
#include "StoreFixture.h"

#include "platform/files/FileFaults.h"

#include <cmath>

using namespace kivano;
using namespace kivano::test;

namespace {

// The start is fixed and only the scale varies, so two documents made with the same scale compare
// equal.
TrimDocument trimDocument(qint64 sourceScale)
{
    TrimDocument document;
    document.start = 1.5;
    document.sourceScale = sourceScale;
    return document;
}

} // namespace

class CaptureStoreMedia : public StoreFixture {
protected:
    // The bytes are plain text, so the size, scale and duration have to be set by hand. The
    // counter is reset at the end, leaving just the changes made by the test itself.
    CaptureItem appendMedia(const QString& name)
    {
        const CaptureItem item = appendFile(name, "untrimmed movie", [](CaptureItem& item) {
            item.pixelWidth = 1920;
            item.pixelHeight = 1080;
            item.scale = 2;
            item.duration = 10;
        });
        changes = 0;
        return item;
    }
    // Each call gives a new name, so several exports can wait side by side. The file lies in the
    // captures folder under the prefix that the launch clean-up removes.
    QString exported(const QString& ext, const QByteArray& content = "trimmed")
    {
        const QString path = capturePath(".trim-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "." + ext);
        writeFile(path, content);
        return path;
    }
};

TEST_F(CaptureStoreMedia, CanTrimVideosAndGifsWithTheirMovie)
{
    const CaptureItem video = appendMedia("a.mp4");
    const CaptureItem gif = appendMedia("b.gif");
    const CaptureItem image = addShot();
    EXPECT_TRUE(store->canTrim(video));
    // A GIF can be trimmed only while its source movie is kept, so the answer for the same item
    // turns once that file is written.
    EXPECT_FALSE(store->canTrim(gif));
    writeFile(store->files().originalMovie(gif.id), "source movie");
    EXPECT_TRUE(store->canTrim(gif));
    EXPECT_FALSE(store->canTrim(image));
}

TEST_F(CaptureStoreMedia, FirstTrimKeepsTheOriginalOnce)
{
    const CaptureItem video = appendMedia("a.mp4");
    ASSERT_FALSE(store->replaceMedia(video.id, exported("mp4", "first trim"), trimDocument(2), {1280, 720}, 2, 4, std::nullopt));
    EXPECT_EQ(readFile(store->files().originalMovie(video.id)), "untrimmed movie");
    EXPECT_EQ(readFile(capturePath("a.mp4")), "first trim");
    // The second trim must not copy again, or the first trim's result would replace the untrimmed
    // movie. The upper-case extension still counts as the same type, so the file keeps its name.
    ASSERT_FALSE(store->replaceMedia(video.id, exported("MP4", "second trim"), trimDocument(2), {640, 360}, 2, 2, QImage()));
    EXPECT_EQ(readFile(store->files().originalMovie(video.id)), "untrimmed movie");
    EXPECT_EQ(readFile(capturePath("a.mp4")), "second trim");
    const CaptureItem after = *store->item(video.id);
    EXPECT_EQ(after.fileName, "a.mp4");
    EXPECT_EQ(after.revision, 2);
    EXPECT_EQ(after.pixelWidth, 640);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(updates, QList<QUuid>({video.id, video.id}));
    EXPECT_EQ(TrimDocument::decoded(readFile(store->files().editDocument(video.id))),
              trimDocument(2));
}

TEST_F(CaptureStoreMedia, VideoExportedAsGifTakesANewName)
{
    const CaptureItem video = appendMedia("clip.mp4");
    writeFile(capturePath("clip.gif"), "someone's gif");
    writeFile(store->files().poster(video.id), "old poster");
    // The name clip.gif belongs to another file, so the result becomes "clip (2).gif". The size
    // loses its fractions, 800.7 by 450.2 giving 800 by 450, and a scale of 0 is stored as 1.
    ASSERT_FALSE(store->replaceMedia(video.id, exported("gif"), trimDocument(2), {800.7, 450.2}, 0, 3.25, std::nullopt));
    const CaptureItem after = *store->item(video.id);
    EXPECT_EQ(after.fileName, "clip (2).gif");
    EXPECT_EQ(after.pixelWidth, 800);
    EXPECT_EQ(after.pixelHeight, 450);
    EXPECT_EQ(after.scale, 1);
    EXPECT_EQ(after.duration, 3.25);
    EXPECT_EQ(after.originalScale, 2);
    EXPECT_EQ(after.revision, 1);
    EXPECT_FALSE(QFileInfo::exists(capturePath("clip.mp4")));
    EXPECT_EQ(readFile(capturePath("clip.gif")), "someone's gif");
    // No new poster came with the GIF, so the old one must go rather than stand for the new file.
    EXPECT_FALSE(QFileInfo::exists(store->files().poster(video.id)));
    EXPECT_EQ(makeStore()->item(video.id), after);
}

TEST_F(CaptureStoreMedia, PosterIsWrittenAsPng)
{
    const CaptureItem video = appendMedia("clip.mp4");
    ASSERT_FALSE(store->replaceMedia(video.id, exported("mp4"), trimDocument(1), {64, 32}, 1, 1, solidImage({64, 32})));
    // The first four bytes of the PNG signature show the format actually written.
    EXPECT_TRUE(readFile(store->files().poster(video.id)).startsWith("\x89PNG"));
}

TEST_F(CaptureStoreMedia, FailedReplacementRollsBack)
{
    const CaptureItem video = appendMedia("clip.mp4");
    const CaptureItem documented = appendMedia("other.mp4");
    writeFile(store->files().editDocument(documented.id), "{\"earlier\":true}");
    writeFile(store->files().originalMovie(documented.id), "kept long ago");
    const QByteArray index = indexBytes();

    // One item has no document or kept movie and the other has both. Rolling back must remove what
    // the attempt created for the first, and put back what was there for the second.
    for (const CaptureItem& item : {video, documented}) {
        const auto error = store->replaceMedia(item.id, capturePath(".trim-missing.mp4"), trimDocument(2), {1, 1}, 1, 1, std::nullopt);
        ASSERT_TRUE(error);
        EXPECT_TRUE(std::holds_alternative<FileError>(*error));
    }
    EXPECT_FALSE(QFileInfo::exists(store->files().editDocument(video.id)));
    EXPECT_FALSE(QFileInfo::exists(store->files().originalMovie(video.id)));
    EXPECT_EQ(readFile(store->files().editDocument(documented.id)), "{\"earlier\":true}");
    EXPECT_EQ(readFile(store->files().originalMovie(documented.id)), "kept long ago");
    EXPECT_EQ(*store->item(video.id), video);
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(changes, 0);

    // A document that cannot be written leaves the capture as it was.
    TrimDocument endless = trimDocument(2);
    // JSON has no NaN, so this document cannot be encoded, and the replacement stops although the
    // trimmed file exists.
    endless.end = NAN;
    const QString trimmed = exported("mp4");
    EXPECT_TRUE(store->replaceMedia(video.id, trimmed, endless, {1, 1}, 1, 1, std::nullopt));
    EXPECT_FALSE(QFileInfo::exists(store->files().editDocument(video.id)));
    EXPECT_EQ(*store->item(video.id), video);
    EXPECT_EQ(changes, 0);

    // An unknown id gives the store's own error instead of a file error, so a caller can tell the
    // two apart.
    const auto missing = store->replaceMedia(QUuid::createUuid(), trimmed, trimDocument(1), {1, 1}, 1, 1, std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_EQ(std::get<CaptureStore::StoreError>(*missing), CaptureStore::StoreError::itemMissing);
}

TEST_F(CaptureStoreMedia, EditedImageUpdatesSizeAndRevision)
{
    const CaptureItem shot = addShot();
    changes = 0;
    // The new image must be on disk before the call, because the store takes the size from the
    // file.
    writeFile(capturePath(shot.fileName), encoded(solidImage({300, 200}), "png"));
    store->itemDidChangeImage(shot.id);
    const CaptureItem after = *store->item(shot.id);
    EXPECT_EQ(after.pixelWidth, 300);
    EXPECT_EQ(after.pixelHeight, 200);
    EXPECT_EQ(after.revision, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(updates, QList<QUuid>{shot.id});
    // An id without a record is ignored and raises no further change.
    store->itemDidChangeImage(QUuid::createUuid());
    EXPECT_EQ(changes, 1);
}

TEST_F(CaptureStoreMedia, UnreadableDocumentStopsTheReplacementBeforeAnyCopy)
{
    const CaptureItem video = appendMedia("clip.mp4");
    const QString document = store->files().editDocument(video.id);
    writeFile(document, "{\"earlier\":true}");
    const QString trimmed = exported("mp4");
    std::optional<CaptureStore::MediaError> error;
    {
        // The earlier document has to be read first, since a rollback needs its content. When that
        // read fails, the call ends before the original is kept or the capture touched.
        const FileFaults::Injected injected({FileFaults::Step::read, 0, EIO});
        error = store->replaceMedia(video.id, trimmed, trimDocument(2), {1, 1}, 1, 1, std::nullopt);
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(std::holds_alternative<FileError>(*error));
    EXPECT_EQ(readFile(document), "{\"earlier\":true}");
    EXPECT_FALSE(QFileInfo::exists(store->files().originalMovie(video.id)));
    EXPECT_EQ(readFile(capturePath("clip.mp4")), "untrimmed movie");
    EXPECT_EQ(*store->item(video.id), video);
    EXPECT_EQ(changes, 0);
}
