/*
 * Shows an install prompt as a frameless modal dialog and hands back the user's answer. run builds
 * the panel, starts the idle picture and blocks in exec(). Confirming locks the buttons and, when
 * the prompt asks for it, lets JourneyView fly the icon into the folder before accept() ends the
 * dialog, so the caller can act only after the animation. Both animations merely supply numbers
 * between 0 and 1; paintEvent turns them into positions and opacities.
 */
#include "app/install/InstallPromptPanel.h"

#include "app/services/MouseScreen.h"
#include "app/services/Theme.h"
#include "app/widgets/LoginItemPanel.h"
#include "app/widgets/PillButton.h"
#include "platform/bundle/Bundle.h"
#include "platform/session/ReducedMotion.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kivano {

namespace {

constexpr int kNudgeMs = 800;
constexpr int kPulseMs = 1600;
constexpr int kMoveMs = 450;
constexpr int kPopMs = 350;
constexpr int kNudge = 10;
constexpr int kDots = 3;

// PlainText keeps Qt from taking a text for markup. The font must be set before the height is
// computed, or heightForWidth would measure another one.
QLabel* wrappingLabel(const QString& text, qreal size, QFont::Weight weight, QColor color)
{
    auto* label = new QLabel(InstallPromptPanel::unbreakable(text));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(Theme::systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setFixedWidth(InstallPromptPanel::kTextWidth);
    // The panel's column, centring it, would give it the height of its unwrapped text's hint:
    // its height follows the text wrapped at its width.
    label->setFixedHeight(label->heightForWidth(InstallPromptPanel::kTextWidth));
    return label;
}

// The icon for the program: the desktop's theme icon for its identifier, else an accent tile.
void drawAppIcon(QPainter& painter, const QRectF& rect)
{
    // Can find the SVG that installIcon puts in the user's theme under this identifier; when the
    // theme has none, the tile is drawn.
    const QIcon icon = QIcon::fromTheme(Bundle::identifier());
    if (!icon.isNull()) {
        icon.paint(&painter, rect.toRect());
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(brandAccent(false));
    painter.drawRoundedRect(rect.adjusted(6, 6, -6, -6), 16, 16);
    painter.setPen(Qt::white);
    painter.setFont(Theme::systemFont(34, QFont::Bold));
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("K"));
}

} // namespace

JourneyView::JourneyView(const std::optional<std::pair<QString, QString>>& versions, const ReducedMotion& motion,
                         QWidget* parent)
    : QWidget(parent), motion_(motion)
{
    setFixedSize(kSize);
    if (versions) {
        badge_ = versions->first + QStringLiteral(" → ") + versions->second;
        setAccessibleName(tr("이전 버전 %1, 새 버전 %2").arg(versions->first, versions->second));
    }
    idle_.setStartValue(0.0);
    idle_.setEndValue(1.0);
    idle_.setDuration(kPulseMs);
    idle_.setLoopCount(-1);
    connect(&idle_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    move_.setStartValue(0.0);
    move_.setEndValue(1.0);
    move_.setDuration(kMoveMs);
    move_.setEasingCurve(QEasingCurve::InQuad);
    connect(&move_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&motion, &ReducedMotion::changed, this, &JourneyView::motionChanged);
}

void JourneyView::startIdle()
{
    // Set even when reduced motion keeps the animation stopped, so that motionChanged knows to
    // start it once that wish is withdrawn.
    idling_ = true;
    if (!motion_.isOn())
        idle_.start();
}

// The desktop's wish can arrive, or change, while the picture idles.
void JourneyView::motionChanged()
{
    if (!idling_)
        return;
    if (motion_.isOn())
        idle_.stop();
    else
        idle_.start();
    update();
}

bool JourneyView::isAnimating() const
{
    // The pause after the flight is not counted: move_ has stopped by then, though the callback
    // has yet to run.
    return idle_.state() == QAbstractAnimation::Running || move_.state() == QAbstractAnimation::Running;
}

void JourneyView::playMove(std::function<void()> done)
{
    idling_ = false;
    idle_.stop();
    moving_ = true;
    update();
    // With reduced motion the callback runs before this call returns; otherwise it comes after 450
    // ms of flight and a 350 ms pause. Each animated call adds a connection to move_, so a view
    // should play its move once.
    if (motion_.isOn()) {
        done();
        return;
    }
    connect(&move_, &QVariantAnimation::finished, this, [this, done] {
        update();
        QTimer::singleShot(kPopMs, this, done);
    });
    move_.start();
}

void JourneyView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal cx = width() / 2.0;
    const qreal cy = 48;
    // One idle loop of 1600 ms is one full swing: the cosine's argument below comes to 2π × phase,
    // so the nudge is 0 at phase 0, 10 at 0.5 and 0 again at 1, and the loop repeats without a
    // jump.
    const qreal phase = idle_.currentValue().toReal();
    const qreal moved = moving_ ? move_.currentValue().toReal() : 0.0;

    const QRectF folder(cx + 48, cy - 42, kIconSize, kIconSize);
    QIcon(QStringLiteral(":/icons/folder.svg")).paint(&painter, folder.toRect());

    // The icon nudges towards the folder while idle; confirming flies it in, shrinking and fading.
    const qreal nudge = moving_ ? 0.0 : kNudge * (0.5 - 0.5 * std::cos(phase * 2 * M_PI * kPulseMs / kNudgeMs / 2));
    // At moved = 1 the icon's centre lies on the folder's; by then it has 0.3 of its size and is
    // fully transparent.
    const qreal x = cx - 132 + nudge + moved * (folder.center().x() - (cx - 132 + kIconSize / 2.0));
    const qreal scale = 1.0 - 0.7 * moved;
    QRectF app(0, 0, kIconSize * scale, kIconSize * scale);
    app.moveCenter(QPointF(x + kIconSize / 2.0, cy));
    painter.setOpacity(1.0 - moved);
    drawAppIcon(painter, app);
    painter.setOpacity(1.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(brandAccent(false));
    for (int i = 0; i < kDots; ++i) {
        // Each dot lags the one before by 0.2 s, which is 200 / 1600 = 0.125 of the loop; the
        // added 1.0 keeps fmod's argument positive. At phase 0 the dots stand at 0, 0.875 and
        // 0.75. Opacity climbs from 0.25 to 1 over the first 0.3 of the loop and falls back over
        // the rest.
        const qreal local = std::fmod(phase + 1.0 - 0.2 * i * 1000 / kPulseMs, 1.0);
        const qreal opacity = moving_ ? 0.25 : (local < 0.3 ? 0.25 + 0.75 * local / 0.3 : 1.0 - 0.75 * (local - 0.3) / 0.7);
        painter.setOpacity(opacity);
        painter.drawEllipse(QRectF(cx - 21 + 18 * i, cy - 3, 6, 6));
    }
    painter.setOpacity(1.0);
    if (!badge_.isEmpty()) {
        const QRectF badge(cx - 52, cy + 12, 104, 18);
        QColor fill = brandAccent(false);
        fill.setAlphaF(0.14f);
        painter.setBrush(fill);
        painter.drawRoundedRect(badge, 9, 9);
        painter.setPen(brandAccent(false));
        painter.setFont(Theme::systemFont(11, QFont::DemiBold));
        painter.drawText(badge, Qt::AlignCenter, badge_);
    }
}

QString InstallPromptPanel::unbreakable(const QString& text)
{
    // The word joiner U+2060 forbids a line break between a Latin letter or digit and the Hangul
    // after it: in "v2로" it goes between 2 and 로.
    static const QRegularExpression latinThenHangul(QStringLiteral("([A-Za-z0-9])([가-힣])"));
    QString result = text;
    result.replace(latinThenHangul, QStringLiteral("\\1") + QChar(0x2060) + QStringLiteral("\\2"));
    return LoginItemPanel::keepHangulWords(result);
}

InstallPromptPanel::InstallPromptPanel(const InstallMover::Prompt& prompt, const ReducedMotion& motion, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), prompt_(prompt)
{
    setModal(true);
    setWindowTitle(prompt.title);
    journey_ = new JourneyView(prompt.versions, motion);
    title_ = wrappingLabel(prompt.title, 16, QFont::DemiBold, palette().color(QPalette::WindowText));
    message_ = wrappingLabel(prompt.message, 12.5, QFont::Normal, palette().color(QPalette::PlaceholderText));
    cancel_ = new PillButton(prompt.cancel, false);
    confirm_ = new PillButton(prompt.confirm, true);
    connect(cancel_, &PillButton::clicked, this, &QDialog::reject);
    connect(confirm_, &PillButton::clicked, this, &InstallPromptPanel::confirmed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(10);
    layout->addWidget(journey_, 0, Qt::AlignHCenter);
    // The layout's own spacing of 10 applies too, so the gap comes to 18.
    layout->addSpacing(18 - 10);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    layout->addWidget(message_, 0, Qt::AlignHCenter);
    if (prompt.allowsDontAsk) {
        dontAsk_ = new QCheckBox(tr("다시 묻지 않기"));
        dontAsk_->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(dontAsk_, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(20 - 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(cancel_, 1);
    row->addWidget(confirm_, 1);
    layout->addLayout(row);
    setFixedWidth(kWidth);
    // run centres the panel before showing it and needs its size by then.
    adjustSize();
}

InstallPromptPanel::Answer InstallPromptPanel::run(const InstallMover::Prompt& prompt)
{
    InstallPromptPanel panel(prompt, ReducedMotion::shared());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        panel.move(screen->availableGeometry().center() - panel.rect().center());
    moveToMouseScreen(&panel);
    panel.journey_->startIdle();
    panel.show();
    panel.raise();
    panel.activateWindow();
    panel.exec();
    return panel.answer();
}

InstallPromptPanel::Answer InstallPromptPanel::answer() const
{
    // Escape and the cancel button both end in reject(), which gives accepted = false; the
    // checkbox counts either way.
    return {result() == QDialog::Accepted, dontAsk_ && dontAsk_->isChecked()};
}

void InstallPromptPanel::keyPressEvent(QKeyEvent* event)
{
    // Without the isEnabled() test a second Return during the flight would call playMove again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && confirm_->isEnabled()) {
        confirmed();
        return;
    }
    // Once confirmed, Escape is swallowed: QDialog would reject, and the accepted move would be
    // dropped in mid-flight.
    if (event->key() == Qt::Key_Escape && !cancel_->isEnabled())
        return;
    QDialog::keyPressEvent(event);
}

void InstallPromptPanel::confirmed()
{
    cancel_->setEnabled(false);
    confirm_->setEnabled(false);
    if (dontAsk_)
        dontAsk_->setEnabled(false);
    if (prompt_.animatesMove)
        journey_->playMove([this] { accept(); });
    else
        accept();
}

} // namespace kivano
