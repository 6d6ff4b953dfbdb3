#pragma once

namespace kivano {

// The capture flows, in their fixed order. Travels only inside the process.
enum class CaptureMode { area, window, fullscreen, text, previousArea, selfTimer, scrolling, recording };

} // namespace kivano
