#include "accessible_read.h"

#include "controls/common_blocks.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QSet>
#include <QWidget>

namespace vellutara::test {
namespace {

// "QPushButton \"save\" (role 43) in MailReader > QScrollArea > …": enough to find the
// widget that makes an unnamed control.
QString placeOf(QAccessibleInterface* face) {
    QObject* object = face->object();
    for (QAccessibleInterface* up = face; !object && up; up = up->parent()) object = up->object();
    QString place = QStringLiteral("role %1").arg(int(face->role()));
    if (face->state().invisible)
        place += QStringLiteral(", hidden");
    if (!object)
        return place;
    place = QStringLiteral("%1 \"%2\" (%3)")
                .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(),
                     place);
    QStringList chain;
    for (QObject* parent = object->parent(); parent && chain.size() < 6;
         parent = parent->parent()) {
        QString step = QString::fromLatin1(parent->metaObject()->className());
        if (!parent->objectName().isEmpty())
            step += QStringLiteral(" \"%1\"").arg(parent->objectName());
        else if (auto* widget = qobject_cast<QWidget*>(parent);
                 widget && !widget->accessibleName().isEmpty())
            step += QStringLiteral(" [%1]").arg(widget->accessibleName());
        chain << step;
    }
    return place + QStringLiteral(" in ") + chain.join(QStringLiteral(" < "));
}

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
        const QString description = face->text(QAccessible::Description);
        const QString value = face->text(QAccessible::Value);
        face->text(QAccessible::Help);
        const QAccessible::State state = face->state();
        face->rect();
        if (!name.isEmpty())
            ++reading.named;
        const QAccessible::Role role = face->role();
        reading.entries.push_back({.name = name,
                                   .description = description,
                                   .value = value,
                                   .role = role,
                                   .hidden = bool(state.invisible),
                                   .object = face->object()});
        if (name.isEmpty() && interactiveRole(role))
            reading.unnamed << placeOf(face);
        if (role == QAccessible::Row || role == QAccessible::ListItem ||
            qobject_cast<RowCard*>(face->object()))
            ++reading.rows;
        const int count = face->childCount();
        for (int i = 0; i < count; ++i) read(face->child(i), depth + 1);
    }

    QSet<QAccessibleInterface*> seen_;
};

}  // namespace

const AccessibleEntry* AccessibleReading::find(QAccessible::Role role, const QString& name) const {
    for (const AccessibleEntry& entry : entries) {
        if (entry.role == role && entry.name == name)
            return &entry;
    }
    return nullptr;
}

bool interactiveRole(int role) {
    switch (QAccessible::Role(role)) {
        case QAccessible::PushButton:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ButtonDropGrid:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::Dial:
        case QAccessible::EditableText:
        case QAccessible::List:
        case QAccessible::PageTab:
        case QAccessible::PageTabList:
            return true;
        default:
            return false;
    }
}

AccessibleReading readAccessibleTree(QWidget* root) {
    Reader reader;
    reader.readObject(root);
    for (QObject* object : root->findChildren<QObject*>()) reader.readObject(object);
    return reader.reading;
}

}  // namespace vellutara::test
