#include "kit/overlay_layer.h"

#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/scoped_value.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace vellutara::kit {

namespace {

// Hands every event of the application to the layer while it has entries: pointer events of
// its window before they are routed, and input on its way to widgets below a barrier.
class InputFilter : public QObject {
public:
    InputFilter(QObject* parent, std::function<bool(QObject*, QEvent*)> filter)
        : QObject(parent), filter_(std::move(filter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> filter_;
};

// Where a pointer event sent to a window happens, in window coordinates.
std::optional<QPoint> windowPoint(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return static_cast<QDropEvent*>(event)->position().toPoint();
        default:
            break;
    }
    if (!event->isPointerEvent())
        return std::nullopt;
    const auto* pointer = static_cast<const QPointerEvent*>(event);
    if (pointer->pointCount() == 0)
        return std::nullopt;
    return pointer->points().constFirst().position().toPoint();
}

// A release is let through so that a gesture begun before the barrier ends cleanly (a button
// pressed before a dialog opened is released, not left down); without its press it clicks
// nothing. Leaving hover likewise.
bool isBlockableInput(const QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Shortcut)
        return true;
    return event->isInputEvent() && type != QEvent::MouseButtonRelease &&
           type != QEvent::HoverLeave;
}

bool takesTabFocus(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
           widget->isVisible() && widget->isEnabled();
}

QSize preferredSize(const QWidget* content) {
    QSize size = content->sizeHint();
    if (!size.isValid())
        size = content->size();
    return size.expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
}

QRect centred(const OverlayPlacementInput& input) {
    QRect rect(QPoint(), input.contentSize);
    rect.moveCenter(input.bounds.center());
    return rect;
}

void setTransparent(QWidget* widget, bool transparent) {
    if (widget->testAttribute(Qt::WA_TransparentForMouseEvents) != transparent) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    }
}

}  // namespace

// ---- OverlayEntry ----

OverlayEntry::OverlayEntry(OverlayLayer* layer, OverlayKind kind, QWidget* content,
                           OverlayOptions options)
    : QWidget(layer),
      layer_(layer),
      kind_(kind),
      content_(content),
      anchor_(options.anchor),
      placement_(std::move(options.placement)),
      acceptsInput_(options.acceptsInput),
      watchOutsidePress_(options.watchOutsidePress),
      barrierColor_(options.barrierColor) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Hit only when the layer routes the pointer here; what the entry does not use stays
    // with it instead of reaching the window behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(layer->rect());

    if (QWidget* opener = options.opener ? options.opener : options.anchor) {
        ScopeSnapshot::capture(opener).provideTo(this);
        // The layer is a child of the window, which need not be inside the providers' scope.
        ProviderScope::follow(this, opener);
    }
    if (QWidget* window = layer->window())
        focusBefore_ = window->focusWidget();

    content->setParent(this);
    content->installEventFilter(this);
    connect(content, &QObject::destroyed, this, &OverlayEntry::remove);
    content->show();
    if (anchor_) {
        connect(anchor_, &QObject::destroyed, this, &OverlayEntry::remove);
        watchAnchorChain();
    }
}

OverlayEntry::~OverlayEntry() {
    const bool listed = state_ != State::Removed;
    state_ = State::Removed;
    if (content_) {
        content_->removeEventFilter(this);
        content_->disconnect(this);
    }
    if (anchor_)
        anchor_->disconnect(this);
    unwatchAnchorChain();
    if (listed && layer_)
        layer_->detach(this);
}

QRect OverlayEntry::anchorRect() const {
    if (!anchor_ || !layer_ || anchor_->window() != layer_->window())
        return {};
    return QRect(layer_->mapFrom(layer_->window(), anchor_->mapTo(anchor_->window(), QPoint())),
                 anchor_->size());
}

void OverlayEntry::remove() {
    if (state_ == State::Removed)
        return;
    state_ = State::Removed;
    if (content_)
        content_->removeEventFilter(this);
    unwatchAnchorChain();
    if (layer_)
        layer_->detach(this);
    hide();
    Q_EMIT removed();
    deleteLater();
}

