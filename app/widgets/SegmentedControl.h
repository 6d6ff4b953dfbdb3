#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace kivano {

// Choices side by side as exclusive buttons, one of them selected, each able to be switched off
// on its own. A title with "&" gives its segment an Alt shortcut.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(const QStringList& titles, QWidget* parent);

    int segmentCount() const;
    // -1 while none is selected.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    void setSegmentEnabled(int segment, bool enabled);
    bool isSegmentEnabled(int segment) const;
    QAbstractButton* segment(int index) const;

signals:
    // The user chose a segment (not emitted by setSelectedSegment).
    void activated(int segment);

private:
    QButtonGroup* group_;
};

} // namespace kivano
