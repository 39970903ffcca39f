#pragma once

// Walks a window as a screen reader does: from the window's own accessible interface down,
// through the children each interface reports, in that order. What a walk does not reach a
// screen reader never hears, whatever interfaces its objects have.

#include <QAccessible>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAccessibleInterface;
class QWidget;

namespace vellutara::test {

struct WalkedInterface {
    QString name;
    QString description;
    QString value;
    QAccessible::Role role = QAccessible::NoRole;
    QAccessible::State state;
    // The object it answers for; none for a child such as a table cell.
    QPointer<QObject> object;
    int depth = 0;
};

struct AccessibleWalk {
    // In reading order.
    std::vector<WalkedInterface> reached;

    // The interface answering for `object`; null when the walk did not reach it.
    const WalkedInterface* of(const QObject* object) const;
    // The first of `role` named `name`; null when there is none.
    const WalkedInterface* find(QAccessible::Role role, const QString& name) const;
    // Every one of `role`.
    std::vector<const WalkedInterface*> all(QAccessible::Role role) const;
    // The interfaces under the one answering for `object` (not it), in reading order.
    std::vector<const WalkedInterface*> under(const QObject* object) const;
    // One line an interface, indented by depth: what a failing check prints.
    QString dump() const;
};

// From the interface of `widget`'s window.
AccessibleWalk walkFromWindow(QWidget* widget);

// Visits `root` and then, depth first, the children each interface reports, in the order it
// reports them, each valid interface once; `visit` says whether to go below the one it is given.
void walkDown(QAccessibleInterface* root,
              const std::function<bool(QAccessibleInterface* face, int depth)>& visit);

}  // namespace vellutara::test
