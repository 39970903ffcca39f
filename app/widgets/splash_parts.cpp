/*
 * Draws the start-up screen: an aurora background with a column on top that holds a breathing
 * tile, a title, typed phrases, a progress bar and a status line. Three animations run side by
 * side. The entrance starts from the background's first paint and drives the column's opacity and
 * position; the breath swings back and forth and repaints the tile area; the bar eases from the
 * fraction on screen to its new target. The phrases advance on their own, typing and pause in
 * turn, while progress and status come in through setShown.
 */
#include "widgets/splash_parts.h"

#include "controls/accessible_role.h"
#include "controls/brand_icon_tile.h"
#include "controls/typing_text.h"
#include "core/aurora.h"
#include "core/box_shadow.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/easing.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellutara::splash {
namespace {

constexpr double kSplashStatusPixels = 12.5;
constexpr double kSplashTitlePixels = 28.0;
constexpr double kTitleLetterSpacing = -0.6;
constexpr double kPhrasePixels = 14.5;
constexpr double kShadowOpacity = 0.18;
constexpr double kShadowOpacityBreath = 0.14;
constexpr double kShadowBlur = 40.0;
constexpr double kShadowBlurBreath = 24.0;
constexpr double kShadowSpread = -6.0;
// The shadow breathes in this many steps, so its few blurred masks are made once and reused.
constexpr double kShadowSteps = 24.0;

// Qt takes whole numbers for pixel sizes, so a size such as 12.5 goes in as points: at 96 dpi,
// 12.5 * 72 / 96 = 9.375. The lower bound of 1 keeps a reported dpi of 0 from dividing by zero.
QFont pixelFont(const QWidget* widget, double pixels, QFont::Weight weight) {
    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(pixels * 72.0 / std::max(1, widget->logicalDpiY()));
    font.setWeight(weight);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The widest the tile's shadow reaches past its box.
int shadowMargin() {
    // Measured at the far end of the breath, with a blur of 40 + 24 = 64, so the margin also
    // covers the smaller glows before it.
    return int(std::ceil(
        shadowReach({QColor(), QPointF(), kShadowBlur + kShadowBlurBreath, kShadowSpread})));
}

// One line of text cut with an ellipsis where it does not fit.
class StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget* parent) : QWidget(parent) {
        setAccessibleRole(this, QAccessible::StaticText);
        // The ignored width keeps a long status from widening the column; the line takes the width
        // it is given and cuts its text to that.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QString text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_)
            return;
        text_ = text;
        setAccessibleName(text);
        update();
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

