#pragma once

#include <QByteArray>
#include <QList>

namespace kivano::GifDelays {

// The delay of each frame of a GIF file's bytes, in seconds, as stored: a frame's graphics
// control block gives centiseconds (a stored 0 stays 0), a frame without one counts 0.1 s.
// Empty for bytes that are not a GIF; a file cut short gives the frames read so far.
QList<double> of(const QByteArray& bytes);

// The playing time: the sum of the delays.
double total(const QByteArray& bytes);

} // namespace kivano::GifDelays
