/*
 * Builds and paints the window's title bar: a slot of close, minimise and maximise discs, a drag
 * area with logo and name, and a cap that switches the window between phone and desktop size.
 * Clicks, drags and double clicks reach the window through the WindowControl platform channel. In
 * return, its maximized and unmaximized signals set the maximise button's glyph and accessible
 * name. The three buttons share the slot's hover spring for showing their glyphs, while each has
 * its own spring for lighting its disc.
 */
#include "widgets/window_title_strip.h"

#include "controls/accessible_role.h"
#include "controls/brand_icon_tile.h"
#include "controls/fixed_colours.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/platform_channels.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vellutara {
namespace {

using namespace kit::tree;

using platform::WindowControl;

constexpr int kLogoGap = 4;
constexpr int kLogoSize = 16;
constexpr int kNameGap = 8;
constexpr int kNamePixels = 12;
constexpr double kNameAlpha = 0.75;
constexpr int kButtonSlotMargin = 6;
// A window manager that never reports the restore must not leave the phone size hanging.
constexpr std::chrono::milliseconds kRestoreWait{1000};

// The window buttons' discs at rest, and the minimise and maximise discs under the pointer.
constexpr double kDiscRestAlpha = 0.16;
constexpr double kDiscLitAlpha = 0.3;
constexpr double kDiscPressedDarken = 0.18;
constexpr double kGlyphAlpha = 0.75;
constexpr double kGlyphPen = 1.25;

// The channel is looked up on each use instead of being kept, so the widgets here hold no
// reference to the window between clicks.
WindowControl& _window() {
    return platform::platformChannel<WindowControl>();
}

// Asks the window itself for its state, not the button's flag, so the maximise button and the
// double click on the drag area act alike even if the flag has not yet been updated.
void _toggleMax() {
    WindowControl& window = _window();
    if (window.isMaximized())
        window.unmaximize();
    else
        window.maximize();
}

// The size is set only once the window is no longer maximised: a restore that lands later
// would put back the size the window had before it was maximised.
QCoro::Task<> _togglePhone() {
    WindowControl& window = _window();
    // The current width alone decides the direction: below kPhoneSwitchWidth the window counts as
    // phone-sized and goes to the desktop size. This also covers a window the user narrowed by
    // hand.
    if (window.size().width() < WindowTitleStrip::kPhoneSwitchWidth) {
        window.setSize(WindowTitleStrip::kDesktopSize);
        co_return;
    }
    if (window.isMaximized()) {
        // The coroutine can be suspended for up to a second, and the window control may be
        // destroyed in that time. `window` is a plain reference and cannot tell, so this pointer
        // is checked before it is used again.
        const QPointer<WindowControl> alive(&window);
        window.unmaximize();
        // A restore that took effect at once has already sent its signal, and waiting for another
        // would only run out the timeout. The wait is therefore entered only while the window
        // still reports itself maximised.
        if (window.isMaximized()) {
            auto restored = qCoro(&window, &WindowControl::unmaximized, kRestoreWait);
            // The result is not looked at: the signal and the timeout both lead on to the resize,
            // so without a signal the phone size comes after 1000 ms.
            co_await std::move(restored);
            if (!alive)
                co_return;
        }
    }
    window.setSize(WindowTitleStrip::kPhoneSize);
}

const QImage& _logo() {
    return bundledLogo();
}

QColor _withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// The slot of the window buttons: it shows every glyph while the pointer is anywhere over it,
// as a system title bar does.
class ButtonSlot : public QWidget {
public:
    explicit ButtonSlot(QWidget* parent) : QWidget(parent), hover_(new HoverSpring) {
        hover_->setParent(this);
        setFixedSize(WindowTitleStrip::kButtonSlotWidth, WindowTitleStrip::kHeight);
        // The buttons read this spring when they paint but connect only to their own, so the slot
        // must repaint them. They have to stay direct children of the slot: a button nested deeper
        // would miss these updates and its glyph would not fade in step.
        QObject::connect(hover_, &SpringValue::valueChanged, this, [this] {
            for (QWidget* button : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                button->update();
        });
    }

    const HoverSpring* hover() const { return hover_; }

protected:
    bool event(QEvent* event) override {
        // Qt sends a parent no Leave when the pointer passes onto one of its children, so the
        // hover holds while moving between the buttons and the gaps around them. Hide ends it too,
        // so the glyphs are not left lit for the next time the slot is shown.
        switch (event->type()) {
            case QEvent::Enter:
                hover_->setHovered(true);
                break;
            case QEvent::Leave:
            case QEvent::Hide:
                hover_->setHovered(false);
                break;
            default:
                break;
        }
        return QWidget::event(event);
    }

private:
    HoverSpring* hover_;
};

// The logo and the name. A press that moves becomes the system's move of the window; a
// double click maximises or restores it.
class TitleDragArea : public QWidget {
public:
    explicit TitleDragArea(QWidget* parent) : QWidget(parent) {
        setAccessibleRole(this, QAccessible::TitleBar);
        setAccessibleName(QStringLiteral("Vellutara"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(WindowTitleStrip::kHeight);
        font_.setFamily(QStringLiteral("Inter"));
        font_.setPixelSize(kNamePixels);
        font_.setWeight(QFont::Medium);
        font_.setUnderline(false);
    }

    // Room for the gap and the logo only, 4 + 16 = 20 pixels; the name may be elided away
    // entirely. The strip's own minimum width is built on this value.
    QSize minimumSizeHint() const override {
        return QSize(kLogoGap + kLogoSize, WindowTitleStrip::kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);

        const QRectF logo(kLogoGap, (height() - kLogoSize) / 2.0, kLogoSize, kLogoSize);
        paintLogo(painter, logo);

        const double textLeft = logo.right() + kNameGap;
        // The text starts at 4 + 16 + 8 = 28, which is past the right edge when the area is at its
        // 20-pixel minimum. The width is then held at 0 instead of going negative.
        const QRectF textBox(textLeft, 0, std::max(0.0, width() - textLeft), height());
        painter.setFont(font_);
        painter.setPen(_withAlpha(tokens.foreground, kNameAlpha));
        const QString name = kit::elidedLine(QFontMetrics(font_), QStringLiteral("Vellutara"),
                                             Qt::ElideRight, int(textBox.width()));
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // The press is only remembered here. The window move waits for the pointer to travel, so a
        // plain click or the first half of a double click does not start one.
        pressedAt_ = event->position().toPoint();
        armed_ = true;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (!armed_ || !event->buttons().testFlag(Qt::LeftButton))
            return;
        // The distance is the sum of both axes, measured from the press and not from the last
        // move: 3 across and 2 down count as 5. Slow movement therefore adds up to a drag as well.
        if ((event->position().toPoint() - pressedAt_).manhattanLength() <
            WindowTitleStrip::kDragSlop)
            return;
        // The system takes the pointer from here on; this press is over for the strip.
        armed_ = false;
        _window().startDragging();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        armed_ = false;
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Qt delivers the second press of a double click here and not to mousePressEvent. With the
        // flag clear, moving on with the button still held does not begin a drag of the window
        // that was just maximised or restored.
        armed_ = false;
        event->accept();
        _toggleMax();
    }

private:
    void paintLogo(QPainter& painter, const QRectF& box) {
        const QImage& logo = _logo();
        if (logo.isNull())
            return;
        // The pixmap is made in device pixels, so the 16-pixel box needs 24 at a ratio of 1.5, and
        // fractions round up: 17.6 becomes 18 at 1.1. It is kept between paints and rebuilt when
        // the needed size changes, as on a move to a screen with another ratio.
        const double ratio = devicePixelRatioF();
        const QSize target(int(std::ceil(box.width() * ratio)),
                           int(std::ceil(box.height() * ratio)));
        if (scaledLogo_.isNull() || scaledLogo_.size() != target)
            scaledLogo_ = logoCovering(logo, target.width(), ratio);
        // The circular clip must not outlive the logo: paintEvent draws the name with the same
        // painter afterwards, and it would be cut away.
        painter.save();
        QPainterPath circle;
        circle.addEllipse(box);
        painter.setClipPath(circle);
        const QSizeF shown = scaledLogo_.deviceIndependentSize();
        const QPointF corner(box.center().x() - shown.width() / 2.0,
                             box.center().y() - shown.height() / 2.0);
        painter.drawPixmap(corner, scaledLogo_);
        painter.restore();
    }

    QFont font_;
    QPixmap scaledLogo_;
    QPoint pressedAt_;
    bool armed_ = false;
};

// Strokes with whatever pen, brush and opacity the caller has set, and scales the shape from
// `radius` around `c`. `restore` matters only for the Maximize kind.
void _paintGlyph(QPainter& painter, WindowButton::Kind kind, bool restore, const QPointF& c,
                 double radius) {
    QPainterPath path;
    switch (kind) {
        case WindowButton::Kind::Close: {
            const double d = radius * 0.34;
            path.moveTo(c.x() - d, c.y() - d);
            path.lineTo(c.x() + d, c.y() + d);
            path.moveTo(c.x() + d, c.y() - d);
            path.lineTo(c.x() - d, c.y() + d);
            break;
        }
        case WindowButton::Kind::Minimize: {
            const double d = radius * 0.42;
            path.moveTo(c.x() - d, c.y());
            path.lineTo(c.x() + d, c.y());
            break;
        }
        case WindowButton::Kind::Maximize: {
            if (!restore) {
                const double d = radius * 0.34;
                path.addRect(QRectF(c.x() - d, c.y() - d, 2 * d, 2 * d));
                break;
            }
            // Two windows, the one behind showing only its top and right sides.
            const double d = radius * 0.26;
            // The two offsets keep the pair centred. For a radius of 10, d is 2.6 and shift 1.6:
            // the front square spans -4.2 to 1.0 across and -1.0 to 4.2 down, the one behind -1.0
            // to 4.2 across and -4.2 to 1.0 down. Changing one factor alone keeps the centring but
            // alters the overlap.
            const double shift = radius * 0.16;
            const QRectF front(c.x() - d - shift, c.y() - d + shift, 2 * d, 2 * d);
            path.addRect(front);
            path.moveTo(front.left() + 2 * shift, front.top());
            path.lineTo(front.left() + 2 * shift, front.top() - 2 * shift);
            path.lineTo(front.right() + 2 * shift, front.top() - 2 * shift);
            path.lineTo(front.right() + 2 * shift, front.bottom() - 2 * shift);
            path.lineTo(front.right(), front.bottom() - 2 * shift);
            break;
        }
    }
    painter.drawPath(path);
}

}  // namespace

// Cap

Cap::Cap(char32_t icon, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), icon_(icon), hover_(new kit::AnimationController(kHoverMs, this)) {
    setOnTap(std::move(onTap));
    setCursorShape(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("Anteprima telefono"));
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            hover_->forward();
        else
            hover_->reverse();
    });
    // paintEvent reads the controller's value directly, so each step of the animation needs a
    // repaint.
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
}

Cap::~Cap() = default;

double Cap::hoverValue() const {
    return hover_->value();
}

void Cap::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->value();
    if (hover > 0.0)
        painter.fillRect(rect(), _withAlpha(tokens.foreground, kHoverAlpha * hover));
    paintLucide(painter, QRectF(rect()), icon_, kIconSize, tokens.foreground);
}

