#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

class QFormLayout;
class QHBoxLayout;

namespace kivano {

class Settings;
class SettingsModel;

// The secondary-style text under a block of a section, stretched over the row.
class Footnote : public QLabel {
    Q_OBJECT
public:
    explicit Footnote(const QString& text, QWidget* parent = nullptr);
};

// The layout of a row of controls inside a form field, flush with the field's edges.
QHBoxLayout* rowLayout(QWidget* row);

// A picker that changes on the wheel only while it has the focus: a form scrolled past it
// must not change a setting (the history period prunes at once).
class SettingsPicker : public QComboBox {
    Q_OBJECT
public:
    explicit SettingsPicker(QWidget* parent = nullptr);
    // Fills the picker with titled integer choices and selects `current`.
    void setChoices(const QList<QPair<QString, int>>& choices, int current);
    int currentValue() const { return currentData().toInt(); }

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// One titled group of a section: a form of labelled rows with an optional footnote.
class SettingsBlock : public QGroupBox {
    Q_OBJECT
public:
    explicit SettingsBlock(const QString& heading, QWidget* parent = nullptr);
    QFormLayout* form() const { return form_; }
    void addRow(const QString& label, QWidget* field);
    void addRow(QWidget* field);
    void addFootnote(const QString& text);

private:
    QFormLayout* form_;
};

// Choices shown side by side, one of them on.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QList<QPair<QString, int>>& choices, QWidget* parent = nullptr);
    void setCurrentValue(int value);
    // None when no choice is on.
    std::optional<int> currentValue() const;

signals:
    void chosen(int value);

private:
    QButtonGroup* group_;
};

// A section's form: blocks stacked from the top. It keeps no values of its own: every control
// is bound with a reader, and `refresh()` runs the readers again whenever the model announces
// a change, with the controls' signals held back.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(SettingsModel& model, QWidget* parent = nullptr);

    SettingsBlock* addBlock(const QString& heading = QString());
    void addWidget(QWidget* widget);
    void refresh();

protected:
    // A switch bound to a flag of the settings.
    QCheckBox* addToggle(SettingsBlock* block, const QString& text, bool (Settings::*get)() const,
                         void (Settings::*set)(bool));
    // `read` sets what `widget` shows; it runs now and after every change.
    void bind(QWidget* widget, std::function<void()> read);

    SettingsModel& model_;

private:
    QList<QPair<QWidget*, std::function<void()>>> readers_;
};

} // namespace kivano