void OverlayEntry::removeAfter(AnimationController* exit) {
    if (state_ == State::Removed)
        return;
    if (!exit || (exit->value() <= 0.0 && !exit->isAnimating())) {
        remove();
        return;
    }
    connect(exit, &AnimationController::statusChanged, this,
            [this](AnimationController::Status status) {
                if (status == AnimationController::Status::Dismissed)
                    remove();
            });
    connect(exit, &QObject::destroyed, this, &OverlayEntry::remove);
    if (state_ == State::Open) {
        state_ = State::Closing;
        if (layer_)
            layer_->detach(this);
    }
}

void OverlayEntry::bringToFront() {
    if (state_ == State::Removed || !layer_)
        return;
    layer_->entries_.removeOne(this);
    layer_->place(this);
    layer_->refresh();
}

void OverlayEntry::relayout() {
    if (state_ == State::Removed || !content_ || !layer_)
        return;
    const OverlayPlacementInput input{layer_->rect(), anchorRect(), preferredSize(content_)};
    content_->setGeometry(placement_ ? placement_(input) : centred(input));
}

void OverlayEntry::setBarrierOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == barrierOpacity_)
        return;
    barrierOpacity_ = opacity;
    update();
}

bool OverlayEntry::wantsPointerAt(const QPoint& layerPoint) const {
    if (state_ != State::Open || !acceptsInput_)
        return false;
    return isModal() || (content_ && content_->geometry().contains(layerPoint));
}

bool OverlayEntry::event(QEvent* event) {
    // A content without a layout of ours asks its parent when its size hint changes.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void OverlayEntry::paintEvent(QPaintEvent*) {
    if (barrierColor_.alpha() == 0 || barrierOpacity_ <= 0.0)
        return;
    QColor color = barrierColor_;
    color.setAlphaF(color.alphaF() * barrierOpacity_);
    QPainter(this).fillRect(rect(), color);
}

void OverlayEntry::mousePressEvent(QMouseEvent* event) {
    // The barrier of a dialog takes the press; a popover's content it did not use stays here.
    event->accept();
    const bool onContent = content_ && content_->geometry().contains(event->position().toPoint());
    if (isModal() && state_ == State::Open && !onContent)
        Q_EMIT outsidePressed();
}

// Tab and Backtab go round the widgets of this entry and never leave it.
bool OverlayEntry::cycleFocus(bool next) {
    QWidget* start = QApplication::focusWidget();
    if (!start || (start != this && !isAncestorOf(start)))
        start = this;
    QWidget* candidate = start;
    while (true) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start)
            break;
        if (isAncestorOf(candidate) && takesTabFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}

bool OverlayEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_) {
        if (event->type() == QEvent::LayoutRequest)
            relayout();
        return false;
    }
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            relayout();
            break;
        case QEvent::ParentChange:
            watchAnchorChain();
            relayout();
            break;
        case QEvent::Hide:
            // Hiding a parent hides the anchor too; a minimised window is no reason to close.
            if (watched == anchor_ && !event->spontaneous())
                remove();
            break;
        default:
            break;
    }
    return false;
}

// Scrolling, layouts and resizes move the anchor by moving it or any of its parents.
void OverlayEntry::watchAnchorChain() {
    unwatchAnchorChain();
    for (QWidget* widget = anchor_; widget && !widget->isWindow();
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        anchorChain_.append(widget);
    }
}

