/*
 * Roles and shown texts are kept as dynamic properties on the widget itself. One factory,
 * installed in Qt on first use, reads them back when an accessible interface is requested and
 * answers null for widgets without a role, leaving those to Qt's other factories.
 */
#include "controls/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace vellutara {
namespace {

constexpr char kRoleProperty[] = "_vellutara_accessible_role";
constexpr char kShownTextProperty[] = "_vellutara_shown_text";

class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value)
            return QAccessibleWidget::text(kind);
        // Read from the property at each request, so an existing interface follows later changes.
        // A value equal to the name comes back empty, otherwise it would be read out twice.
        const QString shown = object()->property(kShownTextProperty).toString();
        return shown == QAccessibleWidget::text(QAccessible::Name) ? QString() : shown;
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(roleFactory); });
    widget->setProperty(kRoleProperty, int(role));
}

void setAccessibleShownText(QWidget* widget, const QString& text) {
    if (widget->property(kShownTextProperty).toString() == text)
        return;
    widget->setProperty(kShownTextProperty, text);
    // Without a role there is no interface here to report the value, so only the property is
    // stored.
    if (widget->property(kRoleProperty).isValid()) {
        QAccessibleValueChangeEvent event(widget, text);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace vellutara
