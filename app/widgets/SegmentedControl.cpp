/*
 * Makes one checkable button for each title and leaves the exclusive choice to a QButtonGroup,
 * which holds the only record of the selection. A segment's number is both its place in the title
 * list and its id in the group, so lookups go straight to the group and its click signal is passed
 * on unchanged.
 */
#include "app/widgets/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace kivano {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i], this);
        button->setCheckable(true);
        // Keeps Enter in a dialog from pressing a segment that has the focus.
        button->setAutoDefault(false);
        group_->addButton(button, i);
        row->addWidget(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
}

int SegmentedControl::segmentCount() const
{
    return int(group_->buttons().size());
}

int SegmentedControl::selectedSegment() const
{
    return group_->checkedId();
}

void SegmentedControl::setSelectedSegment(int segment)
{
    // A number without a button is ignored and the selection stays.
    if (QAbstractButton* button = group_->button(segment))
        button->setChecked(true);
}

void SegmentedControl::setSegmentEnabled(int segment, bool enabled)
{
    if (QAbstractButton* button = group_->button(segment))
        button->setEnabled(enabled);
}

bool SegmentedControl::isSegmentEnabled(int segment) const
{
    const QAbstractButton* button = group_->button(segment);
    return button && button->isEnabled();
}

QAbstractButton* SegmentedControl::segment(int index) const
{
    return group_->button(index);
}

} // namespace kivano
