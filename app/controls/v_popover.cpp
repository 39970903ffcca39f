#include "controls/v_popover.h"

#include "controls/field_box_look.h"
#include "controls/input_colours.h"
#include "controls/v_menu.h"
#include "core/box_shadow.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/overlay_layer.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr double kPopoverStartScale = 0.92;
constexpr double kPhoneStartScale = 0.96;
constexpr int kPhoneSideMargin = 12;
constexpr int kPhoneGap = 6;
constexpr int kPhoneBottomRoom = 96;

QList<BoxShadow> popShadows() {
    return {{QColor::fromRgba(fixed::kPopoverShadowFar), QPointF(0.0, 16.0), 40.0, -10.0},
            {QColor::fromRgba(fixed::kPopoverShadowNear), QPointF(0.0, 2.0), 6.0, 0.0}};
}

// What an opening decided, for the surface's size and motion.
struct SurfacePlan {
    QMargins padding;
    double heightCap = 0.0;
    // The box's width now, or -1 for the content's own.
    std::function<int()> width;
    // The fixed point of the opening scale, as a fraction of the surface's size.
    QPointF origin;
    bool phone = false;
};

class PopSurface;

// Draws the surface as the spring has it: faded, scaled about the corner that touches the
// anchor, over its shadows, clipped to its superellipse. The shadows fall outside the
// surface's rectangle, which stays the box, so presses beside it reach the page.
class SurfaceEffect final : public QGraphicsEffect {
public:
    explicit SurfaceEffect(PopSurface* surface);

    QRectF boundingRectFor(const QRectF& rect) const override {
        double reach = 0.0;
        for (const BoxShadow& shadow : popShadows()) reach = std::max(reach, shadowReach(shadow));
        // The bouncy entry passes full size by a few pixels at most.
        reach += 4.0;
        return rect.adjusted(-reach, -reach, reach, reach);
    }

protected:
    void draw(QPainter* painter) override;

private:
    PopSurface* surface_;
};

