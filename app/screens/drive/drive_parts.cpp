/*
 * Draws three small drive widgets whose content is fixed when they are built and whose colours are
 * read from the theme at each paint. The crumb and the quota bar each keep one animated value, and
 * each change of it asks for a repaint, so painting only reads the current value. Both measure
 * their text with the same font they paint it with and use a fixed size policy, so the layout
 * follows sizeHint(). The connectors line is a row of two muted texts around a tappable word that
 * paints itself.
 */
#include "screens/drive/drive_parts.h"

#include "controls/accessible_role.h"
#include "controls/tone_text.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "screens/drive/drive_colours.h"
#include "screens/drive/drive_format.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vellutara {
namespace {

using namespace kit::tree;

QFont crumbFont(bool strong) {
    return interFont(DriveCrumbPill::kTextSize, strong ? QFont::DemiBold : QFont::Normal);
}

}  // namespace

// Being current implies being strong, so isStrong() is true for the current folder even when
// `strong` was passed as false.
DriveCrumbPill::DriveCrumbPill(const QString& label, bool strong, bool current,
                               std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent),
      label_(label),
      strong_(strong || current),
      current_(current),
      fill_(new kit::AnimationController(kHoverMs, this)) {
    setAccessibleName(label);
    if (current)
        setAccessibleDescription(QStringLiteral("cartella corrente"));
    setBuilder([this](QPainter& painter, Hoverable&, bool, bool) { paintCrumb(painter); });
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(fill_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        // The current pill keeps the fill of 1 set at the end of the constructor. Without this
        // return, the pointer leaving it would fade that fill away.
        if (current_)
            return;
        if (hovered)
            fill_->forward();
        else
            fill_->reverse();
    });
    fill_->setValue(current ? 1.0 : 0.0);
}

double DriveCrumbPill::fillValue() const {
    return fill_->value();
}

QSize DriveCrumbPill::sizeHint() const {
    const QFontMetricsF metrics(crumbFont(strong_));
    // Rounded up so that a fraction of a pixel does not cut the label: an advance of 40.3 gives
    // 41, plus 8 on each side, 57 in all.
    return {int(std::ceil(metrics.horizontalAdvance(label_))) + 2 * kPaddingX, kHeight};
}

void DriveCrumbPill::paintCrumb(QPainter& painter) {
    const VTokens& tokens = VThemeX::v(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const double fill = fill_->value(); fill > 0.0) {
        QColor colour = drive_colour::crumbFill(tokens);
        // Scales the colour's own alpha instead of replacing it, so a fill that is translucent in
        // the theme never gets stronger than that: 0.2 at half fade is drawn at 0.1.
        colour.setAlphaF(float(colour.alphaF() * fill));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // At the hinted height of 26 the inset box is 25 high, and the radius of 12.5 makes its
        // ends half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    painter.setFont(crumbFont(strong_));
    painter.setPen(strong_ ? drive_colour::text(tokens) : drive_colour::muted(tokens));
    painter.drawText(rect().adjusted(kPaddingX, 0, -kPaddingX, 0), Qt::AlignCenter, label_);
}

DriveQuotaBar::DriveQuotaBar(double used, double total, QWidget* parent)
    : QWidget(parent),
      used_(used),
      total_(total),
      grow_(new SpringValue(0.0, VSpring::smooth, this)) {
    // Composed once, as the amounts have no setter: new figures need a new bar. A total of zero or
    // less counts as unknown and drops the "di" part.
    text_ = total_ > 0 ? gbText(used_) + QStringLiteral(" di ") + gbText(total_)
                       : gbText(used_) + QStringLiteral(" usati");
    setAccessibleName(QStringLiteral("Spazio usato: ") + text_);
    setAccessibleRole(this, QAccessible::ProgressBar);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(grow_, &SpringValue::valueChanged, this, [this] { update(); });
    // The spring starts at 0, so the bar grows from empty to its share once built. Without a known
    // total the target is 0 as well.
    grow_->setTarget(fraction());
}

double DriveQuotaBar::fraction() const {
    if (total_ <= 0)
        return 0.0;
    // Use above the total is held at a full bar: 18 of 15 would be 1.2 and becomes 1.
    return std::clamp(used_ / total_, 0.0, 1.0);
}

double DriveQuotaBar::shownFraction() const {
    return grow_->value();
}

QColor DriveQuotaBar::fillColour(const VTokens& tokens) const {
    // isFull() looks at the final share, not at the one being drawn, so a bar for 13.5 of 15 (0.9)
    // has the danger colour from the start of its growth.
    return isFull() ? drive_colour::danger(tokens) : drive_colour::primary(tokens);
}

QSize DriveQuotaBar::sizeHint() const {
    const QFontMetricsF metrics(interFont(kTextSize));
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(text_)));
    // Must match the text offset in paintEvent: 96 + 8 = 104 pixels before the text, or none when
    // there is no bar.
    const int bar = hasBar() ? kBarWidth + kGap : 0;
    return {bar + textWidth, int(std::ceil(metrics.height())) + 4};
}

