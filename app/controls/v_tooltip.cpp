/*
 * Shows a short text beside a control after the pointer has rested on it, and takes it away when
 * the pointer leaves, a button is pressed or the control hides. An event filter on the control
 * turns those events into show() and hide(). show() starts a ticker on the animation clock, and
 * once the delay has passed its frame callback puts a Tip into the overlay layer. The layer gets a
 * placement callback that works out the tip's rectangle from the control's. A generation counter,
 * raised by both show() and hide(), ties a wait to the call that began it.
 */
#include "controls/v_tooltip.h"

#include "controls/fixed_colours.h"
#include "core/box_shadow.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/overlay_layer.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr double kTipPaddingX = 10.0;
constexpr double kTipPaddingY = 5.0;
constexpr double kTipRadius = 8.0;
constexpr double kTextSize = 12.0;
constexpr double kTipStartScale = 0.9;

// Both the painting and margin() read this shadow, so the room around the body follows any change
// made here.
BoxShadow tipShadow() {
    return {QColor::fromRgba(fixed::kTooltipShadow), QPointF(0.0, 4.0), 12.0, 0.0};
}

// The text is measured and drawn with this same font; a difference between the two would make it
// overflow or sit loosely in its body.
QFont tipFont() {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(int(kTextSize));
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// The tip: its body at its natural size, with room around it for the shadow, entering with a
// bouncy spring (fading in and growing from 90% about its centre).
class Tip final : public QWidget {
public:
    explicit Tip(const QString& message) : entrance_(0.0, VSpring::bouncy, this) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setMessage(message);
        connect(&entrance_, &SpringValue::valueChanged, this, [this] { update(); });
        entrance_.setTarget(1.0);
    }

    // Rounds the measured text up to whole pixels before adding the padding: a text 61.3 wide
    // gives a body of 62 + 20 = 82.
    void setMessage(const QString& message) {
        message_ = message;
        const QSizeF text = QFontMetricsF(tipFont()).size(0, message_);
        body_ = QSizeF(std::ceil(text.width()) + 2.0 * kTipPaddingX,
                       std::ceil(text.height()) + 2.0 * kTipPaddingY);
        updateGeometry();
        update();
    }

    const QString& message() const { return message_; }
    QSizeF body() const { return body_; }
    static int margin() { return int(std::ceil(shadowReach(tipShadow()))); }

    QSize sizeHint() const override {
        return QSize(int(std::ceil(body_.width())), int(std::ceil(body_.height()))) +
               QSize(2 * margin(), 2 * margin());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        const double value = entrance_.value();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity is held to 0–1, while the scale below follows the spring even past its
        // target: 0 gives 0.9, 0.5 gives 0.95 and 1.1 gives 1.01.
        painter.setOpacity(std::clamp(value, 0.0, 1.0));
        const QRectF body(QPointF(margin(), margin()), body_);
        const double scale = kTipStartScale + (1.0 - kTipStartScale) * value;
        // Moving the origin to the centre and back keeps the centre still while the body scales;
        // without it the tip would grow from the widget's corner.
        painter.translate(body.center());
        painter.scale(scale, scale);
        painter.translate(-body.center());

        paintBoxShadow(painter, body, kTipRadius, tipShadow(), ShadowCorners::Squircle);
        painter.fillPath(
            squircle(body, kTipRadius),
            QColor::fromRgba(tokens.isDark ? fixed::kTooltipFillDark : fixed::kTooltipFillLight));
        painter.setFont(tipFont());
        painter.setPen(QColor::fromRgba(fixed::kTooltipText));
        painter.drawText(body.adjusted(kTipPaddingX, kTipPaddingY, -kTipPaddingX, -kTipPaddingY),
                         Qt::AlignLeft | Qt::AlignVCenter, message_);
    }

private:
    QString message_;
    QSizeF body_;
    SpringValue entrance_;
};

