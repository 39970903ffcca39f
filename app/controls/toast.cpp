#include "controls/toast.h"

#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "core/box_shadow.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/overlay_layer.h"
#include "kit/scoped_value.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr char32_t kSuccessGlyph = lucide::kCheckCircle2;
constexpr char32_t kToastErrorGlyph = lucide::kAlertCircle;
constexpr double kToastIconSize = 18.0;
constexpr double kIconGap = 10.0;
constexpr double kActionGap = 14.0;
constexpr double kToastPaddingX = 16.0;
constexpr double kToastPaddingY = 14.0;
constexpr double kTextPixels = 13.5;
constexpr double kLineHeight = 1.35;
constexpr double kToastRadius = 18.0;

// One toast on screen, by its sequence number, oldest first.
struct ToastEntry {
    int id;
};

// The toasts of the whole process; only the UI thread touches them.
QList<ToastEntry>& _toasts() {
    static QList<ToastEntry> toasts;
    return toasts;
}

int _sequence = 0;

// The glass of the toast as it looks over the bare page, and opaque: the controls and texts
// of the page under it never show through its message.
QColor toastFill(const VTokens& tokens) {
    const QColor glass =
        QColor::fromRgba(tokens.isDark ? fixed::kToastFillDark : fixed::kToastFillLight);
    QColor page = tokens.background;
    page.setAlpha(255);
    QColor solid = glass;
    solid.setAlpha(255);
    return mix(page, solid, glass.alphaF());
}

BoxShadow toastShadow(bool dark) {
    return {QColor::fromRgba(dark ? fixed::kToastShadowDark : fixed::kToastShadowLight),
            QPointF(0.0, 8.0), 24.0, -4.0};
}

QFont interAt(double pixels, QFont::Weight weight, double logicalDpi) {
    QFont font(QStringLiteral("Inter"));
    // QFont takes whole pixel sizes only; points through the resolution keep the half.
    font.setPointSizeF(pixels * 72.0 / logicalDpi);
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// The shadow beside the body in the toast's overlay entry, below it: drawn outside the body,
// where the body's own widget cannot paint, and never in the way of the pointer, so a tap
// near a toast reaches the toast or the page under it.
class ToastShadow final : public QWidget {
public:
    ToastShadow(VToast* toast, QWidget* entry) : QWidget(entry), toast_(toast) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    static int reach(bool dark) { return int(std::ceil(shadowReach(toastShadow(dark)))); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!toast_)
            return;
        const bool dark = VThemeScope::of(this).isDark;
        const double opacity = std::clamp(toast_->motion(), 0.0, 1.0);
        if (opacity <= 0.0)
            return;
        const QRectF body(QPointF(reach(dark), reach(dark)), QSizeF(toast_->size()));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        // The body is translucent: the shadow must not darken it from below.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        painter.setClipPath(outside.subtracted(squircle(body, kToastRadius)));
        paintBoxShadow(painter, body, kToastRadius, toastShadow(dark), ShadowCorners::Squircle);
    }

private:
    QPointer<VToast> toast_;
};

// What assistive technology reads of a toast: an alert holding its message.
class ToastAccessible final : public QAccessibleWidget {
public:
    explicit ToastAccessible(VToast* toast) : QAccessibleWidget(toast, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<VToast*>(widget())->message();
        return QAccessibleWidget::text(kind);
    }
};

// Matched by meta-object, not by the key's class name, which another class could share.
QAccessibleInterface* toastAccessible(const QString&, QObject* object) {
    if (auto* toast = qobject_cast<VToast*>(object))
        return new ToastAccessible(toast);
    return nullptr;
}

}  // namespace

// The body's measures, fixed by the message and the action label: `ToastBody`'s row.
struct VToast::Layout {
    QFont messageFont;
    QFont actionFont;
    double lineHeight = 0.0;
    QTextLayout text;
    QSizeF body;
    QRectF icon;
    QPointF textOrigin;
    QRectF action;
    // The widest the body may be, as last laid out.
    double maxWidth = 0.0;
};

