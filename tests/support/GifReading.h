#pragma once

#include <QBuffer>
#include <gif_lib.h>

namespace kivano::test {

// Opens the GIF in `buffer` (open for reading) with giflib, the reader of another program.
inline GifFileType* openGif(QBuffer& buffer, int* error)
{
    return DGifOpen(&buffer, [](GifFileType* file, GifByteType* data, int size) {
        return int(static_cast<QBuffer*>(file->UserData)->read(reinterpret_cast<char*>(data), size));
    }, error);
}

} // namespace kivano::test
