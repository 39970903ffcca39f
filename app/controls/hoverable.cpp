/*
 * Turns pointer, Space and assistive input into hover and press flags, a repaint and a tap.
 * Pointer events arrive through event() and the mouse handlers, which change the flags by way of
 * setPointerInside() and setPressed(); paintEvent() then hands the flags to the builder. Hover and
 * activity are derived from the stored fields, so a setter that changes one compares the derived
 * value before and after to decide what to announce. The accessible interface in the unnamed
 * namespace reads the same flags and presses through activate().
 */
#include "controls/hoverable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace vellutara {
namespace {

// What assistive technology sees of a pressable surface: a button it can press, disabled
// while the surface takes no taps.
class PressableAccessible final : public QAccessibleWidget {
public:
    explicit PressableAccessible(Hoverable* surface)
        : QAccessibleWidget(surface, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Keeps the base class's own reasons for being disabled and adds the lack of a tap or of
        // interactivity.
        state.disabled = state.disabled || !surface()->isActive();
        state.pressed = surface()->isPressed();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (surface()->isActive())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            surface()->activate();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    Hoverable* surface() const { return static_cast<Hoverable*>(widget()); }
};

// The cast also matches subclasses of the surface; null for other objects lets Qt go on looking
// for an interface.
QAccessibleInterface* pressableFactory(const QString&, QObject* object) {
    if (auto* surface = qobject_cast<Hoverable*>(object))
        return new PressableAccessible(surface);
    return nullptr;
}

void installAccessibleFactory() {
    // The static's initializer runs once per process, however many surfaces are constructed.
    static const bool installed = [] {
        QAccessible::installFactory(pressableFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

Hoverable::Hoverable(QWidget* parent) : Hoverable(HoverableOptions{}, parent) {}

Hoverable::Hoverable(HoverableOptions options, QWidget* parent)
    : QWidget(parent),
      builder_(std::move(options.builder)),
      onTap_(std::move(options.onTap)),
      cursor_(options.cursor),
      enabled_(options.enabled) {
    installAccessibleFactory();
    // Repainting on enter and leave is done by setPointerInside(), so Qt need not add its own.
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(false);
    updateCursor();
}

Hoverable::~Hoverable() = default;

void Hoverable::setBuilder(HoverableBuilder builder) {
    builder_ = std::move(builder);
    update();
}

void Hoverable::setOnTap(std::function<void()> onTap) {
    // Swapping one tap for another leaves the surface active, so a press in progress survives and
    // nothing is announced; only gaining or losing a tap counts.
    const bool wasActive = isActive();
    onTap_ = std::move(onTap);
    if (!isActive())
        setPressed(false);
    updateCursor();
    if (wasActive != isActive()) {
        QAccessible::State changed;
        // Marks which flag changed, not its new value; readers get that from
        // PressableAccessible::state().
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void Hoverable::setCursorShape(std::optional<Qt::CursorShape> cursor) {
    cursor_ = cursor;
    updateCursor();
}

void Hoverable::setInteractive(bool enabled) {
    if (enabled == enabled_)
        return;
    // Both must be read before enabled_ changes, as both derive from it. With the pointer inside,
    // disabling emits hoveredChanged(false) while pointerInside_ stays true, so enabling again
    // emits hoveredChanged(true) without a new Enter.
    const bool wasHovered = isHovered();
    const bool wasActive = isActive();
    enabled_ = enabled;
    if (!isActive())
        setPressed(false);
    updateCursor();
    if (wasHovered != isHovered())
        Q_EMIT hoveredChanged(isHovered());
    if (wasActive != isActive()) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void Hoverable::activate() {
    if (isActive())
        tap();
}

// Never runs the tap itself: the caller acts when `release` is set. Auto-repeats are not taken, so
// holding the key gives one press.
bool Hoverable::takeSpace(QKeyEvent* event, bool& release) {
    release = false;
    if (event->key() != Qt::Key_Space || event->isAutoRepeat())
        return false;
    if (event->type() == QEvent::KeyPress) {
        if (!isActive())
            return false;
        event->accept();
        setPressed(true);
        return true;
    }
    // The press may have been dropped while the key was down, for example by
    // setInteractive(false); such a release completes nothing.
    if (!isPressed())
        return false;
    event->accept();
    setPressed(false);
    release = true;
    return true;
}

void Hoverable::setPressed(bool pressed) {
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    update();
    Q_EMIT pressedChanged(pressed_);
}

void Hoverable::tap() {
    // The tap may close the page that holds this surface: run a copy, touch nothing after.
    const std::function<void()> run = onTap_;
    if (run)
        run();
}

// While not interactive, the flag still changes but no signal goes out, since isHovered() stays
// false.
void Hoverable::setPointerInside(bool inside) {
    if (inside == pointerInside_)
        return;
    const bool wasHovered = isHovered();
    pointerInside_ = inside;
    update();
    if (wasHovered != isHovered())
        Q_EMIT hoveredChanged(isHovered());
}

void Hoverable::updateCursor() {
    // An explicit shape wins over activity. Call this after any change to cursor_, onTap_ or
    // enabled_.
    setCursor(cursor_.value_or(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor));
}

bool Hoverable::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            setPointerInside(true);
            break;
        case QEvent::Leave:
            setPointerInside(false);
            break;
        case QEvent::Hide:
            // A hidden surface gets no leave: it is neither hovered nor held any more.
            setPressed(false);
            setPointerInside(false);
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void Hoverable::mousePressEvent(QMouseEvent* event) {
    // An inactive surface lets the press reach what lies behind it, such as a clickable row.
    if (!isActive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setPressed(true);
}

void Hoverable::mouseMoveEvent(QMouseEvent* event) {
    // Dragged off the surface: the press is cancelled and the release taps nothing.
    if (pressed_ && !rect().contains(event->position().toPoint()))
        setPressed(false);
    event->accept();
}

void Hoverable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Saved first because setPressed(false) clears it. After a drag off the surface and back it is
    // already false, so releasing inside runs no tap.
    const bool wasPressed = pressed_;
    setPressed(false);
    if (wasPressed && isActive() && rect().contains(event->position().toPoint()))
        tap();
}

void Hoverable::paintEvent(QPaintEvent*) {
    if (!builder_)
        return;
    QPainter painter(this);
    builder_(painter, *this, isHovered(), pressed_);
}

}  // namespace vellutara
