#pragma once

#include <QThreadPool>
#include <chrono>

namespace kivano {

// The GIF conversions under way (a video card's "GIF로 만들기" and GIF recordings) run on a pool of
// their own, so that a quit can wait for them and file what they made.
namespace GifJobs {

QThreadPool& pool();

// Waits up to `budget` for the conversions under way, then runs the results they handed to the
// GUI thread. False when one was still running.
bool drain(std::chrono::milliseconds budget);

} // namespace GifJobs

} // namespace kivano
