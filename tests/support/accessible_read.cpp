/*
 * Reads a widget tree's accessible interfaces in two ways and judges the result against what the
 * widgets show. One pass asks the root and the QObjects under it for their interfaces and fills
 * `entries`; the other goes down from the root's interface alone and fills `walked`, so a control
 * can be in the first and missing from the second. The three checks look only at `walked` and pair
 * its entries with widgets through the object pointer. They read the widgets live but the
 * interfaces as recorded, so they need the same root and a reading taken since the window last
 * changed.
 */
#include "accessible_read.h"

#include "accessible_walk.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/typing_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_date_field.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "controls/v_stat_card.h"
#include "controls/v_switch.h"
#include "kit/lazy_list.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace vellutara::test {
namespace {

// "QPushButton \"save\" (role 43) in MailReader > QScrollArea > …": enough to find the
// widget that makes an unnamed control.
QString placeOf(QAccessibleInterface* face) {
    // A child such as a table cell has no object, so the nearest ancestor that has one lends its
    // class and name. The role and the hidden mark stay those of the child itself.
    QObject* object = face->object();
    for (QAccessibleInterface* up = face; !object && up; up = up->parent()) object = up->object();
    QString place = QStringLiteral("role %1").arg(int(face->role()));
    if (face->state().invisible)
        place += QStringLiteral(", hidden");
    if (!object)
        return place;
    // The role text built above becomes the part in parentheses. One arg() call fills all three
    // places at once, so a percent sign in an object name is not taken for a placeholder.
    place = QStringLiteral("%1 \"%2\" (%3)")
                .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(),
                     place);
    QStringList chain;
    for (QObject* parent = object->parent(); parent && chain.size() < 6;
         parent = parent->parent()) {
        QString step = QString::fromLatin1(parent->metaObject()->className());
        // The accessible name is only a fallback for a parent without an object name; a parent
        // with neither adds its class alone.
        if (!parent->objectName().isEmpty())
            step += QStringLiteral(" \"%1\"").arg(parent->objectName());
        else if (auto* widget = qobject_cast<QWidget*>(parent);
                 widget && !widget->accessibleName().isEmpty())
            step += QStringLiteral(" [%1]").arg(widget->accessibleName());
        chain << step;
    }
    return place + QStringLiteral(" in ") + chain.join(QStringLiteral(" < "));
}

QString textOf(QAccessibleInterface* face) {
    QAccessibleTextInterface* text = face->textInterface();
    // An interface without a text interface gives an empty string, which the checks below treat as
    // saying nothing.
    return text ? text->text(0, text->characterCount()) : QString();
}

// Deep enough for any real tree; a cycle in the children an interface reports stops here
// rather than running out of stack.
constexpr int kMaxDepth = 64;

class Reader {
public:
    // Starts a descent at depth 0 for one object. The mismatch is noted before `read`, so it is
    // reported even when the interface was already read through a parent and `read` returns at
    // once.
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
    // Records one interface and then its children, parent first. An interface is marked as seen
    // before its validity is tested, so an invalid one is reported once. One turned away for its
    // depth is not marked, so a later readObject that starts nearer to it can still read it.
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
        // The help text is asked for but not kept; the call still makes the interface answer.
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
                                   .object = face->object(),
                                   .text = textOf(face),
                                   .state = state,
                                   .rect = face->rect()});
        // Hidden controls are listed too; placeOf adds "hidden" to their line.
        if (name.isEmpty() && interactiveRole(role))
            reading.unnamed << placeOf(face);
        // A single test, so a RowCard that also has a row role counts once. A child without an
        // object casts to null and is judged by its role alone.
        if (role == QAccessible::Row || role == QAccessible::ListItem ||
            qobject_cast<RowCard*>(face->object()))
            ++reading.rows;
        const int count = face->childCount();
        // A null child needs no test here, because `read` returns on it.
        for (int i = 0; i < count; ++i) read(face->child(i), depth + 1);
    }

    // Shared by all readObject calls of one Reader: that is what keeps an interface from being
    // recorded both as its parent's child and as an object of its own. A second reading needs a
    // new Reader.
    QSet<QAccessibleInterface*> seen_;
};

}  // namespace

