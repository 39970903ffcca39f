/*
 * Keeps a table of accessibility descriptions by widget and answers assistive technology from it.
 * setControlAccess fills the table and puts a factory in front of Qt's others; the interfaces that
 * factory makes look the widget up again at each question, so the callbacks report the state of
 * that moment. A change on screen is announced only when the owner calls a notify function.
 * Captions take a separate path: they are properties on container widgets, found by walking up
 * from the control.
 */
#include "controls/control_access.h"

#include "controls/hoverable.h"
#include "core/ui_fields.h"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace vellutara {
namespace {

constexpr char kCaptionProperty[] = "_vellutara_access_caption";

// Keyed by address, which a later object may reuse, so an entry must go when its widget is
// destroyed.
QHash<const QObject*, ControlAccess>& accesses() {
    static QHash<const QObject*, ControlAccess> map;
    return map;
}

class ControlAccessible final : public QAccessibleWidget {
public:
    ControlAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        const ControlAccess* access = find();
        // A name set on the widget itself wins over the callback; the base class then returns it.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty() && access &&
            access->name) {
            return access->name();
        }
        if (kind == QAccessible::Value && access && access->value)
            return access->value();
        if (kind == QAccessible::Description && access && access->description &&
            widget()->accessibleDescription().isEmpty())
            return access->description();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const ControlAccess* access = find()) {
            if (access->checked) {
                state.checkable = true;
                state.checked = access->checked();
            }
            if (access->selected) {
                state.selectable = true;
                state.selected = access->selected();
            }
            // This can only add the disabled state; the base class has already set it for a
            // disabled widget.
            if (access->active && !access->active())
                state.disabled = true;
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        const ControlAccess* access = find();
        if (access && access->press && isActive(*access))
            names.prepend(actionName());
        return names;
    }

    void doAction(const QString& name) override {
        const ControlAccess* access = find();
        // Activity is tested again here, as it may have changed since the action names were read.
        if (access && access->press && name == actionName() && isActive(*access)) {
            // The action may delete the widget: run a copy.
            const std::function<void()> press = access->press;
            press();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // The pointer leads into the table and holds only until an entry is inserted or removed.
    const ControlAccess* find() const {
        const auto found = accesses().constFind(object());
        return found == accesses().cend() ? nullptr : &*found;
    }

    bool isActive(const ControlAccess& access) const {
        return widget()->isEnabled() && (!access.active || access.active());
    }

    // The presence of `checked` decides, not its result: an unchecked box still offers toggle.
    QString actionName() const {
        return find() && find()->checked ? QAccessibleActionInterface::toggleAction()
                                         : QAccessibleActionInterface::pressAction();
    }
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    const auto found = accesses().constFind(object);
    // Null makes Qt ask the next factory.
    if (found == accesses().cend() || !object->isWidgetType())
        return nullptr;
    return new ControlAccessible(static_cast<QWidget*>(object), found->role);
}

}  // namespace

void setControlAccess(QWidget* widget, ControlAccess access) {
    auto& map = accesses();
    // Connected once per widget: a second description finds the entry present and only replaces
    // it.
    if (!map.contains(widget)) {
        QObject::connect(widget, &QObject::destroyed, [widget] { accesses().remove(widget); });
    }
    const QAccessible::Role role = access.role;
    map.insert(widget, std::move(access));
    // Factories are asked newest first, and the pressable surface's own answers for every
    // one of its subclasses: this one goes (back) to the front.
    QAccessible::removeFactory(controlFactory);
    QAccessible::installFactory(controlFactory);
    // An interface made before (for the base class, or with another role) is kept by Qt for
    // the widget's life: it goes, so the next question gets this description.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    // An interface of this class with the same role stays, since it reads the new callbacks from
    // the table. Its role is fixed at construction, so going from Button to RadioButton takes a
    // new one.
    if (made && (!dynamic_cast<ControlAccessible*>(made) || made->role() != role))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void notifyAccessState(QWidget* widget) {
    // These flags mark which states may have changed, not their new values; those come from
    // state().
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void notifyAccessValue(QWidget* widget) {
    QAccessibleValueChangeEvent event(widget, QVariant());
    QAccessible::updateAccessibility(&event);
}

void setChoiceAccess(Hoverable* option, QAccessible::Role role, std::function<bool()> chosen) {
    ControlAccess access{.role = role,
                         .active = [option] { return option->isActive(); },
                         .press =
                             [option] {
                                 option->activate();
                             }};
    // This also settles the action's name: a RadioButton gets `checked` and offers toggle, a
    // PageTab leaves it empty and offers press.
    if (role == QAccessible::PageTab)
        access.selected = std::move(chosen);
    else
        access.checked = std::move(chosen);
    setControlAccess(option, std::move(access));
}

void setAccessCaption(QWidget* scope, const QString& caption) {
    scope->setProperty(kCaptionProperty, caption);
}

QString accessCaption(const QWidget* control) {
    // The window's own caption is not read, and a control that is itself a window goes straight to
    // the fallback.
    for (const QWidget* widget = control; widget && !widget->isWindow();
         widget = widget->parentWidget()) {
        // An empty caption is still a valid property, so it ends the search and hides captions
        // further up.
        const QVariant caption = widget->property(kCaptionProperty);
        if (caption.isValid())
            return caption.toString();
    }
    return UiFieldLabel::of(control).value_or(QString());
}

}  // namespace vellutara
