#include "controls/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace vellutara {
namespace {

constexpr char kRoleProperty[] = "_vellutara_accessible_role";

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(roleFactory); });
    widget->setProperty(kRoleProperty, int(role));
}

}  // namespace vellutara