// Searches `entries`, not `walked`, so a match may be hidden or out of the walk's reach. The name
// must match exactly, case included. The pointer is into `entries` and holds only while that
// vector is neither changed nor destroyed.
const AccessibleEntry* AccessibleReading::find(QAccessible::Role role, const QString& name) const {
    for (const AccessibleEntry& entry : entries) {
        if (entry.role == role && entry.name == name)
            return &entry;
    }
    return nullptr;
}

// Decides which empty names end up in `unnamed`. A role not listed falls to the default and may go
// without a name unreported, as rows and list items do; a new kind of control must be added here
// to be held to having one.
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

// `root` must not be null. It is read separately because findChildren does not return the object
// it is called on, and first, so everything its interface reports comes at the head of `entries`.
AccessibleReading readAccessibleTree(QWidget* root) {
    Reader reader;
    reader.readObject(root);
    for (QObject* object : root->findChildren<QObject*>()) reader.readObject(object);
    std::vector<AccessibleEntry>& walked = reader.reading.walked;
    // walkDown keeps its own set of seen interfaces, so those already read above are recorded
    // again here.
    walkDown(QAccessible::queryAccessibleInterface(root), [&walked](QAccessibleInterface* face, int) {
        const QAccessible::State state = face->state();
        walked.push_back({.name = face->text(QAccessible::Name),
                          .description = face->text(QAccessible::Description),
                          .value = face->text(QAccessible::Value),
                          .role = face->role(),
                          .hidden = bool(state.invisible),
                          .object = face->object(),
                          .text = textOf(face),
                          .state = state,
                          .rect = face->rect()});
        // Goes below every interface, hidden ones included; the checks leave out what is not on
        // show by asking the widget itself.
        return true;
    });
    return reader.reading;
}

