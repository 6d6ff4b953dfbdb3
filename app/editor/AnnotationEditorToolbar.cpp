/*
 * Builds the editor's toolbar and carries its choices to the canvas and the stored defaults.
 * Button ids are positions in their lists and are cast back to tools, colours and sizes, so list
 * order and enum values must agree. The select methods serve clicks, while restoreLastStyle() sets
 * up the buttons and canvas from the last session. The background menu is rebuilt whenever the
 * background changes, since its checks, title and padding entries depend on it.
 */
#include "app/editor/AnnotationEditor.h"

#include "app/editor/EditorDragHandle.h"
#include "app/services/Symbols.h"
#include "core/editor/EditorStyle.h"
#include "platform/defaults/UserDefaults.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <nlohmann/json.hpp>

namespace kivano {

namespace {

constexpr int kToolbarHeight = 52;
// Indexed by the tool's enum value, so value 0 shows V and value 1 shows A. These letters only
// label the tooltips; the canvas finds the tool for a pressed key by itself.
const char* const kToolKeys = "VAROTPHMN";

QIcon symbolIcon(const QString& name, const QWidget* widget)
{
    return QIcon(Symbols::pixmap(name, 16, widget->palette().color(QPalette::ButtonText), widget->devicePixelRatioF()));
}

QToolButton* checkable(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

} // namespace

QWidget* AnnotationEditor::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(kToolbarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);

    QList<QToolButton*> toolButtons;
    for (const AnnotationTool tool : AnnotationTools::all())
        toolButtons.append(toolButton(tool));
    // addChoices() numbers the buttons by position and the handler casts that number to a tool, so
    // all() has to list the tools in enum order.
    tools_ = addChoices(bar, toolButtons);
    connect(tools_, &QButtonGroup::idClicked, this, [this](int id) {
        selectTool(AnnotationTool(id));
        // The click handler returns the focus to the canvas so that its keys work again.
        // selectTool() leaves the focus alone, unlike selectColor() and selectSize().
        canvas_->setFocus();
    });

    QList<QToolButton*> swatches;
    for (int i = 0; i < RGBAColor::palette().size(); ++i)
        swatches.append(swatch(i));
    colors_ = addChoices(bar, swatches);
    connect(colors_, &QButtonGroup::idClicked, this, [this](int index) { selectColor(index); });

    QList<QToolButton*> sizeButtons;
    for (const char* label : {"S", "M", "L"}) {
        sizeButtons.append(checkable(bar));
        sizeButtons.last()->setText(QString::fromLatin1(label));
    }
    sizeButtons.first()->setToolTip(tr("굵기·글자 크기"));
    sizes_ = addChoices(bar, sizeButtons);
    connect(sizes_, &QButtonGroup::idClicked, this, [this](int id) { selectSize(StrokeSizes::fromRawValue(id).value_or(StrokeSize::medium)); });
    row->addSpacing(6);

    backgroundButton_ = new QToolButton(bar);
    backgroundButton_->setPopupMode(QToolButton::InstantPopup);
    backgroundButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backgroundButton_->setIcon(symbolIcon(QStringLiteral("photo.on.rectangle"), this));
    backgroundButton_->setToolTip(tr("배경과 여백"));
    backgroundButton_->setMenu(new QMenu(backgroundButton_));
    row->addWidget(backgroundButton_);
    // Reads the canvas's background, so the canvas must exist and hold the stored document before
    // the toolbar is built. It also needs the button's menu, set just above.
    rebuildBackgroundMenu();

    const auto historyButton = [&](const char* symbol, const QString& tip, void (AnnotationCanvas::*slot)()) {
        auto* button = new QToolButton(bar);
        button->setIcon(symbolIcon(QString::fromLatin1(symbol), this));
        button->setToolTip(tip);
        button->setAccessibleDescription(tip);
        connect(button, &QToolButton::clicked, canvas_, slot);
        row->addWidget(button);
    };
    historyButton("arrow.uturn.backward", tr("실행 취소 (Ctrl+Z)"), &AnnotationCanvas::undo);
    historyButton("arrow.uturn.forward", tr("실행 복귀 (Ctrl+Shift+Z)"), &AnnotationCanvas::redo);
    row->addStretch(1);
    row->addWidget(new EditorDragHandle(*this, bar));