VToast::VToast(int id, const QString& message, ToastOptions options)
    : id_(id),
      message_(message),
      actionLabel_(std::move(options.actionLabel)),
      onAction_(std::move(options.onAction)),
      error_(options.error),
      layout_(std::make_unique<Layout>()),
      spring_(new SpringValue(0.0, VSpring::bouncy, this)) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&toastAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(message_);

    Layout& layout = *layout_;
    layout.messageFont = interAt(kTextPixels, QFont::Medium, logicalDpiY());
    layout.actionFont = interAt(kTextPixels, QFont::Bold, logicalDpiY());
    layout.lineHeight = kTextPixels * kLineHeight;

    // Line breaks of the message stay line breaks; wrapping happens at the body's width.
    QString text = message_;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.text.setText(text);
    layout.text.setFont(layout.messageFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.text.setTextOption(option);

    if (!actionLabel_.isEmpty()) {
        action_ = new Hoverable({.builder =
                                     [this](QPainter& painter, Hoverable& surface, bool, bool) {
                                         painter.setOpacity(std::clamp(motion(), 0.0, 1.0));
                                         painter.setFont(layout_->actionFont);
                                         painter.setPen(tone::link(VThemeScope::of(&surface)));
                                         painter.drawText(QRectF(surface.rect()), Qt::AlignCenter,
                                                          actionLabel_);
                                     },
                                 .onTap =
                                     [this] {
                                         // Once leaving, the toast takes no more taps: the action
                                         // runs once.
                                         if (!shown_)
                                             return;
                                         QPointer<VToast> self(this);
                                         if (onAction_)
                                             onAction_();
                                         if (self)
                                             dismiss();
                                     }},
                                this);
        action_->setAccessibleName(actionLabel_);
    }
    layOut(kMaxWidth);
    resize(sizeHint());

    connect(spring_, &SpringValue::valueChanged, this, &VToast::onMotion);
    auto& driver = kit::AnimationDriver::instance();
    bornMs_ = driver.now();
    // The life runs on the animation clock, so a test's manual clock decides it too; it is a
    // wait, not a motion, and keeps its length with reduced motion.
    life_ = driver.addTicker([this](qint64 now) { onFrame(now); });
    spring_->setTarget(1.0);
}

VToast::~VToast() {
    forget();
    // The entry listens to the removal's end and its destruction; this runs while the entry
    // itself is going, which must not hear of it any more.
    if (removal_)
        removal_->disconnect();
    if (shadow_)
        delete shadow_.data();
}

int VToast::slot() const {
    const QList<ToastEntry>& toasts = _toasts();
    const auto it = std::find_if(toasts.cbegin(), toasts.cend(),
                                 [this](const ToastEntry& entry) { return entry.id == id_; });
    const int index = it == toasts.cend() ? 0 : int(it - toasts.cbegin());
    return std::min(index, kTopSlot);
}

double VToast::motion() const {
    return spring_->value();
}

kit::OverlayEntry* VToast::entry() const {
    return static_cast<kit::OverlayEntry*>(entry_.data());
}

QSize VToast::sizeHint() const {
    return QSize(int(std::ceil(layout_->body.width())), int(std::ceil(layout_->body.height())));
}

void VToast::dismiss() {
    if (!shown_)
        return;
    shown_ = false;
    pressed_ = false;
    life_.stop();
    spring_->setCurve(VSpring::snappy);
    spring_->setTarget(0.0);

    // The removal waits on a controller the entry leaves with: meanwhile the entry takes no
    // input (the page under it gets the pointer) and is still drawn.
    auto* removal = new kit::AnimationController(kRemovalDelayMs, this);
    removal_ = removal;
    removal->setValue(1.0);
    // Connected before the entry's own reaction, so the toasts above move down when the entry
    // goes: the overlay places its entries again as it removes this one.
    connect(removal, &kit::AnimationController::statusChanged, this,
            [this](kit::AnimationController::Status status) {
                if (status == kit::AnimationController::Status::Dismissed)
                    forget();
            });
    removal->reverse();
    if (entry())
        entry()->removeAfter(removal);
    else
        forget();
    Q_EMIT shownChanged(false);
}

