#pragma once

namespace kivano::ShutterSound {

// Plays the desktop sound theme's "screen-capture" sound from its start, cutting off one that is
// still playing. Silent when there is no sound server. GUI thread.
void play();

} // namespace kivano::ShutterSound