// The body's place next to the control, then the room for the shadow around it.
QRect tipPlace(const kit::OverlayPlacementInput& input, const Tip& tip, VTooltipOptions options) {
    // On a QRectF, right() and bottom() are the true far edges, not one less as on a QRect, so the
    // gaps are exact.
    const QRectF anchor(input.anchor);
    const QSizeF body = tip.body();
    QRectF place(QPointF(), body);
    if (options.right) {
        place.moveTopLeft(QPointF(anchor.right() + VTooltip::kRightGap,
                                  anchor.center().y() - body.height() / 2.0));
    } else if (options.below) {
        place.moveTopLeft(QPointF(anchor.center().x() - body.width() / 2.0,
                                  anchor.bottom() + VTooltip::kVerticalGap));
    } else {
        place.moveTopLeft(QPointF(anchor.center().x() - body.width() / 2.0,
                                  anchor.top() - VTooltip::kVerticalGap - body.height()));
    }
    // Whole inside the window: a long tip by its edge moves in rather than being cut.
    const QRectF bounds(input.bounds);
    if (!bounds.isEmpty()) {
        const double room = VTooltip::kRightGap;
        // With bounds from 0 to 800, a tip 100 wide wanting left 750 moves to 692. The outer max
        // lets the left edge win when the tip is wider than the room.
        place.moveLeft(std::max(bounds.left() + room,
                                std::min(place.left(), bounds.right() - room - place.width())));
    }
    // The widget starts one margin before the body, so that the body and not its shadow keeps the
    // gap to the control.
    const int margin = Tip::margin();
    const QPoint topLeft(int(std::lround(place.left())) - margin,
                         int(std::lround(place.top())) - margin);
    return QRect(topLeft, tip.sizeHint());
}

}  // namespace

VTooltip::VTooltip(const QString& message, QWidget* child, VTooltipOptions options)
    : QObject(child), message_(message), child_(child), options_(options) {
    Q_ASSERT(child);
    child->installEventFilter(this);
}

VTooltip::~VTooltip() {
    hide();
}

QFont VTooltip::textFont() {
    return tipFont();
}

// During a wait only the stored text changes, and insertTip() reads it at the end; a tip already
// shown is measured and painted again.
void VTooltip::setMessage(const QString& message) {
    if (message == message_)
        return;
    message_ = message;
    if (entry_) {
        if (auto* tip = dynamic_cast<Tip*>(entry()->content()))
            tip->setMessage(message_);
    }
}

// The cast holds because insertTip() alone stores a non-null pointer here, and it is the one
// insert() returns.
kit::OverlayEntry* VTooltip::entry() const {
    return static_cast<kit::OverlayEntry*>(entry_.data());
}

// The entry is tested first, since show() can start another wait while a tip is up, and that still
// counts as Shown.
VTooltip::State VTooltip::state() const {
    if (entry_)
        return State::Shown;
    return wait_.active() ? State::Waiting : State::Idle;
}

void VTooltip::show() {
    waitingFor_ = ++generation_;
    auto& driver = kit::AnimationDriver::instance();
    waitStart_ = driver.now();
    // The wait runs on the animation clock, so a test's manual clock decides it too.
    wait_ = driver.addTicker([this](qint64 now) { onFrame(now); });
}

void VTooltip::hide() {
    // Makes a pending wait stale: after show() both counters are 1, and this raises generation_ to
    // 2, so onFrame() would no longer insert a tip.
    ++generation_;
    wait_.stop();
    if (entry_)
        entry()->remove();
    entry_ = nullptr;
}

void VTooltip::onFrame(qint64 nowMs) {
    // A wait begun at 1000 ms ends on the first frame at 1450 or later.
    if (nowMs - waitStart_ < kShowDelayMs)
        return;
    wait_.stop();
    // The entry test prevents a second tip when show() was called with one already up.
    if (waitingFor_ == generation_ && !entry_)
        insertTip();
}

void VTooltip::insertTip() {
    QWidget* child = child_;
    // Taken off screen while the pointer rested on it: nothing to point at.
    if (!child || !child->isVisible())
        return;
    auto* tip = new Tip(message_);
    const VTooltipOptions options = options_;
    kit::OverlayOptions overlay;
    overlay.anchor = child;
    overlay.acceptsInput = false;
    // Reads the body's size at each call, so a later message is placed by its new size; the
    // captured pointer requires the tip to outlive this callback's use.
    overlay.placement = [tip, options](const kit::OverlayPlacementInput& input) {
        return tipPlace(input, *tip, options);
    };
    entry_ =
        kit::OverlayLayer::of(child)->insert(kit::OverlayKind::Popover, tip, std::move(overlay));
}

bool VTooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == child_) {
        switch (event->type()) {
            case QEvent::Enter:
                show();
                break;
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            // Qt sends a double click in place of the second press, so it needs its own case.
            case QEvent::MouseButtonDblClick:
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
        }
    }
    // The base filter returns false, so the control still receives each event.
    return QObject::eventFilter(watched, event);
}

}  // namespace vellutara