void VToast::attach(kit::OverlayEntry* entry) {
    entry_ = entry;
    auto* shadow = new ToastShadow(this, entry);
    shadow_ = shadow;
    shadow->stackUnder(this);
    shadow->show();
    syncShadow();
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

// The body at the widest it may be: a window narrower than the usual toast (a phone) wraps the
// message into more lines instead of pushing the toast past the window's edge.
void VToast::layOut(double maxWidth) {
    Layout& layout = *layout_;
    layout.maxWidth = maxWidth;
    const QFontMetricsF actionMetrics(layout.actionFont);
    const double actionWidth =
        actionLabel_.isEmpty() ? 0.0 : std::ceil(actionMetrics.horizontalAdvance(actionLabel_));
    const double actionRoom = actionLabel_.isEmpty() ? 0.0 : kActionGap + actionWidth;
    const double fixedWidth = 2.0 * kToastPaddingX + kToastIconSize + kIconGap + actionRoom;

    // The message's natural width: its longest line when nothing wraps.
    double natural = 0.0;
    for (const QString& line : layout.text.text().split(QChar::LineSeparator))
        natural = std::max(natural, QFontMetricsF(layout.messageFont).horizontalAdvance(line));
    natural = std::ceil(natural);
    const double width =
        std::clamp(fixedWidth + natural, std::min(double(kMinWidth), maxWidth), maxWidth);
    const double textWidth = std::max(1.0, std::min(natural, width - fixedWidth));

    layout.text.beginLayout();
    int lines = 0;
    const QFontMetricsF metrics(layout.messageFont);
    const double lead = (layout.lineHeight - (metrics.ascent() + metrics.descent())) / 2.0;
    for (QTextLine line = layout.text.createLine(); line.isValid();
         line = layout.text.createLine()) {
        line.setLineWidth(textWidth);
        line.setPosition(QPointF(0.0, lines * layout.lineHeight + lead));
        ++lines;
    }
    layout.text.endLayout();
    const double textHeight = std::max(1, lines) * layout.lineHeight;

    const double contentHeight = std::max({kToastIconSize, textHeight, layout.lineHeight});
    layout.body = QSizeF(width, std::ceil(contentHeight + 2.0 * kToastPaddingY));
    const double middle = layout.body.height() / 2.0;
    layout.icon =
        QRectF(kToastPaddingX, middle - kToastIconSize / 2.0, kToastIconSize, kToastIconSize);
    const double textLeft = kToastPaddingX + kToastIconSize + kIconGap;
    layout.textOrigin = QPointF(textLeft, middle - textHeight / 2.0);
    if (!actionLabel_.isEmpty()) {
        layout.action = QRectF(textLeft + textWidth + kActionGap, middle - layout.lineHeight / 2.0,
                               actionWidth, layout.lineHeight);
    }
    if (action_)
        action_->setGeometry(layout.action.toAlignedRect());
}

QRect VToast::placeIn(const QRect& bounds) {
    const double room = std::clamp(double(bounds.width() - 2 * kEdge), 1.0, double(kMaxWidth));
    if (room != layout_->maxWidth) {
        layOut(room);
        updateGeometry();
    }
    const QSize size = sizeHint();
    const int shift = int(std::lround((1.0 - motion()) * kEntranceShift));
    const int right = bounds.right() + 1 - kEdge + shift;
    const int bottom = bounds.bottom() + 1 - (kEdge + kSlotPitch * slot());
    return QRect(QPoint(right - size.width(), bottom - size.height()), size);
}

void VToast::onMotion() {
    if (entry())
        entry()->relayout();
    update();
    if (action_)
        action_->update();
    if (shadow_)
        shadow_->update();
}

void VToast::onFrame(qint64 nowMs) {
    if (nowMs - bornMs_ < (error_ ? kErrorLifeMs : kLifeMs))
        return;
    life_.stop();
    dismiss();
}

void VToast::forget() {
    _toasts().removeIf([this](const ToastEntry& entry) { return entry.id == id_; });
}

void VToast::syncShadow() {
    if (!shadow_)
        return;
    const int reach = ToastShadow::reach(VThemeScope::of(this).isDark);
    shadow_->setGeometry(geometry().adjusted(-reach, -reach, reach, reach));
}

void VToast::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const double opacity = std::clamp(motion(), 0.0, 1.0);
    if (opacity <= 0.0)
        return;
    const Layout& layout = *layout_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);

    const QRectF body(QPointF(), layout.body);
    painter.fillPath(squircle(body, kToastRadius), toastFill(tokens));
    QColor hairline = QColor::fromRgba(fixed::kToastHairline);
    if (error_) {
        hairline = tokens.destructive;
        hairline.setAlphaF(0.5f);
    }
    painter.setPen(QPen(hairline, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(squircle(body.adjusted(0.5, 0.5, -0.5, -0.5), kToastRadius - 0.5));

    paintLucide(painter, layout.icon, error_ ? kToastErrorGlyph : kSuccessGlyph, kToastIconSize,
                error_ ? tokens.destructive : QColor::fromRgba(fixed::kToastSuccess));
    painter.setPen(tokens.foreground);
    layout.text.draw(&painter, layout.textOrigin);
}

void VToast::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && shown_ &&
        squircle(QRectF(rect()), kToastRadius).contains(event->position())) {
        pressed_ = true;
        event->accept();
        return;
    }
    event->ignore();
}

void VToast::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (tapped)
        dismiss();
}

void VToast::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncShadow();
}

void VToast::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncShadow();
}

void toast(QWidget* context, const QString& message, ToastOptions options) {
    if (!context)
        return;
    // The look of the screen that showed it, kept even if the theme changes meanwhile.
    if (!kit::ScopedValue<VTokens>::find(context))
        return;
    kit::OverlayLayer* layer = kit::OverlayLayer::of(context);
    if (!layer)
        return;

    auto* body = new VToast(++_sequence, message, std::move(options));
    kit::OverlayOptions overlay;
    overlay.opener = context;
    overlay.placement = [guard = QPointer<VToast>(body)](const kit::OverlayPlacementInput& input) {
        return guard ? guard->placeIn(input.bounds) : QRect();
    };
    _toasts().append(ToastEntry{body->id()});
    body->attach(layer->insert(kit::OverlayKind::Toast, body, std::move(overlay)));
}

}  // namespace vellutara
