#pragma once

namespace kivano::QualityOfService {

// Marks the calling thread as doing work the user asked for and waits on, but below the GUI
// thread that draws what the user sees: on a busy machine the interface keeps its frames while
// such work takes the rest. Lasts for the thread's life; a pool thread keeps it between tasks.
void markUserInitiated();

} // namespace kivano::QualityOfService
