/*
 * Goes down a tree of accessible interfaces, parents before children, and can record it as a flat
 * list to search. The tree survives in that list only as order and depth: what lies below an entry
 * is the run after it with greater depth, so `reached` must not be sorted or filtered. Strings and
 * states are taken during the walk and do not follow later changes, and the lookups return
 * pointers into `reached` that hold only while it is unchanged.
 */
#include "accessible_walk.h"

#include <QAccessibleInterface>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace vellutara::test {
namespace {

// Deeper than any real tree; a cycle in reported children stops here.
constexpr int kMaxWalkDepth = 80;

void walkInterface(QAccessibleInterface* face, int depth, QSet<QAccessibleInterface*>& seen,
                   const std::function<bool(QAccessibleInterface*, int)>& visit) {
    // An invalid interface is passed over together with everything below it, before any text is
    // asked of it.
    if (!face || !face->isValid() || depth > kMaxWalkDepth || seen.contains(face))
        return;
    seen.insert(face);
    // False skips only what lies below this interface; its siblings are still visited.
    if (!visit(face, depth))
        return;
    const int count = face->childCount();
    for (int i = 0; i < count; ++i) walkInterface(face->child(i), depth + 1, seen, visit);
}

}  // namespace

const WalkedInterface* AccessibleWalk::of(const QObject* object) const {
    for (const WalkedInterface& face : reached) {
        // Entries without an object hold a null pointer, so a null `object` would match the first
        // of them but for this test.
        if (object && face.object == object)
            return &face;
    }
    return nullptr;
}

const WalkedInterface* AccessibleWalk::find(QAccessible::Role role, const QString& name) const {
    for (const WalkedInterface& face : reached) {
        if (face.role == role && face.name == name)
            return &face;
    }
    return nullptr;
}

std::vector<const WalkedInterface*> AccessibleWalk::all(QAccessible::Role role) const {
    std::vector<const WalkedInterface*> found;
    for (const WalkedInterface& face : reached) {
        if (face.role == role)
            found.push_back(&face);
    }
    return found;
}

std::vector<const WalkedInterface*> AccessibleWalk::under(const QObject* object) const {
    std::vector<const WalkedInterface*> found;
    const auto start = std::find_if(
        reached.begin(), reached.end(),
        [object](const WalkedInterface& face) { return object && face.object == object; });
    if (start == reached.end())
        return found;
    // With depths 0, 1, 2, 2, 1, starting at the second entry gives the two at depth 2 and stops
    // at the last, a sibling.
    for (auto it = start + 1; it != reached.end() && it->depth > start->depth; ++it)
        found.push_back(&*it);
    return found;
}

QString AccessibleWalk::dump() const {
    QString text;
    for (const WalkedInterface& face : reached) {
        // Only the hidden entry's own line is dropped; visible ones below it still print at their
        // own depth.
        if (face.state.invisible)
            continue;
        text += QString(face.depth * 2, QLatin1Char(' '));
        text += QStringLiteral("role %1 \"%2\"").arg(int(face.role)).arg(face.name);
        if (!face.value.isEmpty())
            text += QStringLiteral(" = \"%1\"").arg(face.value);
        if (face.state.checked)
            text += QStringLiteral(" checked");
        if (face.state.selected)
            text += QStringLiteral(" selected");
        if (face.object)
            text += QStringLiteral(" (%1)").arg(
                QString::fromLatin1(face.object->metaObject()->className()));
        text += QLatin1Char('\n');
    }
    return text;
}

void walkDown(QAccessibleInterface* root,
              const std::function<bool(QAccessibleInterface* face, int depth)>& visit) {
    // A new set for each call, so one walk does not hide interfaces from the next.
    QSet<QAccessibleInterface*> seen;
    walkInterface(root, 0, seen, visit);
}

AccessibleWalk walkFromWindow(QWidget* widget) {
    AccessibleWalk walk;
    if (!widget)
        return walk;
    // Starts at the window, so any widget in it gives the same walk.
    walkDown(QAccessible::queryAccessibleInterface(widget->window()),
             [&walk](QAccessibleInterface* face, int depth) {
                 walk.reached.push_back({.name = face->text(QAccessible::Name),
                                         .description = face->text(QAccessible::Description),
                                         .value = face->text(QAccessible::Value),
                                         .role = face->role(),
                                         .state = face->state(),
                                         .object = face->object(),
                                         .depth = depth});
                 return true;
             });
    return walk;
}

}  // namespace vellutara::test
