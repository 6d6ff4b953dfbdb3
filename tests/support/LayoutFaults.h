#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kivano::test {

// What a user would see wrong in a shown window, one line per fault:
// - a label cut off: a wrapping one lower than its text needs at its width, a one-line one
//   narrower or lower than its text, or one showing its text cut with an ellipsis;
// - a label whose "&" is taken as a mnemonic (underlining the next letter) instead of shown;
// - a control squeezed below its smallest size (icons that touch, titles cut);
// - two visible controls side by side in one parent that overlap.
QStringList layoutFaults(const QWidget& window);

} // namespace kivano::test