void OverlayEntry::unwatchAnchorChain() {
    for (const QPointer<QWidget>& widget : std::as_const(anchorChain_)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    anchorChain_.clear();
}

// ---- OverlayLayer ----

OverlayLayer* OverlayLayer::of(QWidget* widget) {
    Q_ASSERT(widget);
    QWidget* window = widget->window();
    for (QObject* child : window->children()) {
        if (auto* layer = qobject_cast<OverlayLayer*>(child))
            return layer;
    }
    return new OverlayLayer(window);
}

OverlayLayer::OverlayLayer(QWidget* window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    hide();
    window->installEventFilter(this);
    for (QObject* child : window->children()) {
        if (child != this && child->isWidgetType())
            child->installEventFilter(this);
    }
    inputFilter_ = new InputFilter(
        this, [this](QObject* receiver, QEvent* event) { return filterInput(receiver, event); });
}

OverlayLayer::~OverlayLayer() {
    // The entries go with the layer's children; they must not call back into a half-gone layer.
    for (OverlayEntry* entry : std::as_const(entries_)) entry->layer_ = nullptr;
    entries_.clear();
    if (filtering_)
        qApp->removeEventFilter(inputFilter_);
    disconnect(focusWatch_);
}

OverlayEntry* OverlayLayer::insert(OverlayKind kind, QWidget* content, OverlayOptions options) {
    Q_ASSERT(content);
    auto* entry = new OverlayEntry(this, kind, content, std::move(options));
    place(entry);
    entry->show();
    refresh();
    return entry;
}

// On top of the entry's band: toasts above everything, every other kind below the toasts.
void OverlayLayer::place(OverlayEntry* entry) {
    if (entry->kind() == OverlayKind::Toast) {
        entries_.append(entry);
        return;
    }
    const auto firstToast = std::find_if(entries_.begin(), entries_.end(), [](OverlayEntry* e) {
        return e->kind() == OverlayKind::Toast;
    });
    entries_.insert(firstToast, entry);
}

OverlayEntry* OverlayLayer::activeModal() const {
    return modal_;
}

bool OverlayLayer::isBlocked(const QWidget* widget) const {
    if (!modal_ || !widget || !window_ || widget->window() != window_)
        return false;
    for (const QWidget* each = widget; each && each != window_; each = each->parentWidget()) {
        if (each == this)
            return false;
        if (each->parentWidget() == this) {
            // Entries above the barrier (a menu opened from the dialog, toasts) stay usable.
            const auto* entry = qobject_cast<const OverlayEntry*>(each);
            return !entry || entries_.indexOf(const_cast<OverlayEntry*>(entry)) <
                                 entries_.indexOf(modal_.data());
        }
    }
    return true;
}

void OverlayLayer::detach(OverlayEntry* entry) {
    if (entry->state_ == OverlayEntry::State::Removed)
        entries_.removeOne(entry);
    updateModal();
    restoreFocusFrom(entry);
    refresh();
}

// After any change of the entries: their stacking, their places (a toast moves up when another
// comes), the input filter, the pointer's route, the barrier and the focus.
void OverlayLayer::refresh() {
    for (OverlayEntry* entry : std::as_const(entries_)) {
        entry->raise();
        entry->relayout();
    }
    const bool any = !entries_.isEmpty();
    if (any != filtering_) {
        filtering_ = any;
        if (any) {
            qApp->installEventFilter(inputFilter_);
        } else {
            qApp->removeEventFilter(inputFilter_);
        }
    }
    routePointer(mapFromGlobal(QCursor::pos()));
    if (any) {
        raise();
        show();
    } else {
        hide();
    }
    updateModal();
}

void OverlayLayer::updateModal() {
    modal_ = nullptr;
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
        if ((*it)->isModal() && !(*it)->isClosing()) {
            modal_ = *it;
            break;
        }
    }
    if (modal_ && !focusWatch_) {
        focusWatch_ =
            connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
                if (modal_ && now && isBlocked(now))
                    focusInto(modal_);
            });
    } else if (!modal_ && focusWatch_) {
        disconnect(focusWatch_);
        focusWatch_ = {};
    }
    if (modal_ && window_) {
        QWidget* focus = window_->focusWidget();
        if (!focus || isBlocked(focus))
            focusInto(modal_);
    }
}

// Into the widget of `entry` that had focus last, or the entry itself, so that no key reaches
// the page while the dialog decides where its own focus goes.
void OverlayLayer::focusInto(OverlayEntry* entry) {
    QWidget* target = entry->focusWidget();
    if (!target || !entry->isAncestorOf(target) || !target->isVisible() || !target->isEnabled()) {
        target = entry;
    }
    target->setFocus(Qt::OtherFocusReason);
}

