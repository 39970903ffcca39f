#include "accessible_read.h"

#include "controls/common_blocks.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QSet>
#include <QWidget>

namespace vellutara::test {
namespace {

// Deep enough for any real tree; a cycle in the children an interface reports stops here
// rather than running out of stack.
constexpr int kMaxDepth = 64;

class Reader {
public:
    void readObject(QObject* object) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
        if (!face)
            return;
        if (face->object() != object) {
            reading.faults << QStringLiteral("%1 \"%2\" answers for %3")
                                  .arg(QString::fromLatin1(object->metaObject()->className()),
                                       object->objectName(),
                                       face->object()
                                           ? QString::fromLatin1(
                                                 face->object()->metaObject()->className())
                                           : QStringLiteral("nothing"));
        }
        read(face, 0);
    }

    AccessibleReading reading;

private:
    void read(QAccessibleInterface* face, int depth) {
        if (!face || depth > kMaxDepth || seen_.contains(face))
            return;
        seen_.insert(face);
        if (!face->isValid()) {
            reading.faults << QStringLiteral("an invalid interface of role %1").arg(face->role());
            return;
        }
        ++reading.interfaces;
        const QString name = face->text(QAccessible::Name);
        face->text(QAccessible::Description);
        face->text(QAccessible::Value);
        face->text(QAccessible::Help);
        face->state();
        face->rect();
        if (!name.isEmpty())
            ++reading.named;
        const QAccessible::Role role = face->role();
        if (role == QAccessible::Row || role == QAccessible::ListItem ||
            qobject_cast<RowCard*>(face->object()))
            ++reading.rows;
        const int count = face->childCount();
        for (int i = 0; i < count; ++i) read(face->child(i), depth + 1);
    }

    QSet<QAccessibleInterface*> seen_;
};

}  // namespace

AccessibleReading readAccessibleTree(QWidget* root) {
    Reader reader;
    reader.readObject(root);
    for (QObject* object : root->findChildren<QObject*>()) reader.readObject(object);
    return reader.reading;
}

}  // namespace vellutara::test
