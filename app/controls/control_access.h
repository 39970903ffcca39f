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

class Hoverable;

struct ControlAccess {
    QAccessible::Role role = QAccessible::Client;
    // Used when the widget's accessible name is empty.
    std::function<QString()> name;
    std::function<QString()> value;
    // Read under the name (a select's placeholder while nothing is chosen).
    std::function<QString()> description;
    // Set for controls that can be checked: their state now.
    std::function<bool()> checked;
    // Set for items of a list or tabs of a view switch: whether this one is the current one.
    std::function<bool()> selected;
    // Whether the control takes its action now (default: while the widget is enabled).
    std::function<bool()> active;
    // The default action (press, toggle); absent: none.
    std::function<void()> press;
};

// Describes `widget` to assistive technology for as long as it lives. A later call replaces
// the description, also the one a base class gave (a field box that is a date field, a button
// that is one option of a choice).
void setControlAccess(QWidget* widget, ControlAccess access);

// Tells assistive technology that the state (checked, selected, enabled) or the value changed.
void notifyAccessState(QWidget* widget);
void notifyAccessValue(QWidget* widget);

// Describes a pressable surface (a button) as one option of a choice: a radio button checked
// while `chosen`, or, where the choice switches the view, a page tab selected while `chosen`.
// Its owner calls notifyAccessState on each option when the choice changes.
void setChoiceAccess(Hoverable* option, QAccessible::Role role, std::function<bool()> chosen);

// Names the controls in `scope`'s subtree for screen readers (the caption of a form field).
// Unlike the assistant's label (UiFieldLabel), a form that keeps a control from the assistant
// still names it for a person.
void setAccessCaption(QWidget* scope, const QString& caption);
// The caption of the nearest captioned scope at or above `control` within its window, else the
// assistant's label around it; empty when there is neither.
QString accessCaption(const QWidget* control);

}  // namespace vellutara