    auto* copy = new QPushButton(tr("복사"), bar);
    copy->setToolTip(tr("편집한 이미지를 복사하고 닫기 (Ctrl+C)"));
    connect(copy, &QPushButton::clicked, this, &AnnotationEditor::copyAndClose);
    row->addWidget(copy);
    auto* save = new QPushButton(tr("저장"), bar);
    save->setToolTip(tr("저장하고 닫기 (Ctrl+S)"));
    save->setDefault(true);
    save->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_S));
    connect(save, &QPushButton::clicked, this, &AnnotationEditor::saveAndClose);
    row->addWidget(save);
    return bar;
}

void AnnotationEditor::fitToolbar()
{
    // A longer background title widens the toolbar; the window follows instead of squeezing it.
    setMinimumSize(std::max(760, backgroundButton_->parentWidget()->sizeHint().width()), 420);
}

QButtonGroup* AnnotationEditor::addChoices(QWidget* bar, const QList<QToolButton*>& buttons)
{
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    auto* segment = new QHBoxLayout;
    segment->setSpacing(0);
    for (int i = 0; i < buttons.size(); ++i) {
        // Explicit ids are needed because QButtonGroup otherwise hands out negative ones, which
        // would not work as list positions.
        group->addButton(buttons[i], i);
        segment->addWidget(buttons[i]);
    }
    // The buttons become children of the bar here, when their layout joins its row. The bar must
    // already have a QHBoxLayout, as the cast takes it for granted.
    static_cast<QHBoxLayout*>(bar->layout())->addLayout(segment);
    return group;
}

QToolButton* AnnotationEditor::toolButton(AnnotationTool tool)
{
    QToolButton* button = checkable(this);
    button->setIcon(symbolIcon(AnnotationTools::symbolName(tool), this));
    const QString title = AnnotationTools::title(tool);
    button->setAccessibleDescription(title);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(title, QChar::fromLatin1(kToolKeys[int(tool)])));
    return button;
}

QToolButton* AnnotationEditor::swatch(int index)
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is 14 by 14 in logical units: at ratio 2 it holds 28 by 28 pixels, while the
    // drawing below still counts to 14.
    QPixmap pixmap(QSize(14, 14) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const RGBAColor& c = RGBAColor::palette()[index];
    // The colour's alpha is left out, so a swatch is opaque even for a translucent colour.
    painter.setBrush(QColor::fromRgbF(float(c.r), float(c.g), float(c.b)));
    painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.6f), 1));
    // The pen adds half a unit on each side, so the circle spans 1 to 13 and its edge is not cut
    // off.
    painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    QToolButton* button = checkable(this);
    button->setIcon(QIcon(pixmap));
    return button;
}

void AnnotationEditor::selectTool(AnnotationTool tool)
{
    // Needed when the tool comes from a shortcut or the defaults rather than a click. setChecked()
    // does not emit idClicked, so this does not call back into the handler.
    if (QAbstractButton* button = tools_->button(int(tool)))
        button->setChecked(true);
    canvas_->setTool(tool);
    services().defaults->set(QStringLiteral("editor.tool"), AnnotationTools::rawValue(tool).toStdString());
}

void AnnotationEditor::selectColor(int index)
{
    // The index must be a position in the palette; it picks both the button and the colour.
    colors_->button(index)->setChecked(true);
    canvas_->setColor(RGBAColor::palette()[index]);
    services().defaults->set(QStringLiteral("editor.color"), index);
    // Comes after setColor(), because the selected mark takes the canvas's current colour.
    canvas_->applyStyleToSelection();
    canvas_->setFocus();
}

