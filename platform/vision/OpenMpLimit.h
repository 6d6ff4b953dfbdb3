#pragma once

namespace kivano::OpenMpLimit {

// The recognition library's OpenMP runtime reads its thread limit when it is loaded, before
// `main`; without one, concurrent recognitions each take every core. When the limit is unset,
// sets it to 1 and starts this program again in place. Call first thing in `main`, before any
// thread exists. Returns only when no new start was needed or it failed.
void applyByRestart(char** argv);

} // namespace kivano::OpenMpLimit
