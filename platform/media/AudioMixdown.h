#pragma once

#include <QString>
#include <optional>

namespace kivano::AudioMixdown {

// Rewrites an MP4 with two or more sound tracks so that all its sound is one stereo AAC track,
// the picture copied packet for packet. The new file is made beside it as ".mix-<UUID>.mp4" and
// renamed over it only when complete. Files with fewer than two sound tracks or without a
// picture are left alone. The reason on failure, when the file is as it was and no ".mix-" file
// remains; none otherwise. `byteLimit` is for tests (a full disk).
std::optional<QString> mixIfNeeded(const QString& path, std::optional<qint64> byteLimit = std::nullopt);

} // namespace kivano::AudioMixdown
