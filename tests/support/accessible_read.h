#pragma once

// Reads a window as a screen reader does: every object's accessible interface, its name,
// description, value, help, role, state and place, and the children the interface itself
// reports (rows and cells that are not widgets of their own).

#include <QString>
#include <QStringList>

class QWidget;

namespace vellutara::test {

struct AccessibleReading {
    int interfaces = 0;  // interfaces read, the ones reached through a parent's children too
    int named = 0;       // of those, the ones with a non-empty name
    int rows = 0;        // rows, list items and row cards among them
    QStringList faults;  // interfaces that answer for another object, or are not valid
};

// Every QObject under `root` (hidden ones too: a reader can be asked about them) and every
// child interface reachable from them, each read once.
AccessibleReading readAccessibleTree(QWidget* root);

}  // namespace vellutara::test