void DriveQuotaBar::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int textLeft = 0;
    if (hasBar()) {
        const QRectF track(0, (height() - kBarHeight) / 2.0, kBarWidth, kBarHeight);
        const double radius = kBarHeight / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(drive_colour::track(tokens));
        painter.drawRoundedRect(track, radius, radius);
        // The spring's value is clamped again here, so the fill cannot be wider than the track
        // whatever the spring reports on its way.
        const double shown = std::clamp(shownFraction(), 0.0, 1.0);
        if (shown > 0.0) {
            // A small share makes the fill narrower than its corners: 0.02 of 96 is 1.92 pixels
            // against a radius of 3. Clipping to the track keeps it inside the rounded left end.
            QPainterPath clip;
            clip.addRoundedRect(track, radius, radius);
            painter.setClipPath(clip);
            painter.setBrush(fillColour(tokens));
            painter.drawRoundedRect(
                QRectF(track.topLeft(), QSizeF(track.width() * shown, track.height())), radius,
                radius);
            // The clip has to go before the text is drawn, since the text lies to the right of the
            // track and would be cut away.
            painter.setClipping(false);
        }
        textLeft = kBarWidth + kGap;
    }
    painter.setFont(interFont(kTextSize));
    painter.setPen(drive_colour::muted(tokens));
    painter.drawText(rect().adjusted(textLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

namespace {

// The underlined word in the primary colour.
void paintLink(QPainter& painter, QWidget& widget, const QString& text) {
    QFont font = interFont(DriveConnettoriLine::kTextSize);
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(drive_colour::primary(VThemeX::v(&widget)));
    painter.drawText(widget.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

DriveConnettoriLine::DriveConnettoriLine(std::function<void()> onLink, QWidget* parent)
    : QWidget(parent) {
    const QString word = QStringLiteral("Connettori");
    // The word is captured by value because the builder paints long after this constructor has
    // returned.
    link_ = new Hoverable({.builder = [word](QPainter& painter, Hoverable& surface, bool,
                                             bool) { paintLink(painter, surface, word); },
                           .onTap = std::move(onLink)});
    link_->setAccessibleName(word);
    setAccessibleRole(link_, QAccessible::Link);
    QFont font = interFont(kTextSize);
    font.setUnderline(true);
    const QFontMetricsF metrics(font);
    // Measured with the underlined font that paintLink uses; a change of font there must be made
    // here too.
    link_->setFixedSize(int(std::ceil(metrics.horizontalAdvance(word))) + 1,
                        int(std::ceil(metrics.height())));
    const auto muted = [](const char* text) {
        return new ToneText(QString::fromUtf8(text), {.pixelSize = kTextSize,
                                                      .maxLines = 1,
                                                      .colour = drive_colour::muted,
                                                      .wrap = QTextOption::NoWrap});
    };
    // The three pieces read as one sentence: the space ending the first text is the gap before the
    // link, and the spacer takes the spare width so they stay together at the left.
    Row{Align(Qt::AlignVCenter, muted("Gestisci gli account collegati da ")),
        Align(Qt::AlignVCenter, link_), Align(Qt::AlignVCenter, muted(".")), Spacer()}
        .applyTo(this);
}

}  // namespace vellutara
