/*
 * Builds the content of the settings window and keeps the sidebar and the page stack in step with
 * the model. A new row in the sidebar only sets the model's section; the page is switched by the
 * model's signal, so a section chosen elsewhere takes the same path. The pages are all built up
 * front. Sidebar rows, stack indexes and section values stand for one another, so the order of the
 * section list has to match the enumeration.
 */
#include "app/settings/SettingsView.h"

#include "app/services/Symbols.h"
#include "app/settings/CaptureSettings.h"
#include "app/settings/GeneralSettings.h"
#include "app/settings/RecordingSettings.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/ShortcutSettings.h"
#include "app/settings/StackSettings.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace kivano {

namespace {

constexpr qreal kSymbolSize = 15;

SettingsPage* makePage(SettingsSection section, SettingsModel& model)
{
    switch (section) {
    case SettingsSection::general:
        return new GeneralSettings(model);
    case SettingsSection::stack:
        return new StackSettings(model);
    case SettingsSection::capture:
        return new CaptureSettings(model);
    case SettingsSection::recording:
        return new RecordingSettings(model);
    case SettingsSection::shortcuts:
        return new ShortcutSettings(model);
    }
    return nullptr;
}

QScrollArea* scrolling(SettingsPage* page)
{
    // The scroll area takes ownership of the page, and the stack later takes the area, so neither
    // is deleted by hand.
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Tab goes from the sidebar straight to the form's first control.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

} // namespace

SettingsView::SettingsView(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , sidebar_(new QListWidget(this))
    , pages_(new QStackedWidget(this))
{
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setFixedWidth(sidebarWidth());
    sidebar_->setFrameShape(QFrame::NoFrame);
    const QColor tint = palette().color(QPalette::Text);
    for (SettingsSection section : SettingsSections::allCases) {
        const QPixmap symbol = Symbols::pixmap(SettingsSections::symbol(section), kSymbolSize, tint, devicePixelRatioF());
        sidebar_->addItem(new QListWidgetItem(QIcon(symbol), SettingsSections::title(section)));
        pages_->addWidget(scrolling(makePage(section, model_)));
    }

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar_);
    layout->addWidget(divider);
    layout->addWidget(pages_, 1);
    setMinimumSize(680, 460);

    // A cleared selection arrives as row -1 and becomes no section; row 0 becomes the first entry
    // of the section list.
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        model_.setSection(row < 0 ? std::nullopt : std::optional(SettingsSections::allCases[row]));
    });
    connect(&model_, &SettingsModel::sectionChanged, this, &SettingsView::showSection);
    // The model may have had its section before this view existed, and no signal will repeat it.
    showSection(model_.section());
}

int SettingsView::sidebarWidth()
{
    static const int width = [] {
        // Measured in the application font of the first call, which therefore has to come after
        // QApplication is created; a font set later does not alter the width.
        const QFontMetricsF metrics(QApplication::font());
        QList<double> widths;
        for (SettingsSection section : SettingsSections::allCases)
            widths.append(metrics.horizontalAdvance(SettingsSections::title(section)));
        return SettingsRules::sidebarWidth(widths);
    }();
    return width;
}

SettingsPage* SettingsView::page(SettingsSection section) const
{
    // Undoes the wrapping done by scrolling(): each entry of the stack is a scroll area around a
    // settings page, which is what the two static casts rely on.
    return static_cast<SettingsPage*>(static_cast<QScrollArea*>(pages_->widget(int(section)))->widget());
}

SettingsPage* SettingsView::currentPage() const
{
    return static_cast<SettingsPage*>(static_cast<QScrollArea*>(pages_->currentWidget())->widget());
}

void SettingsView::showSection(std::optional<SettingsSection> section)
{
    // Without the blocker, moving the row would emit currentRowChanged and set the model's section
    // from inside its own notification. With no section the row becomes -1 while the general page
    // shows, and the blocker keeps that -1 from travelling back.
    const QSignalBlocker blocker(sidebar_);
    sidebar_->setCurrentRow(section ? int(*section) : -1);
    pages_->setCurrentIndex(int(section.value_or(SettingsSection::general)));
}

} // namespace kivano
