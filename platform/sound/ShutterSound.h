#pragma once

namespace kivano::ShutterSound {

// The freedesktop theme's "screen-capture" sound. A capture that follows quickly restarts it
// from the beginning instead of overlapping it. Silent when no sound can be played. GUI thread.
void play();
// Plays it and waits until it has ended, at most `timeoutMs`: for a program that ends next.
void playToEnd(int timeoutMs);

} // namespace kivano::ShutterSound