namespace {

// Words as a person hears them: the icon glyphs of the bundled font (the private use area) and
// soft hyphens are no words, and runs of spaces or line breaks read as one space.
QString spoken(const QString& text) {
    QString words;
    words.reserve(text.size());
    for (const QChar c : text) {
        // Dropped characters leave no gap: "Ac", a soft hyphen and "count" give "Account". The
        // space left behind by an icon in front of "Save" is trimmed by simplified().
        if (c.category() != QChar::Other_PrivateUse && c != QChar(0x00AD))
            words += c;
    }
    return words.simplified();
}

QString plainText(const QLabel* label) {
    const Qt::TextFormat format = label->textFormat();
    // Markup is stripped only where the label would render it. A label set to plain text keeps
    // "<b>Total</b>" as it stands, since that is what it shows, while a rich one gives "Total".
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The texts a widget draws itself (not those of its children), each with the widget that draws
// it.
std::vector<std::pair<QString, QWidget*>> shownTexts(QWidget* widget) {
    // The first matching type wins, so a type must be tested before any base class of it that is
    // also listed. The second half of each pair is where unheardTexts starts looking for the
    // words.
    if (auto* label = qobject_cast<QLabel*>(widget))
        return {{plainText(label), widget}};
    if (auto* text = qobject_cast<ToneText*>(widget))
        return {{text->text(), widget}};
    if (auto* typing = qobject_cast<TypingText*>(widget))
        return {{typing->revealedText(), widget}};
    if (auto* badge = qobject_cast<VBadge*>(widget))
        return {{badge->options().label, widget}};
    if (auto* badge = qobject_cast<VBadgeUi*>(widget))
        return {{badge->text(), widget}};
    // The caption and the figure are painted by widgets of their own.
    if (auto* card = qobject_cast<VStatCard*>(widget))
        return {{card->options().label, card->captionLine()},
                {card->options().value, card->valueWidget()}};
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return {{button->text(), widget}};
    // A collapsed button shows its icon alone, its label only as a tooltip.
    if (auto* button = qobject_cast<VButton*>(widget); button && !button->isCollapsed()) {
        // The rich label is used only when the plain one is empty, and is reduced to its text.
        if (!button->options().label.isEmpty())
            return {{button->options().label, widget}};
        QTextDocument rich;
        rich.setHtml(button->options().richLabel);
        return {{rich.toPlainText(), widget}};
    }
    // Widgets of other types, and collapsed buttons, yield nothing and so are not checked. A new
    // widget that paints its own text needs a branch above.
    return {};
}

// The walk's entries by the object they answer for.
QMultiHash<const QObject*, const AccessibleEntry*> walkedByObject(
    const AccessibleReading& reading) {
    // The values point into `reading.walked`, so the reading must outlive the hash and stay
    // unchanged. It is a multi-hash because several interfaces may answer for one object. Entries
    // without an object, or whose object has since been destroyed, are left out.
    QMultiHash<const QObject*, const AccessibleEntry*> byObject;
    for (const AccessibleEntry& entry : reading.walked) {
        if (entry.object)
            byObject.insert(entry.object.data(), &entry);
    }
    return byObject;
}

// `words` must already have gone through spoken(), as only the entry's side is cleaned here. Part
// of a text is enough, in any case: "save" is heard in "Save all".
bool says(const AccessibleEntry& entry, const QString& words) {
    for (const QString* said : {&entry.name, &entry.description, &entry.value, &entry.text}) {
        if (spoken(*said).contains(words, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A shown widget of the window: on screen now or once its scroll area brings it in.
bool shown(const QWidget* widget, const QWidget* root) {
    // isVisible() stays true for a widget scrolled out of view. The window test leaves out dialogs
    // and popups that are children of the root but windows of their own, and the size test those
    // with no area to draw in.
    return widget->isVisible() && widget->window() == root->window() && widget->width() > 0 &&
           widget->height() > 0;
}

QString where(const QWidget* widget) {
    QStringList chain;
    for (const QObject* parent = widget->parent(); parent && chain.size() < 5;
         parent = parent->parent()) {
        QString step = QString::fromLatin1(parent->metaObject()->className());
        if (!parent->objectName().isEmpty())
            step += QStringLiteral(" \"%1\"").arg(parent->objectName());
        chain << step;
    }
    return QStringLiteral("%1%2 in %3")
        .arg(QString::fromLatin1(widget->metaObject()->className()),
             widget->objectName().isEmpty() ? QString()
                                            : QStringLiteral(" \"%1\"").arg(widget->objectName()),
             chain.join(QStringLiteral(" < ")));
}

}  // namespace

// Takes each text a shown widget draws and looks for it in the entries of its drawer, then of each
// parent up to and including `root`. A card that says its label's words in its own name therefore
// covers the label.
std::vector<WalkFault> unheardTexts(QWidget* root, const AccessibleReading& reading) {
    const auto byObject = walkedByObject(reading);
    std::vector<WalkFault> faults;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!shown(widget, root))
            continue;
        for (const auto& [text, drawer] : shownTexts(widget)) {
            // A text shown as "Quarterly rep…" is looked up as "Quarterly rep", which "Quarterly
            // report" contains. A label holding nothing but an icon comes out empty and is
            // skipped.
            QString words = spoken(text);
            // A text cut to its room is heard whole: what is shown up to the cut must be in it.
            if (words.endsWith(QChar(0x2026)))
                words = words.chopped(1).trimmed();
            if (words.isEmpty())
                continue;
            bool heard = false;
            for (const QObject* up = drawer; up && !heard; up = up->parent()) {
                for (const AccessibleEntry* entry : byObject.values(up)) {
                    if (says(*entry, words)) {
                        heard = true;
                        break;
                    }
                }
                // Tested after the root's own entries have been searched, so the root can still
                // supply the words but nothing above it can.
                if (up == root)
                    break;
            }
            // The line says "never reached" when the walk has no entry for the drawer, which sets
            // a widget missing from the tree apart from one that is there but says something else.
            if (!heard) {
                faults.push_back(
                    {widget, QStringLiteral("\"%1\" %2(%3)")
                                 .arg(words,
                                      byObject.contains(drawer) ? QString()
                                                                : QStringLiteral("never reached "),
                                      where(drawer))});
            }
        }
    }
    return faults;
}

// Compares the state each shown control draws with its own entry in the walk. Unlike in
// unheardTexts, a parent's entry does not count here: state and value must come from the control's
// own interface.
std::vector<WalkFault> unstatedControls(QWidget* root, const AccessibleReading& reading) {
    const auto byObject = walkedByObject(reading);
    std::vector<WalkFault> faults;
    // Shared end of all the branches below. `shows` only words the message; `fault` does the
    // judging and returns an empty string when the entry agrees. A control without an entry is a
    // fault in itself.
    const auto check = [&](QWidget* widget, const QString& shows,
                           const std::function<QString(const AccessibleEntry&)>& fault) {
        if (!shown(widget, root))
            return;
        const AccessibleEntry* entry = byObject.value(widget);
        const QString why = entry ? fault(*entry) : QStringLiteral("never reached");
        if (!why.isEmpty())
            faults.push_back({widget, QStringLiteral("%1 %2: %3").arg(where(widget), shows, why)});
    };
    const auto checkedAs = [](bool checked) {
        return [checked](const AccessibleEntry& entry) {
            // Tested first because an interface that says nothing of checking also leaves
            // `checked` false, and would pass for an unchecked box.
            if (!entry.state.checkable)
                return QStringLiteral("not told it can be checked");
            if (bool(entry.state.checked) != checked)
                return checked ? QStringLiteral("told unchecked") : QStringLiteral("told checked");
            return QString();
        };
    };
    // Accepts the shown text in either the value or the text interface, as part of a longer string
    // but with its case kept, so "EUR" is found in "EUR (euro)" but not in "eur".
    const auto valued = [](const QString& value) {
        return [value](const AccessibleEntry& entry) {
            const QString words = spoken(value);
            if (spoken(entry.value).contains(words) || spoken(entry.text).contains(words))
                return QString();
            return QStringLiteral("its value is \"%1\"").arg(entry.value);
        };
    };
    // Each widget takes at most one branch. A button that is not checkable matches none of the
    // button branches and goes on to the later types.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* box = qobject_cast<VCheckbox*>(widget)) {
            check(box, box->value() ? QStringLiteral("checked") : QStringLiteral("unchecked"),
                  checkedAs(box->value()));
        } else if (auto* toggle = qobject_cast<VSwitch*>(widget)) {
            check(toggle, toggle->value() ? QStringLiteral("on") : QStringLiteral("off"),
                  checkedAs(toggle->value()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button && button->isCheckable()) {
            check(button,
                  button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"),
                  checkedAs(button->isChecked()));
        } else if (auto* segmented = qobject_cast<VSegmented*>(widget)) {
            const QList<Hoverable*> segments = segmented->segments();
            for (int i = 0; i < segments.size(); ++i) {
                // With three segments and selected index 1, the expected states are not selected,
                // selected, not selected; each segment is looked up as a widget of its own.
                const bool selected = i == segmented->selectedIndex();
                // A view switch's segments are tabs, told selected; a choice's are checked.
                check(segments[i],
                      selected ? QStringLiteral("selected") : QStringLiteral("not selected"),
                      [&](const AccessibleEntry& entry) {
                          if (entry.role != QAccessible::PageTab)
                              return checkedAs(selected)(entry);
                          if (bool(entry.state.selected) != selected)
                              return selected ? QStringLiteral("told not selected")
                                              : QStringLiteral("told selected");
                          return QString();
                      });
            }
        } else if (auto* select = qobject_cast<VSelect*>(widget)) {
            if (!select->selectedLabel().isEmpty())
                check(select, QStringLiteral("showing \"%1\"").arg(select->selectedLabel()),
                      valued(select->selectedLabel()));
        } else if (auto* date = qobject_cast<VDateField*>(widget)) {
            // Without a date it shows a dash, and has no value.
            if (!date->value().isEmpty())
                check(date, QStringLiteral("showing \"%1\"").arg(date->text()),
                      valued(date->text()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // An empty field has no text to tell, and in the other echo modes text() is not what
            // the field displays, so both are passed over.
            if (!edit->text().isEmpty() && edit->echoMode() == QLineEdit::Normal)
                check(edit, QStringLiteral("showing \"%1\"").arg(edit->text()),
                      valued(edit->text()));
        }
    }
    return faults;
}

// Groups the walked rows by list, then compares each row with the one walked just before it.
// Positions are taken from the widgets now, not from the recorded rectangles.
std::vector<WalkFault> rowOrderFaults(QWidget* root, const AccessibleReading& reading) {
    struct Read {
        QWidget* row;
        QRect place;
    };
    // Rows by the list they scroll in, in the order they are walked.
    QHash<QWidget*, std::vector<Read>> lists;
    // Keeps the lists in the order they were first met, since a QHash has no stable order; the
    // faults then come out in walk order.
    QList<QWidget*> order;
    for (const AccessibleEntry& entry : reading.walked) {
        auto* row = qobject_cast<QWidget*>(entry.object.data());
        // Rows that are not widgets, such as those a table reports as bare children, have no place
        // to map and are left out.
        if (!row || !shown(row, root))
            continue;
        QWidget* parent = row->parentWidget();
        auto* lazy = parent ? qobject_cast<kit::LazyList*>(parent->parentWidget()) : nullptr;
        // A direct child of a LazyList's viewport is a row whatever its role or class.
        const bool isRow = (lazy && parent == lazy->viewport()) || qobject_cast<RowCard*>(row) ||
                           entry.role == QAccessible::Row || entry.role == QAccessible::ListItem;
        if (!isRow)
            continue;
        QWidget* list = lazy;
        // Without a LazyList, the nearest scroll area above the row is its list. The search starts
        // at the parent, so a row that scrolls itself is not taken for its own list. Rows outside
        // any scroll area share `root` as their list.
        for (QWidget* up = parent; up && !list; up = up->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(up))
                list = up;
        }
        if (!list)
            list = root;
        if (!lists.contains(list))
            order << list;
        // Mapping to `root` puts rows with different parents into one coordinate system, without
        // which their tops could not be compared.
        lists[list].push_back({row, QRect(row->mapTo(root, QPoint()), row->size())});
    }
    std::vector<WalkFault> faults;
    for (QWidget* list : order) {
        const std::vector<Read>& rows = lists[list];
        for (size_t i = 1; i < rows.size(); ++i) {
            const QRect before = rows[i - 1].place;
            const QRect now = rows[i].place;
            // A row nested in the one before it is read after it and lies within it.
            if (before.contains(now))
                continue;
            // Rows with tops 0, 40 and 20 fail at the third, as 20 is above 40. Two rows with
            // equal tops pass when the second does not start further left.
            const bool inPlace = now.top() > before.top() ||
                                 (now.top() == before.top() && now.left() >= before.left());
            if (inPlace)
                continue;
            // Names a row for the message: the first walked entry's name, else the first non-empty
            // ToneText inside it, else the first such QLabel. At most 60 characters are kept, and
            // y is in the root's coordinates.
            const auto said = [&](QWidget* row) {
                const AccessibleEntry* entry = nullptr;
                for (const AccessibleEntry& each : reading.walked) {
                    if (each.object == row) {
                        entry = &each;
                        break;
                    }
                }
                QString words = entry ? spoken(entry->name) : QString();
                if (words.isEmpty()) {
                    for (auto* text : row->findChildren<ToneText*>()) {
                        words = spoken(text->text());
                        if (!words.isEmpty())
                            break;
                    }
                    if (words.isEmpty())
                        for (auto* label : row->findChildren<QLabel*>()) {
                            words = spoken(plainText(label));
                            if (!words.isEmpty())
                                break;
                        }
                }
                return QStringLiteral("\"%1\" at y %2")
                    .arg(words.left(60))
                    .arg(row->mapTo(root, QPoint()).y());
            };
            faults.push_back({rows[i].row, QStringLiteral("%1: %2 is read after %3")
                                               .arg(where(rows[i].row), said(rows[i].row),
                                                    said(rows[i - 1].row))});
            // One fault is enough for a list, because a single misplaced row can put several
            // following pairs out of order too.
            break;
        }
    }
    return faults;
}

}  // namespace vellutara::test
