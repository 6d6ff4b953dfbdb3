#pragma once

namespace kivano::OpenMpLimit {

// The recognition library's parallel loops each ask for up to ten OpenMP threads, and two
// recognitions run at once. Its OpenMP runtime comes into the process with Qt, before `main`, so
// a thread limit in the environment would come too late: the limit is kept per thread instead.
// The parallel regions the calling thread starts from now on run on that thread alone.
void holdThisThread();

} // namespace kivano::OpenMpLimit
