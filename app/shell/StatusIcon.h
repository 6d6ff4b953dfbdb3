#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace kivano::StatusIcon {

enum class State { idle, updateWaiting, recording };

// The image with a dot cut into its upper right corner: d = 0.35 of the width, a transparent
// ring of 1.5 points around it, the dot itself black like the stack symbol it marks.
QImage withUpdateDot(const QImage& image);

// The status item's image at a pixel size: the stack symbol (with the update dot when one
// waits) in `tint`, or while recording the red record mark whatever the update state.
QImage image(State state, int pixelSize, const QColor& tint);
QIcon icon(State state, const QColor& tint);

QString toolTip(State state);

} // namespace kivano::StatusIcon
