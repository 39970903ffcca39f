/*
 * Draws a pulsing placeholder for a list from plain geometry, with no child widgets. A single
 * animation controller drives it: each value change asks for a repaint, and the end of a run in
 * either direction starts the opposite one through turn(). Showing the widget sets the cycle going
 * and hiding it stops the controller. paintEvent() turns the controller's value into one alpha
 * that the header bars and cards share, so they brighten together.
 */
#include "controls/skeleton_list.h"

#include "controls/fixed_colours.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"

#include <QPainter>

#include <algorithm>

namespace vellutara {
namespace {

constexpr int kFirstHeaderWidth = 190;
constexpr int kSecondHeaderWidth = 120;
constexpr int kHeaderSpacing = 12;
constexpr double kCardRadius = 16.0;
constexpr int kCardPadding = 14;
constexpr int kAvatar = 34;
constexpr int kAvatarGap = 14;
constexpr int kTitleHeight = 12;
constexpr int kLinesGap = 8;
constexpr int kSubtitleHeight = 10;
constexpr int kTagWidth = 70;
constexpr int kTagHeight = 22;

// The corner radius follows the height, so a 34 px bar gets 13.6: under half the height, hence
// rounded corners rather than a full pill.
void bar(QPainter& painter, const QRectF& rect, const QColor& color) {
    const double radius = rect.height() / 2.5;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

}  // namespace

SkeletonList::SkeletonList(int rows, QWidget* parent)
    : QWidget(parent), rows_(std::max(0, rows)), c_(new kit::AnimationController(kPulseMs, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // StatusView grabs the outgoing state into a pixmap for its fade; without this attribute the
    // grab would fill in a background behind the bars.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(c_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(c_, &kit::AnimationController::completed, this, [this] { turn(false); });
    connect(c_, &kit::AnimationController::dismissed, this, [this] { turn(true); });
}

// Disposing the controller (a child) stops its ticker with it.
SkeletonList::~SkeletonList() = default;

double SkeletonList::pulse() const {
    return 0.06 + 0.07 * kit::easeInOut(c_->value());
}

double SkeletonList::cardOpacity(int row) {
    // Row 6 gets 0.28; row 7 would get 0.16 and is held at 0.2.
    return std::max(0.2, 1.0 - 0.12 * row);
}

QRect SkeletonList::cardRect(int row) const {
    // Row 2 starts at 34 + 18 + 2 * 72 = 196.
    const int top = kHeaderHeight + kHeaderGap + row * (kCardHeight + kCardGap);
    return QRect(0, top, width(), kCardHeight);
}

QSize SkeletonList::sizeHint() const {
    // Gaps lie only between cards: 7 rows need 7 * 62 + 6 * 10 = 494. The max keeps zero rows from
    // subtracting a gap.
    const int cards = rows_ * kCardHeight + std::max(0, rows_ - 1) * kCardGap;
    return QSize(kFirstHeaderWidth + kHeaderSpacing + kSecondHeaderWidth,
                 kHeaderHeight + kHeaderGap + cards);
}

// There and back forever while shown; reduced motion holds it still (a zero-length run would
// turn round without end).
void SkeletonList::turn(bool forward) {
    if (!isVisible() || kit::AnimationDriver::instance().reduceMotion())
        return;
    if (forward) {
        c_->forward();
    } else {
        c_->reverse();
    }
}

void SkeletonList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (c_->isAnimating())
        return;
    // At the top of the pulse only the way back is left; from any other value the pulse resumes
    // upwards, whichever way it was going when hidden.
    if (c_->value() >= 1.0) {
        turn(false);
    } else {
        turn(true);
    }
}

void SkeletonList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    c_->stop();
}

void SkeletonList::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const QColor base =
        QColor::fromRgba(tokens.isDark ? fixed::kSkeletonDark : fixed::kSkeletonLight);
    const double p = pulse();
    const QColor barColor = withOpacity(base, p);
    const double width = this->width();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    bar(painter, QRectF(0, 0, kFirstHeaderWidth, kHeaderHeight), barColor);
    bar(painter, QRectF(kFirstHeaderWidth + kHeaderSpacing, 0, kSecondHeaderWidth, kHeaderHeight),
        barColor);

    // Half the bars' alpha, so that the bars stand out on their card.
    const QColor cardColor = withOpacity(base, p * 0.5);
    const double subtitleWidth = std::clamp(0.16 * width, 60.0, 300.0);
    for (int row = 0; row < rows_; ++row) {
        const QRectF card = cardRect(row);
        // Cards run downwards, so the first one starting below the view ends the loop.
        if (card.top() > height())
            break;
        // Multiplies the colours' own alpha for the whole card; the header bars, painted before
        // the loop, stay unfaded.
        painter.setOpacity(cardOpacity(row));
        painter.fillPath(squircle(card, kCardRadius), cardColor);

        const double middle = card.center().y();
        double x = card.left() + kCardPadding;
        bar(painter, QRectF(x, middle - kAvatar / 2.0, kAvatar, kAvatar), barColor);
        x += kAvatar + kAvatarGap;
        // Widths cycle every three rows, like titles of differing length: 280, 380 and 480 in a
        // 1000 px view.
        const double titleWidth = std::clamp((0.28 + 0.1 * (row % 3)) * width, 80.0, 520.0);
        // Title, gap and subtitle are centred as one 30 px block, starting 15 px above the card's
        // middle.
        const double linesTop = middle - (kTitleHeight + kLinesGap + kSubtitleHeight) / 2.0;
        bar(painter, QRectF(x, linesTop, titleWidth, kTitleHeight), barColor);
        bar(painter, QRectF(x, linesTop + kTitleHeight + kLinesGap, subtitleWidth, kSubtitleHeight),
            barColor);
        bar(painter,
            QRectF(card.right() + 1 - kCardPadding - kTagWidth, middle - kTagHeight / 2.0,
                   kTagWidth, kTagHeight),
            barColor);
    }
}

}  // namespace vellutara