// Focus inside a leaving entry goes back where it was when the entry opened.
void OverlayLayer::restoreFocusFrom(OverlayEntry* entry) {
    QWidget* focus = window_ ? window_->focusWidget() : nullptr;
    if (!focus || (focus != entry && !entry->isAncestorOf(focus)))
        return;
    QWidget* before = entry->focusBefore_;
    if (before && before != entry && !entry->isAncestorOf(before) && before->isVisible() &&
        before->isEnabled() && !isBlocked(before)) {
        before->setFocus(Qt::OtherFocusReason);
    } else if (modal_) {
        focusInto(modal_);
    } else {
        focus->clearFocus();
    }
}

// Tab in any entry comes here through the entry; under a barrier it goes round the dialog's
// widgets only.
bool OverlayLayer::focusNextPrevChild(bool next) {
    if (modal_)
        return modal_->cycleFocus(next);
    return QWidget::focusNextPrevChild(next);
}

// Only the entry under the pointer (or the barrier of the topmost dialog) is visible to hit
// testing; with none, the whole layer is transparent and the page gets the pointer.
void OverlayLayer::routePointer(const QPoint& layerPoint) {
    OverlayEntry* target = nullptr;
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
        if ((*it)->wantsPointerAt(layerPoint)) {
            target = *it;
            break;
        }
    }
    setTransparent(this, target == nullptr);
    for (OverlayEntry* entry : std::as_const(entries_)) setTransparent(entry, entry != target);
}

void OverlayLayer::notifyOutsidePress(const QPoint& layerPoint) {
    QList<QPointer<OverlayEntry>> told;
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
        OverlayEntry* entry = *it;
        if (entry->isClosing() || !entry->acceptsInput_)
            continue;
        if (entry->content_ && entry->content_->geometry().contains(layerPoint))
            break;
        if (entry->isModal())
            break;  // its barrier takes the press and tells the dialog
        if (entry->watchOutsidePress_ && !entry->anchorRect().contains(layerPoint)) {
            told.append(entry);
        }
    }
    for (const QPointer<OverlayEntry>& entry : std::as_const(told)) {
        if (entry && !entry->isClosing())
            Q_EMIT entry->outsidePressed();
    }
}

bool OverlayLayer::filterInput(QObject* receiver, QEvent* event) {
    if (receiver->isWindowType()) {
        if (!window_ || receiver != window_->windowHandle())
            return false;
        const std::optional<QPoint> point = windowPoint(event);
        if (!point)
            return false;
        const QPoint layerPoint = mapFrom(window_, *point);
        if (event->type() == QEvent::MouseButtonPress)
            notifyOutsidePress(layerPoint);
        routePointer(layerPoint);
        return false;
    }
    if (!modal_ || !isBlockableInput(event))
        return false;
    return blocksReceiver(receiver);
}

// Input sent straight to a widget (or a shortcut of one) below the barrier is dropped.
bool OverlayLayer::blocksReceiver(QObject* receiver) const {
    if (receiver->isWidgetType())
        return isBlocked(static_cast<QWidget*>(receiver));
    if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) {
        return isBlocked(qobject_cast<QWidget*>(shortcut->parent()));
    }
    if (auto* action = qobject_cast<QAction*>(receiver)) {
        bool any = false;
        for (QObject* object : action->associatedObjects()) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (!widget)
                continue;
            if (!isBlocked(widget))
                return false;
            any = true;
        }
        return any;
    }
    return false;
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Resize) {
            setGeometry(window_->rect());
            for (OverlayEntry* entry : std::as_const(entries_)) {
                entry->setGeometry(rect());
                entry->relayout();
            }
        } else if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child->isWidgetType()) {
                child->installEventFilter(this);
                raise();
            }
        }
        return false;
    }
    // A sibling raised after us (a page transition's snapshot) must not cover the entries.
    if (event->type() == QEvent::ZOrderChange && watched->parent() == window_)
        raise();
    return false;
}

}  // namespace vellutara::kit
