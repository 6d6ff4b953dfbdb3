#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

namespace kivano::GifEstimate {

// Roughly how many bytes a GIF of `duration` seconds from `start` in the movie would take at
// `fps` and `maxWidth` (0: the movie's width), from at most four sampled frames encoded in
// memory. None when it cannot tell (no length, no frame there, cancelled). Any thread but the
// GUI thread.
std::optional<std::int64_t> bytes(const QString& movie, double start, double duration, int fps, int maxWidth,
                                  const std::atomic<bool>* cancelled = nullptr);

} // namespace kivano::GifEstimate