void AnnotationEditor::selectSize(StrokeSize size)
{
    sizes_->button(int(size))->setChecked(true);
    canvas_->setStrokeSize(size);
    services().defaults->set(QStringLiteral("editor.size"), int(size));
    canvas_->applyStyleToSelection();
    canvas_->setFocus();
}

void AnnotationEditor::restoreLastStyle()
{
    UserDefaults& defaults = *services().defaults;
    const EditorStyle style = EditorStyle::fromStored(defaults.object(QStringLiteral("editor.tool")),
                                                      defaults.object(QStringLiteral("editor.color")),
                                                      defaults.object(QStringLiteral("editor.size")));
    selectTool(style.tool);
    // Colour and size are set directly, as selectColor() and selectSize() would also write the
    // defaults again, restyle a selection and move the focus.
    colors_->button(style.colorIndex)->setChecked(true);
    canvas_->setColor(RGBAColor::palette()[style.colorIndex]);
    sizes_->button(int(style.size))->setChecked(true);
    canvas_->setStrokeSize(style.size);
}

void AnnotationEditor::rebuildBackgroundMenu()
{
    const CaptureBackground current = canvas_->background();
    const bool none = current.kind == CaptureBackground::Kind::none;
    backgroundButton_->setText(none ? tr("배경") : tr("배경: %1").arg(current.title()));
    fitToolbar();
    QMenu* menu = backgroundButton_->menu();
    menu->clear();
    const QList<CaptureBackground> choices = CaptureBackground::allChoices();
    // The list is taken to begin with two other entries, then the gradients. With 6 gradients
    // these sit at 2 to 7, so separators follow entries 1 and 7.
    const qsizetype lastGradient = 1 + CaptureBackground::gradients().size();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        CaptureBackground choice = choices[i];
        QAction* action = menu->addAction(choice.title());
        action->setCheckable(true);
        // For none and wallpaper the kind alone decides. Choices of other kinds share a kind, so
        // the preset must match too.
        action->setChecked(choice.kind == current.kind
                           && (choice.kind == CaptureBackground::Kind::none || choice.kind == CaptureBackground::Kind::wallpaper
                               || choice.preset == current.preset));
        // A new background keeps the padding now in use. The lambda copies the choice, so this has
        // to come before connect().
        choice.padding = current.padding;
        connect(action, &QAction::triggered, this, [this, choice] { setBackground(choice); });
        if (i == 1 || i == lastGradient)
            menu->addSeparator();
    }
    menu->addSeparator();
    const QStringList paddings = CaptureBackground::paddingTitles();
    for (int padding = 0; padding < paddings.size(); ++padding) {
        QAction* action = menu->addAction(tr("여백 %1").arg(paddings[padding]));
        action->setCheckable(true);
        action->setChecked(padding == current.padding);
        action->setEnabled(!none);
        connect(action, &QAction::triggered, this, [this, padding] {
            // The background is read when the entry is triggered, and only its padding is
            // replaced.
            CaptureBackground changed = canvas_->background();
            changed.padding = padding;
            setBackground(changed);
        });
    }
}

void AnnotationEditor::setBackground(const CaptureBackground& background)
{
    // Without this return, choosing the present background would mark the window as changed.
    if (background == canvas_->background())
        return;
    canvas_->setBackground(background);
    setDirty(true);
    rebuildBackgroundMenu();
    loadWallpaperIfNeeded();
    canvas_->setFocus();
}

void AnnotationEditor::loadWallpaperIfNeeded()
{
    // An image already loaded is used again, so switching away from the wallpaper and back does
    // not load it twice.
    if (canvas_->background().kind != CaptureBackground::Kind::wallpaper || !canvas_->wallpaper().isNull())
        return;
    // The image may arrive after the editor is gone; the guarded pointer is null then. A null
    // image is ignored, which leaves the wallpaper empty, so choosing it later tries again.
    QPointer<AnnotationEditor> self(this);
    services().loadWallpaper(screen_, [self](const QImage& image) {
        if (self && !image.isNull())
            self->canvas_->setWallpaper(image);
    });
}

} // namespace kivano
