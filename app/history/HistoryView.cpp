/*
 * Builds the history window's content once, then keeps it in step with the model. The constructor
 * makes the bar, the empty page and the grid, and from then on refresh sets the caption, the
 * minimum sizes, the grid's list and the page in front. A click on a filter segment only changes
 * the model; refresh hangs on the model's changed signal and fetches the filtered list from there.
 * The bar's other buttons act on the store or call the environment's functions.
 */
#include "app/history/HistoryView.h"

#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryModel.h"
#include "app/services/Symbols.h"
#include "app/services/Theme.h"
#include "app/store/CaptureStore.h"
#include "platform/workspace/Workspace.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivano {

namespace {

// The caption text style, smaller than the bar's controls.
constexpr qreal kCaptionPoints = 10;

QString filterTitle(HistoryFilter filter)
{
    // The switch has no default, so a compiler that checks enum switches can point here when a
    // filter is added. `all` leaves the switch and takes the title below it.
    switch (filter) {
    case HistoryFilter::stack:
        return HistoryView::tr("스택에 있음");
    case HistoryFilter::closed:
        return HistoryView::tr("닫은 항목");
    case HistoryFilter::all:
        break;
    }
    return HistoryView::tr("전체");
}

QColor textColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// The narrowest width at which a word-wrapping label shows its text on at most two lines.
int twoLineWidth(const QLabel& label)
{
    // Given unlimited width the text stays on one line, so this is twice the height of a single
    // line.
    const int twoLines = 2 * label.heightForWidth(QWIDGETSIZE_MAX);
    int narrow = 0;
    int wide = label.fontMetrics().horizontalAdvance(label.text()) + 2 * label.margin() + 1;
    // Bisection on the width: `wide` always fits and everything below `narrow` does not, so the
    // two meet at the smallest width that fits. With 0 and 201, the first try is 100: if it fits,
    // `wide` becomes 100, otherwise `narrow` becomes 101. This relies on the height never growing
    // as the width does.
    while (narrow < wide) {
        const int middle = (narrow + wide) / 2;
        if (label.heightForWidth(middle) <= twoLines)
            wide = middle;
        else
            narrow = middle + 1;
    }
    return wide;
}

} // namespace