// WindowButton

WindowButton::WindowButton(Kind kind, std::function<void()> onTap, const HoverSpring* slotHover,
                           QWidget* parent)
    : Hoverable(parent), kind_(kind), slotHover_(slotHover), hover_(new HoverSpring) {
    // The button owns its own spring. `slotHover_` belongs to the slot, is only read, and may be
    // null, in which case the glyph follows this button's hover alone.
    hover_->setParent(this);
    setOnTap(std::move(onTap));
    // Window buttons keep the arrow, as the system's do.
    setCursorShape(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    updateName();
}

WindowButton::~WindowButton() = default;

void WindowButton::setWindowMaximized(bool maximized) {
    if (maximized == windowMaximized_)
        return;
    // The flag has to change before updateName, which reads it to choose the name.
    windowMaximized_ = maximized;
    updateName();
    update();
}

QSize WindowButton::sizeHint() const {
    return QSize(kWidth, WindowTitleStrip::kHeight);
}

// The maximise button is named for what a click will do, not for the present state: "Ripristina"
// while the window is maximised.
void WindowButton::updateName() {
    QString name;
    switch (kind_) {
        case Kind::Close:
            name = QStringLiteral("Chiudi");
            break;
        case Kind::Minimize:
            name = QStringLiteral("Riduci a icona");
            break;
        case Kind::Maximize:
            name = windowMaximized_ ? QStringLiteral("Ripristina") : QStringLiteral("Ingrandisci");
            break;
    }
    if (accessibleName() != name)
        setAccessibleName(name);
}

void WindowButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const double own = std::clamp(hover_->value(), 0.0, 1.0);
    // The stronger of the two hovers wins: with the slot at 0.4 and this button at 0.9 the glyph
    // shows at 0.9. The slot's hover thus reveals the glyphs of all three buttons, while `own`
    // alone colours the disc under the pointer.
    const double glyphs =
        std::clamp(std::max(slotHover_ ? slotHover_->value() : 0.0, own), 0.0, 1.0);
    const bool close = kind_ == Kind::Close;

    const QColor rest = _withAlpha(tokens.foreground, kDiscRestAlpha);
    const QColor lit = close ? tokens.destructive : _withAlpha(tokens.foreground, kDiscLitAlpha);
    QColor fill = mix(rest, lit, own);
    if (isPressed())
        fill = mix(fill, close ? tokens.foreground : lit, kDiscPressedDarken);

    const QPointF centre = QRectF(rect()).center();
    const double radius = kDiscDiameter / 2.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);

    if (glyphs <= 0.0)
        return;
    const QColor ink = _withAlpha(tokens.foreground, kGlyphAlpha);
    // On the lit close disc the cross turns to the solid buttons' ink.
    const QColor glyph = close ? mix(ink, QColor::fromRgba(fixed::kOnSolid), own) : ink;
    QPen pen(glyph, kGlyphPen);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Set after the disc is drawn, so only the glyph fades and the disc keeps its full strength.
    painter.setOpacity(glyphs);
    _paintGlyph(painter, kind_, windowMaximized_, centre, radius);
}