    QSize sizeHint() const override { return QSize(0, fontMetrics().height()); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        painter.setFont(font());
        // Cut at paint time from the full text, so a wider line shows more of it again and text()
        // still returns the whole status.
        const QString shown = kit::elidedLine(fontMetrics(), text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString text_;
    QColor color_;
};

// The column of the splash. Besides its children it paints the brand tile, breathing in its
// rounded box with a glow of the primary colour; its margins leave room for that glow.
class SplashColumn : public QWidget {
public:
    SplashColumn(kit::AnimationController* breath, QWidget* parent)
        : QWidget(parent), breath_(breath), margin_(shadowMargin()) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    int margin() const { return margin_; }
    // The tile is no child widget, so the layout knows it just as a gap; this box must stay in
    // step with the top margin and the kTileSize gap set in the Splash constructor.
    QRectF tileBox() const {
        return QRectF((width() - Splash::kTileSize) / 2.0, margin_, Splash::kTileSize,
                      Splash::kTileSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        const double t = kit::easeInOut(breath_->value());
        // The glow moves in steps of 1/24: at t = 0.51 the product 12.24 rounds to 12, giving 0.5.
        // Counting both ends there are 25 values, the size given to glows_.
        const double step = std::round(t * kShadowSteps) / kShadowSteps;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = tileBox();
        QColor glow = tokens.primary;
        // The opacity runs from 0.18 at rest to 0.32 at the full breath.
        glow.setAlphaF(float(kShadowOpacity + kShadowOpacityBreath * step));
        paintBoxShadow(painter, box, Splash::kTileBoxRadius,
                       {glow, QPointF(), kShadowBlur + kShadowBlurBreath * step, kShadowSpread},
                       ShadowCorners::Round, glows_);
        // The tile follows t itself rather than the rounded step, so it grows smoothly from 104 to
        // 107.64 pixels around the fixed centre of its box.
        const double scale = 1.0 + Splash::kBreathScale * t;
        const double side = Splash::kTileSize * scale;
        const QRectF tile(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.drawPixmap(tile, tilePixmap(), QRectF());
    }

private:
    // Drawn once at the largest size it breathes to, so it only ever shrinks when painted.
    const QPixmap& tilePixmap() {
        const double ratio = devicePixelRatioF();
        // Made anew when the device pixel ratio differs, as after a move to another screen;
        // otherwise the tile would be scaled from the wrong resolution.
        if (tile_.isNull() || tile_.devicePixelRatioF() != ratio) {
            // 104 * 1.035 = 107.64, rounded up to 108.
            BrandIconTile source(std::ceil(Splash::kTileSize * (1.0 + Splash::kBreathScale)));
            source.resize(source.sizeHint());
            tile_ = QPixmap(source.size() * ratio);
            tile_.setDevicePixelRatio(ratio);
            tile_.fill(Qt::transparent);
            // With DrawChildren alone the window background is left out, so the transparency
            // filled in above is kept around the tile.
            source.render(&tile_, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        return tile_;
    }

    kit::AnimationController* breath_;
    int margin_;
    QPixmap tile_;
    // One wide glow per step of the breath (some 300 KB each), gone with the splash.
    ShadowCache glows_{std::size_t(kShadowSteps) + 1};
};

}  // namespace

// ---- Barra -------------------------------------------------------------------------------

Barra::Barra(QWidget* parent)
    : QWidget(parent), move_(new kit::AnimationController(kMoveMs, this)) {
    setAccessibleRole(this, QAccessible::ProgressBar);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(move_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    // setProgress(0) returns early on a new bar, so the name for 0 is set here.
    setAccessibleName(QStringLiteral("0%"));
}

// The eased position between the two ends: going from 0.2 to 0.6 with the run half over, the curve
// gives 1 - 0.5 * 0.5 * 0.5 = 0.875 and the bar stands at 0.2 + 0.4 * 0.875 = 0.55.
double Barra::shown() const {
    return from_ + (target_ - from_) * kit::easeOutCubic(move_->value());
}

void Barra::setProgress(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    // Compares with the target, not the fraction on screen, so repeating the same progress does
    // not restart a run under way.
    if (progress == target_)
        return;
    // Must be read before target_ and the controller change: the new run then starts where the bar
    // stands, so a target that changes mid-run causes no jump.
    from_ = shown();
    target_ = progress;
    move_->forward(0.0);
    setAccessibleName(QStringLiteral("%1%").arg(std::lround(progress * 100)));
    update();
}

void Barra::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline, which straddles its path, inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = squircle(track, kRadius);
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, fixed::splashTrack(tokens.isDark));
    QColor side = tokens.controlBorder();
    side.setAlphaF(side.alphaF() * 0.6f);
    painter.strokePath(shape, QPen(side, 1.0));

    const double width = shown() * track.width();
    if (width <= 0.0)
        return;
    painter.setClipPath(shape);
    const QRectF bar(track.left(), track.top(), width, track.height());
    // The gradient spans the filled part, not the track: a short bar shows the same run of colours
    // as a full one.
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    const QList<qreal> stops = tokens.buttonStops();
    for (qsizetype i = 0; i < tokens.buttonGradient.size() && i < stops.size(); ++i)
        gradient.setColorAt(stops[i], tokens.buttonGradient[i]);
    painter.setBrush(gradient);
    painter.drawRoundedRect(bar, kRadius, kRadius);
}

// ---- Splash ------------------------------------------------------------------------------

const QStringList& Splash::phrases() {
    static const QStringList list{
        QStringLiteral("Preparo il motore delle fatture…"),
        QStringLiteral("Allineo registro lavori e calendario…"),
        QStringLiteral("Affilo le matite dei preventivi…"),
        QStringLiteral("Metto in ordine la posta in arrivo…"),
        QStringLiteral("Scaldo i motori della chat…"),
        QStringLiteral("Lucido le animazioni, una per una…"),
        QStringLiteral("Ottimizzo tutto per la massima fluidità…"),
    };
    return list;
}

Splash::Splash(QWidget* parent)
    : QWidget(parent),
      aurora_(new AuroraBackground(nullptr, this)),
      entrance_(new kit::AnimationController(kEntranceMs, this)),
      breath_(new kit::AnimationController(kBreathMs, this)) {
    // Found by name by the start-up benchmark.
    setObjectName(QStringLiteral("splash"));
    auto* column = new SplashColumn(breath_, this);
    column_ = column;
    title_ = new QLabel(QStringLiteral("Vellutara"), column_);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignHCenter);
    QFont titleFont = pixelFont(title_, kSplashTitlePixels, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, kTitleLetterSpacing);
    title_->setFont(titleFont);

    phrase_ = new TypingText({}, column_);
    // A fixed height holds the rows below in place while phrases of different lengths are typed.
    phrase_->setFixedHeight(kPhraseLineHeight);
    phrase_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar_ = new Barra(column_);
    auto* status = new StatusLine(column_);
    status->setFont(pixelFont(status, kSplashStatusPixels, QFont::Normal));
    status_ = status;
    percent_ = new QLabel(column_);
    percent_->setTextFormat(Qt::PlainText);
    percent_->setFont(pixelFont(percent_, kSplashStatusPixels, QFont::DemiBold));

    // The tile is painted by the column itself, in the room left for it at the top.
    kit::Column{kit::padding(column->margin()),
                kit::Gap(int(kTileSize)),
                kit::Gap(22),
                title_,
                kit::Gap(10),
                phrase_,
                kit::Gap(28),
                bar_,
                kit::Gap(10),
                kit::Row{kit::spacing(8), kit::Flex(1, status_), percent_}}
        .applyTo(column_);

    column_->raise();
    applyTokens();
    VThemeScope::watch(this, [this] {
        applyTokens();
        update();
    });

    // The column fades in while rising into place.
    fadeIn_ = new QGraphicsOpacityEffect(column_);
    fadeIn_->setOpacity(0.0);
    column_->setGraphicsEffect(fadeIn_);
    connect(entrance_, &kit::AnimationController::valueChanged, this, [this](double value) {
        if (fadeIn_)
            fadeIn_->setOpacity(kit::easeOutCubic(value));
        placeColumn();
    });
    connect(entrance_, &kit::AnimationController::completed, this, [this] {
        // Off once in place: the effect would render the column off screen on every paint.
        column_->setGraphicsEffect(nullptr);
        // setGraphicsEffect(nullptr) has deleted the effect, so the pointer is cleared for the
        // check in the handler above.
        fadeIn_ = nullptr;
    });
    // The column enters from the splash's first frame, not from when the splash is made: by
    // that frame it would be part-way in, unseen, and the frame that already fills the whole
    // window with the background would also draw the column off screen through its effect.
    aurora_->installEventFilter(this);

    // Limits the repaint to the tile and the reach of its glow instead of the whole column.
    connect(breath_, &kit::AnimationController::valueChanged, column_, [column] {
        column->update(
            column->tileBox()
                .adjusted(-column->margin(), -column->margin(), column->margin(), column->margin())
                .toAlignedRect());
    });
    // With reduced motion every run ends at once: the tile stays still instead of turning
    // back and forth without end inside one call.
    connect(breath_, &kit::AnimationController::completed, breath_, [this] {
        if (!kit::AnimationDriver::instance().reduceMotion())
            breath_->reverse();
    });
    // Together with the handler above this makes the breath swing without end: completed turns it
    // back, dismissed sends it forward.
    connect(breath_, &kit::AnimationController::dismissed, breath_, [this] {
        if (!kit::AnimationDriver::instance().reduceMotion())
            breath_->forward();
    });
    breath_->forward(0.0);

    startPhrase();
}

Splash::~Splash() = default;

void Splash::applyTokens() {
    const VTokens& tokens = VThemeScope::of(this);
    setTextColor(title_, tokens.foreground);
    setTextColor(percent_, tokens.foreground);
    static_cast<StatusLine*>(status_)->setColor(tokens.mutedForeground);
    phrase_->setColor(tokens.mutedForeground);
}

// One link of a chain: the phrase types itself, onDone calls _avanti, and that waits before coming
// back here with the next index. The cursor stays after the last phrase alone.
void Splash::startPhrase() {
    const bool last = index_ == phrases().size() - 1;
    phrase_->restart(
        {.text = phrases()[index_],
         .style = {.pixelSize = kPhrasePixels, .color = VThemeScope::of(this).mutedForeground},
         .startDelayMs = 0,
         .charDelayMs = kCharDelayMs,
         .onDone = [this] { _avanti(); },
         .alignment = Qt::AlignHCenter,
         .showCursor = true,
         .keepCursor = last});
}

void Splash::_avanti() {
    next_.start(kNextPhraseMs, [this] {
        // After the last phrase the timer still fires once, and the chain ends here, leaving that
        // phrase on screen.
        if (index_ >= phrases().size() - 1)
            return;
        ++index_;
        startPhrase();
    });
}

// The percent is written at once, while the bar needs 520 ms to reach its new progress.
void Splash::setShown(double progress, const QString& status, int percent) {
    bar_->setProgress(progress);
    static_cast<StatusLine*>(status_)->setText(status);
    percent_->setText(QStringLiteral("%1%").arg(percent));
}

QString Splash::statusText() const {
    return static_cast<StatusLine*>(status_)->text();
}

QString Splash::percentText() const {
    return percent_->text();
}

QRect Splash::columnGeometry() const {
    return column_->geometry();
}

double Splash::breath() const {
    return kit::easeInOut(breath_->value());
}

void Splash::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    aurora_->setGeometry(rect());
    placeColumn();
}

bool Splash::eventFilter(QObject* watched, QEvent* event) {
    // The background covers the splash and paints opaque, so the splash itself gets no paint.
    if (watched == aurora_ && event->type() == QEvent::Paint) {
        // Removed before the entrance starts, so later paints do not begin it again. The event is
        // passed on, and the background still paints.
        aurora_->removeEventFilter(this);
        entrance_->forward(0.0);
    }
    return QWidget::eventFilter(watched, event);
}

// Centres the visible content, not the widget: the glow margin m is added outside it on both
// sides. In a window 1000 wide the content gets min(420, 928) = 420 and starts at 290, so the
// widget starts at 290 - m.
void Splash::placeColumn() {
    const int m = static_cast<SplashColumn*>(column_)->margin();
    const int contentWidth = std::max(0, std::min(kMaxColumnWidth, width() - 2 * kSideSpace));
    const int outerHeight = column_->layout()->sizeHint().height();
    const double rise = (1.0 - kit::easeOutCubic(entrance_->value())) * kEntranceRise;
    const int x = (width() - contentWidth) / 2 - m;
    // With 300 of content in a height of 700, the content's top goes from 214 at the start of the
    // entrance to 200 at its end; m is then taken off.
    const int y = int(std::lround((height() - (outerHeight - 2 * m)) / 2.0 + rise)) - m;
    column_->setGeometry(x, y, contentWidth + 2 * m, outerHeight);
}

}  // namespace vellutara::splash