// The model and the grid are built from env_, not from the parameter, which has been moved from by
// then. That works because env_ is declared before them in the class. The store and the
// notifications are dereferenced here, so both must be set.
HistoryView::HistoryView(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)),
      model_(new HistoryModel(*env_.grid.store, *env_.notifications, this)),
      grid_(new HistoryGridController(env_.grid, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // makeBar reads the model's filter and creates retention_, so the model must exist by now.
    bar_ = makeBar();
    column->addWidget(bar_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    pages_ = new QStackedWidget(this);
    emptyState_ = makeEmptyState();
    pages_->addWidget(emptyState_);
    pages_->addWidget(grid_->view());
    column->addWidget(pages_, 1);
    connect(model_, &HistoryModel::changed, this, &HistoryView::refresh);
    // Comes last because it uses the caption, the bar, the pages and the empty page, all made
    // above.
    refresh();
}

QWidget* HistoryView::makeBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);

    auto* segments = new QWidget(bar);
    segments->setAccessibleName(tr("보기"));
    segments->setFixedWidth(300);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    filters_ = new QButtonGroup(this);
    for (HistoryFilter filter : HistoryFilters::allCases) {
        auto* button = new QPushButton(filterTitle(filter), segments);
        button->setCheckable(true);
        button->setChecked(filter == model_->filter());
        segmentRow->addWidget(button);
        // The button's id is the filter's enum value, which lets the click handler turn the id
        // straight back into a filter.
        filters_->addButton(button, int(filter));
    }
    // idClicked answers clicks, not setChecked, so checking the initial segment above does not
    // count as a choice.
    connect(filters_, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the segment already chosen ends here and leaves the scroll position alone.
        if (HistoryFilter(id) == model_->filter())
            return;
        model_->setFilter(HistoryFilter(id));
        // Another list starts at its first row; the old offset would cut into it.
        grid_->view()->verticalScrollBar()->setValue(0);
    });
    row->addWidget(segments);

    // The caption takes the flexible room between the filter and the buttons and keeps to its
    // right side; where one line does not fit, it goes on two.
    retention_ = new QLabel(bar);
    retention_->setObjectName(QStringLiteral("retentionCaption"));
    retention_->setWordWrap(true);
    retention_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    retention_->setFont(Theme::systemFont(kCaptionPoints, QFont::Normal));
    QPalette secondary = retention_->palette();
    QColor grey = textColour(this);
    grey.setAlphaF(0.55f);
    secondary.setColor(QPalette::WindowText, grey);
    retention_->setPalette(secondary);
    row->addWidget(retention_, 1);

    // The lambdas below copy this pointer, so the store has to outlive the view.
    CaptureStore* store = env_.grid.store;
    auto* closeAll = new QPushButton(tr("스택 모두 닫기"), bar);
    connect(closeAll, &QPushButton::clicked, this, [store] { store->closeAll(); });
    row->addWidget(closeAll);
    auto* openFolder = new QPushButton(tr("폴더 열기"), bar);
    connect(openFolder, &QPushButton::clicked, this, [store] { Workspace::open(store->files().capturesDirectory()); });
    row->addWidget(openFolder);

    auto* gear = new QToolButton(bar);
    gear->setIcon(QIcon(Symbols::pixmap(QStringLiteral("gearshape"), 14, textColour(this), devicePixelRatioF())));
    gear->setToolTip(tr("캡처·설정 메뉴 (메뉴 막대 아이콘과 같음)"));
    gear->setAccessibleName(gear->toolTip());
    // An empty std::function throws when called, so an environment without a menu leaves the gear
    // doing nothing. The close button is guarded in the same way.
    connect(gear, &QToolButton::clicked, this, [this] {
        if (env_.showMenu)
            env_.showMenu();
    });
    row->addWidget(gear);

    auto* close = new QToolButton(bar);
    close->setText(tr("창 닫기"));
    close->setIcon(QIcon(Symbols::pixmap(QStringLiteral("xmark"), 12, textColour(this), devicePixelRatioF())));
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    close->setAccessibleName(tr("창 닫기"));
    close->setToolTip(tr("닫기 (Ctrl+W)"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (env_.closeWindow)
            env_.closeWindow();
    });
    row->addWidget(close);
    return bar;
}

QWidget* HistoryView::makeEmptyState()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    // This stretch and its equal at the end share the spare height, which keeps the symbol and
    // texts in the vertical middle.
    column->addStretch(1);
    auto* symbol = new QLabel(page);
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("square.stack.3d.up"), 40, textColour(this), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* title = new QLabel(tr("항목이 없습니다"), page);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* description = new QLabel(tr("캡처하거나 클립보드를 스택에 추가하면 여기에 모입니다."), page);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addStretch(1);
    return page;
}

// The order matters: the caption's text decides its minimum width, that width goes into the bar's
// minimum size hint, and the hint decides the view's own minimum.
void HistoryView::refresh()
{
    // The stored number is read afresh each time the content is produced.
    retention_->setText(tr("닫은 항목은 %1일 보관").arg(std::max(1, env_.historyDays ? env_.historyDays() : 1)));
    // At least 560 wide, and wide enough for the bar's controls in the language shown, with the
    // caption whole on at most two lines.
    retention_->setMinimumWidth(twoLineWidth(*retention_));
    // A bar that needs 640 makes the minimum 640; one that needs 500 leaves it at 560.
    setMinimumSize(std::max(560, bar_->minimumSizeHint().width()), 380);
    const QList<CaptureItem> shown = model_->filtered();
    // The grid is handed the list even when it is empty and the other page is about to cover it.
    grid_->show(shown);
    pages_->setCurrentWidget(shown.isEmpty() ? emptyState_ : static_cast<QWidget*>(grid_->view()));
}

bool HistoryView::showsEmptyState() const
{
    return pages_->currentWidget() == emptyState_;
}

} // namespace kivano

namespace kivano {

QList<QAbstractButton*> HistoryView::filterButtons() const
{
    return filters_->buttons();
}

QString HistoryView::retentionText() const
{
    return retention_->text();
}

} // namespace kivano
