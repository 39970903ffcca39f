#pragma once

// Reads a window as a screen reader does: every object's accessible interface, its name,
// description, value, help, role, state and place, and the children the interface itself
// reports (rows and cells that are not widgets of their own).

#include <QAccessible>
#include <QPointer>
#include <QRect>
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
    // What its text interface holds, when it has one.
    QString text;
    QAccessible::State state;
    // On the screen.
    QRect rect;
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
    // Every interface read: the window's objects first, each with what it reports below it.
    std::vector<AccessibleEntry> entries;
    // What a screen reader reaches: the window's interface and, depth first, every child
    // each interface reports (child(i)), in the order it reports them.
    std::vector<AccessibleEntry> walked;

    // The first entry of `role` whose name is `name`; null when there is none.
    const AccessibleEntry* find(QAccessible::Role role, const QString& name) const;
};

// Whether `role` is one of the controls a person acts on.
bool interactiveRole(int role);

// Every QObject under `root` (hidden ones too: a reader can be asked about them) and every
// child interface reachable from them, each read once; and the walk down from `root`'s own
// interface a screen reader takes.
AccessibleReading readAccessibleTree(QWidget* root);

// A fault the walk finds, with the widget it is about so a suite can tell its kind.
struct WalkFault {
    QPointer<QWidget> widget;
    QString line;
};

// The texts `root` shows that the walk never says: a shown label, painted text, badge, stat
// card or button text none of whose interfaces from its own up to the window carries as a
// name, description, value or text. One line each: the text, its widget and where it sits.
std::vector<WalkFault> unheardTexts(QWidget* root, const AccessibleReading& reading);

// Shown controls whose interface in the walk does not carry what they show: a check box,
// switch, checkable button or segment not checkable or not as checked as drawn; a line edit,
// drop-down or date field without the text it shows as its value. One line each.
std::vector<WalkFault> unstatedControls(QWidget* root, const AccessibleReading& reading);

// Lists whose rows are walked in another order than they stand on screen (top to bottom,
// then left to right). Rows are row cards, pressable rows and interfaces of the row and list
// item roles, grouped by the list (scroll area) holding them; one line per list, naming the
// first row read out of its place.
std::vector<WalkFault> rowOrderFaults(QWidget* root, const AccessibleReading& reading);

}  // namespace vellutara::test