// The box the content sits in: the popover's padding around a vertically scrolling view of
// the content (whose own margins take the padding's left and right, so that separators can
// reach into it), filled and edged by theme, with its opening spring.
class PopSurface final : public QWidget {
public:
    PopSurface(QWidget* content, SurfacePlan plan, std::function<void()> onEscape)
        : plan_(std::move(plan)),
          onEscape_(std::move(onEscape)),
          content_(content),
          scroll_(new QScrollArea(this)),
          motion_(new SpringValue(0.0, VSpring::bouncy, this)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::ClickFocus);
        setFont(interFont(text_size::kBody));
        followTokens(this, [this](const VTokens& tokens) {
            QPalette palette = this->palette();
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, tokens.foreground);
            setPalette(palette);
        });

        const QMargins inner = content->contentsMargins();
        content->setContentsMargins(inner.left() + plan_.padding.left(), inner.top(),
                                    inner.right() + plan_.padding.right(), inner.bottom());
        kit::Column{kit::padding(0, plan_.padding.top(), 0, plan_.padding.bottom()),
                    kit::Flex(1, scroll_)}
            .applyTo(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->setWidget(content);
        scroll_->setAutoFillBackground(false);
        scroll_->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        scroll_->installEventFilter(this);
        content->installEventFilter(this);

        setGraphicsEffect(new SurfaceEffect(this));
        connect(motion_, &SpringValue::valueChanged, this, [this] {
            if (auto* effect = graphicsEffect())
                effect->update();
        });
        motion_->setTarget(1.0);
    }

    double motion() const { return motion_->value(); }
    const SurfacePlan& plan() const { return plan_; }
    QScrollArea* scroll() const { return scroll_; }

    void leave() {
        motion_->setCurve(VSpring::snappy);
        motion_->setTarget(0.0);
    }

    double scaleNow() const {
        const double v = motion_->value();
        return plan_.phone ? kPhoneStartScale + (1.0 - kPhoneStartScale) * v
                           : kPopoverStartScale + (1.0 - kPopoverStartScale) * v;
    }

    int boxWidth() const {
        int width = plan_.width ? plan_.width() : -1;
        if (width < 0)
            width = content_ ? content_->sizeHint().width() : 0;
        return std::max(VPopoverState::kMinWidth, width);
    }

    int heightLimit() const {
        return int(std::lround(std::clamp(plan_.heightCap, double(VPopoverState::kMinHeightCap),
                                          double(VPopoverState::kMaxHeightCap))));
    }

    QSize sizeHint() const override {
        const int width = boxWidth();
        int content = 0;
        if (content_) {
            content = content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                                    : content_->sizeHint().height();
        }
        const int height = content + plan_.padding.top() + plan_.padding.bottom();
        return {width, std::min(height, heightLimit())};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

    // The arrows go round the active menu items of the content, from the first (down) or the
    // last (up) when none has the focus yet.
    bool moveFocus(bool next) {
        if (!content_)
            return false;
        QList<VMenuItem*> items;
        for (VMenuItem* item : content_->findChildren<VMenuItem*>()) {
            if (item->isVisibleTo(content_) && item->isActive() && item->isEnabled())
                items.append(item);
        }
        if (items.isEmpty())
            return false;
        std::stable_sort(items.begin(), items.end(), [this](QWidget* a, QWidget* b) {
            return a->mapTo(content_, QPoint()).y() < b->mapTo(content_, QPoint()).y();
        });
        const qsizetype count = items.size();
        const qsizetype current = items.indexOf(qobject_cast<VMenuItem*>(focusWidget()));
        qsizetype target;
        if (current < 0) {
            target = next ? 0 : count - 1;
        } else {
            target = next ? (current + 1) % count : (current - 1 + count) % count;
        }
        items[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        scroll_->ensureWidgetVisible(items[target], 0, 0);
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        const QRectF box(rect());
        // The fill is all but opaque: over a plain page it reads as the page tinted, but over
        // a form the labels and fields below would show through it. The page's own colour
        // goes under it first, so the surface looks as it does over the page everywhere.
        painter.fillRect(box, tokens.background);
        painter.fillRect(
            box, fixed::pick(tokens.isDark, fixed::kPopoverFillDark, fixed::kPopoverFillLight));
        painter.setPen(QPen(
            fixed::pick(tokens.isDark, fixed::kPopoverEdgeDark, fixed::kPopoverEdgeLight), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void resizeEvent(QResizeEvent* event) override {
        updateScrollBar();
        QWidget::resizeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (handleKey(event))
            return;
        QWidget::keyPressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == scroll_ && event->type() == QEvent::KeyPress) {
            // Before the scroll area turns the arrows into scrolling.
            if (handleKey(static_cast<QKeyEvent*>(event)))
                return true;
        }
        if (watched == content_ && event->type() == QEvent::LayoutRequest) {
            updateGeometry();  // grown or shrunk: placed again at its new size
            updateScrollBar();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The scroll area can keep a bar it needed while the surface was being set up; the bar
    // shows only when the content is taller than the box.
    void updateScrollBar() {
        if (!content_)
            return;
        const int room = height() - plan_.padding.top() - plan_.padding.bottom();
        const int needed = content_->hasHeightForWidth() ? content_->heightForWidth(width())
                                                         : content_->sizeHint().height();
        scroll_->setVerticalScrollBarPolicy(needed > room ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
    }

    bool handleKey(QKeyEvent* event) {
        switch (event->key()) {
            case Qt::Key_Escape:
                event->accept();
                if (onEscape_)
                    onEscape_();
                return true;
            case Qt::Key_Down:
            case Qt::Key_Up:
                if (moveFocus(event->key() == Qt::Key_Down)) {
                    event->accept();
                    return true;
                }
                return false;
            default:
                return false;
        }
    }

    SurfacePlan plan_;
    std::function<void()> onEscape_;
    QPointer<QWidget> content_;
    QScrollArea* scroll_;
    SpringValue* motion_;
};

SurfaceEffect::SurfaceEffect(PopSurface* surface) : QGraphicsEffect(surface), surface_(surface) {}

void SurfaceEffect::draw(QPainter* painter) {
    const double value = surface_->motion();
    const double opacity = std::clamp(value, 0.0, 1.0);
    if (opacity <= 0.0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF origin(box.left() + box.width() * surface_->plan().origin.x(),
                         box.top() + box.height() * surface_->plan().origin.y());
    const double scale = surface_->scaleNow();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    painter->setOpacity(painter->opacity() * opacity);
    painter->translate(origin);
    painter->scale(scale, scale);
    painter->translate(-origin);
    for (const BoxShadow& shadow : popShadows())
        paintBoxShadow(*painter, box, VPopoverState::kPopRadius, shadow, ShadowCorners::Squircle);
    painter->setClipPath(squircle(box, VPopoverState::kPopRadius), Qt::IntersectClip);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

PopSurface* surfaceOf(QWidget* widget) {
    return static_cast<PopSurface*>(widget);
}

}  // namespace

// ---- VPopoverState ----

VPopoverState::VPopoverState(QWidget* link, VPopoverContentBuilder contentBuilder,
                             VPopoverOptions options, QObject* parent)
    : QObject(parent),
      link_(link),
      contentBuilder_(std::move(contentBuilder)),
      options_(std::move(options)) {}

VPopoverState::~VPopoverState() {
    // Gone with its state: no removal left pending that could find a later entry.
    if (kit::OverlayEntry* open = entry()) {
        open->disconnect(this);
        open->remove();
    }
}

kit::OverlayEntry* VPopoverState::entry() const {
    return static_cast<kit::OverlayEntry*>(entry_.data());
}

QWidget* VPopoverState::surface() const {
    return surface_;
}

bool VPopoverState::isOpen() const {
    return entry_ && openFlag_;
}

double VPopoverState::motionValue() const {
    return surface_ ? surfaceOf(surface_)->motion() : 0.0;
}

void VPopoverState::toggle() {
    if (isOpen()) {
        close();
    } else {
        open();
    }
}

void VPopoverState::open() {
    QWidget* anchor = link_;
    if (!anchor || !anchor->isVisible() || !contentBuilder_)
        return;
    kit::OverlayLayer* layer = kit::OverlayLayer::of(anchor);
    QWidget* window = anchor->window();
    const QPoint corner = layer->mapFrom(window, anchor->mapTo(window, QPoint()));
    const QRect anchorRect(corner, anchor->size());
    const int windowWidth = window->width();
    const int windowHeight = window->height();

    const double roomBelow =
        windowHeight - (anchorRect.top() + anchorRect.height()) - double(kWindowMargin);
    const double roomAbove = anchorRect.top() - double(kWindowMargin);
    const PopSide side = options_.side;
    const double flipBelow = options_.flipBelow.value_or(kFlipBelow);
    above_ = side == PopSide::top ||
             (side == PopSide::bottom && roomBelow < flipBelow && roomAbove > roomBelow);
    if (side == PopSide::right) {
        heightCap_ = options_.maxHeight.value_or(windowHeight - double(kWindowMargin));
    } else {
        heightCap_ = above_ ? roomAbove : roomBelow;
        if (options_.maxHeight && *options_.maxHeight < heightCap_)
            heightCap_ = *options_.maxHeight;
    }

    openFlag_ = true;

    phone_ = isPhoneWidth(windowWidth) && options_.width.value_or(0.0) >= 300.0 &&
             side == PopSide::bottom;
    const int phoneTop = anchorRect.top() + anchorRect.height() + kPhoneGap;
    if (phone_)
        heightCap_ = windowHeight - phoneTop - double(kPhoneBottomRoom);

    // An entry still leaving from an earlier opening goes now.
    if (kit::OverlayEntry* earlier = entry()) {
        earlier->disconnect(this);
        earlier->remove();
        entry_ = nullptr;
        surface_ = nullptr;
    }

    SurfacePlan plan;
    plan.padding = options_.padding;
    plan.heightCap = heightCap_;
    plan.phone = phone_;
    const QPointer<QWidget> tied = anchor;
    const QPointer<kit::OverlayLayer> layerAlive = layer;
    const bool phone = phone_;
    const VPopoverOptions options = options_;
    plan.width = [tied, layerAlive, phone, options]() -> int {
        if (phone)
            return layerAlive ? layerAlive->width() - 2 * kPhoneSideMargin : -1;
        if (options.matchAnchorWidth)
            return tied ? tied->width() : -1;
        if (options.width)
            return int(std::lround(*options.width));
        return -1;
    };
    if (phone_) {
        plan.origin = QPointF(0.5, 0.0);
    } else if (side == PopSide::right) {
        plan.origin = QPointF(0.0, 0.5);
    } else {
        plan.origin = QPointF(options_.align == PopAlign::start ? 0.0 : 1.0, above_ ? 1.0 : 0.0);
    }

    const QPointer<VPopoverState> self = this;
    QWidget* content = contentBuilder_([self] {
        if (self)
            self->close();
    });
    if (!content)
        content = new QWidget;
    auto* surface = new PopSurface(content, std::move(plan), [self] {
        if (self)
            self->close();
    });

    kit::OverlayOptions overlay;
    overlay.anchor = anchor;
    overlay.opener = anchor;
    overlay.watchOutsidePress = true;
    const bool above = above_;
    const int gap = int(std::lround(options_.gap));
    overlay.placement = [side, above, gap, phone, phoneTop,
                         align = options_.align](const kit::OverlayPlacementInput& input) {
        const QSize size = input.contentSize;
        if (phone) {
            return QRect(kPhoneSideMargin, phoneTop, input.bounds.width() - 2 * kPhoneSideMargin,
                         size.height());
        }
        const QRect& a = input.anchor;
        const int right = a.left() + a.width();
        const int bottom = a.top() + a.height();
        QPoint topLeft;
        if (side == PopSide::right) {
            topLeft =
                QPoint(right + gap, align == PopAlign::start ? a.top() : bottom - size.height());
        } else {
            topLeft = QPoint(align == PopAlign::start ? a.left() : right - size.width(),
                             above ? a.top() - gap - size.height() : bottom + gap);
        }
        // Tied to the anchor: never moved sideways, even past the window's edge.
        return QRect(topLeft, size);
    };

    kit::OverlayEntry* opened = layer->insert(kit::OverlayKind::Popover, surface, overlay);
    entry_ = opened;
    surface_ = surface;
    connect(opened, &kit::OverlayEntry::outsidePressed, this, &VPopoverState::close);
    connect(opened, &kit::OverlayEntry::removed, this, [this, opened] { forget(opened); });

    // A content that took the focus itself (a search field) keeps it; otherwise the surface
    // takes it, for Escape and the arrows.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !surface->isAncestorOf(focus))
        surface->setFocus(Qt::PopupFocusReason);
    Q_EMIT openChanged(true);
}

void VPopoverState::close() {
    kit::OverlayEntry* open = entry();
    if (!open || !openFlag_)
        return;
    openFlag_ = false;
    if (surface_)
        surfaceOf(surface_)->leave();
    Q_EMIT openChanged(false);
    // That same entry goes 160 ms later; an opening in between removes it first.
    // Not a child of the entry: its end is what removes the entry.
    auto* exit = new kit::AnimationController(kCloseDelayMs, this);
    connect(open, &kit::OverlayEntry::removed, exit, &QObject::deleteLater);
    exit->setValue(1.0);
    exit->reverse();
    open->removeAfter(exit);
}

void VPopoverState::forget(QObject* gone) {
    if (entry_ != gone)
        return;
    entry_ = nullptr;
    surface_ = nullptr;
    if (openFlag_) {
        // Taken away with its anchor, not closed: the anchor still learns of it.
        openFlag_ = false;
        Q_EMIT openChanged(false);
    }
}

// ---- VPopover ----

VPopover::VPopover(VPopoverAnchorBuilder anchorBuilder, VPopoverContentBuilder contentBuilder,
                   VPopoverOptions options, QWidget* parent)
    : QWidget(parent) {
    state_ = new VPopoverState(nullptr, std::move(contentBuilder), std::move(options), this);
    if (anchorBuilder)
        anchor_ = anchorBuilder(*state_);
    kit::Column{kit::Flex(1, anchor_)}.applyTo(this);
    if (anchor_)
        state_->setLink(anchor_);
    setSizePolicy(anchor_ ? anchor_->sizePolicy() : sizePolicy());
}

VPopover::~VPopover() = default;

}  // namespace vellutara