// WindowTitleStrip

WindowTitleStrip::WindowTitleStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);

    // The slot comes first because the buttons take its spring and are created as its children,
    // which is where it looks for them when repainting.
    auto* slot = new ButtonSlot(this);
    close_ = new WindowButton(
        WindowButton::Kind::Close, [] { _window().close(); }, slot->hover(), slot);
    minimize_ = new WindowButton(
        WindowButton::Kind::Minimize, [] { _window().minimize(); }, slot->hover(), slot);
    maximize_ = new WindowButton(WindowButton::Kind::Maximize, &_toggleMax, slot->hover(), slot);
    Row{padding(kButtonSlotMargin, 0, 0, 0), close_, minimize_, maximize_, Spacer()}.applyTo(slot);

    dragArea_ = new TitleDragArea(this);
    // The returned task is dropped on purpose of the call's shape: a QCoro task starts at once and
    // runs on to its end without an owner, so the click handler does not wait for the restore.
    cap_ = new Cap(
        kPhoneIcon, [] { _togglePhone(); }, this);

    Row{slot, Flex(1, dragArea_), cap_}.applyTo(this);

    // The maximise button follows the window however it was maximised or restored.
    const platform::PluginRegistry* registry = platform::PluginRegistry::current();
    // Without a registry or a window control the strip is still built, and the maximise button
    // simply stays in its initial state.
    if (WindowControl* window = registry ? registry->find<WindowControl>() : nullptr) {
        // The signals report changes only, so a window that is already maximised when the strip is
        // created has to be read once here.
        maximize_->setWindowMaximized(window->isMaximized());
        // The button is the connection's context object, so Qt drops the connection when the
        // button is destroyed and the captured pointer is not used after that.
        connect(window, &WindowControl::maximized, maximize_,
                [button = maximize_] { button->setWindowMaximized(true); });
        connect(window, &WindowControl::unmaximized, maximize_,
                [button = maximize_] { button->setWindowMaximized(false); });
    }
}

WindowTitleStrip::~WindowTitleStrip() = default;

QSize WindowTitleStrip::sizeHint() const {
    return minimumSizeHint();
}

QSize WindowTitleStrip::minimumSizeHint() const {
    // The fixed widths of the slot and the cap plus the drag area's 20 pixels. A change to the
    // Row's contents must be matched here, since this sum is written out by hand.
    return QSize(kButtonSlotWidth + dragArea_->minimumSizeHint().width() + Cap::kWidth, kHeight);
}

}  // namespace vellutara
