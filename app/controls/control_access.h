#pragma once

// What screen readers are told about a custom-painted control: its kind (role), its name when
// none was set with setAccessibleName, its value, whether it is checked, and its default
// action. Without it a painted widget is invisible to assistive technology.

#include <QAccessible>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vellutara {

struct ControlAccess {
    QAccessible::Role role = QAccessible::Client;
    // Used when the widget's accessible name is empty.
    std::function<QString()> name;
    std::function<QString()> value;
    // Set for controls that can be checked: their state now.
    std::function<bool()> checked;
    // Whether the control takes its action now (default: while the widget is enabled).
    std::function<bool()> active;
    // The default action (press, toggle); absent: none.
    std::function<void()> press;
};

// Describes `widget` to assistive technology for as long as it lives. Call it in the
// control's constructor, before anything asks about the widget.
void setControlAccess(QWidget* widget, ControlAccess access);

// Tells assistive technology that the state (checked, enabled) or the value changed.
void notifyAccessState(QWidget* widget);
void notifyAccessValue(QWidget* widget);

}  // namespace vellutara
