#pragma once

#include <QString>
#include <optional>

struct AVFormatContext;
struct AVIOContext;

namespace kivano::MediaFile {

// An MP4 output of libavformat writing through a file descriptor of ours: the file is created
// exclusively with mode 0600 and, for tests, writing fails once `byteLimit` bytes went out (a
// full disk). The context's url is the path, which the faststart pass reopens to read.
// Null with `error` set on failure.
AVFormatContext* openOutput(const QString& path, std::optional<qint64> byteLimit, QString* error);
// Writes nothing more: frees the context and closes the file. The file stays.
void closeOutput(AVFormatContext* context);

// libavformat's text for an error code.
QString errorText(int code);

} // namespace kivano::MediaFile
