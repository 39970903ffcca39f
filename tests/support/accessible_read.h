#pragma once

// Reads a window as a screen reader does: every object's accessible interface, its name,
// description, value, help, role, state and place, and the children the interface itself
// reports (rows and cells that are not widgets of their own).

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace vellutara::test {

// One interface as a screen reader is told about it.
struct AccessibleEntry {
    QString name;
    QString description;
    QString value;
    QAccessible::Role role = QAccessible::NoRole;
    bool hidden = false;
    // The object it answers for; none for a child such as a table cell.
    QPointer<QObject> object;
};

struct AccessibleReading {
    int interfaces = 0;  // interfaces read, the ones reached through a parent's children too
    int named = 0;       // of those, the ones with a non-empty name
    int rows = 0;        // rows, list items and row cards among them
    QStringList faults;  // interfaces that answer for another object, or are not valid
    // Controls a person acts on (buttons, fields, check boxes, combos, sliders, lists, tabs)
    // whose name is empty: a screen reader can only say what kind of thing they are. Each
    // entry says the control's role, class and object name and where it sits.
    QStringList unnamed;
    // Every interface read, in reading order.
    std::vector<AccessibleEntry> entries;

    // The first entry of `role` whose name is `name`; null when there is none.
    const AccessibleEntry* find(QAccessible::Role role, const QString& name) const;
};

// Whether `role` is one of the controls a person acts on.
bool interactiveRole(int role);

// Every QObject under `root` (hidden ones too: a reader can be asked about them) and every
// child interface reachable from them, each read once.
AccessibleReading readAccessibleTree(QWidget* root);

}  // namespace vellutara::test
