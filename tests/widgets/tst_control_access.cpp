// What a screen reader walking the window hears of each kind of control: a drop-down's
// choice as its value and its open list as list items, a date field by its caption, the
// option of a choice checked, a dialog as a dialog. Every control is reached from the
// window's own interface, as a screen reader reaches it.

#include "accessible_walk.h"
#include "controls/control_access.h"
#include "controls/form_blocks.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_date_field.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "core/ui_fields.h"
#include "dialogs.h"
#include "kit/animation_driver.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "screens/preventivi/preventivo_dialogs.h"
#include "screens/preventivi/preventivo_editor_parts.h"
#include "suite_main.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceAndSettle;
using vellutara::test::advanceClock;
using vellutara::test::kDialogInPlaceMs;

namespace {

QList<VSelectItem> pagamenti() {
    return {{1, QStringLiteral("Bonifico")},
            {2, QStringLiteral("Contanti")},
            {3, QStringLiteral("Carta di credito")}};
}

// How a form puts its caption over a control.
enum class Caption { formField, editorField, editorFieldKeptFromAssistant };

QWidget* captioned(Caption caption, const QString& label, QWidget* control) {
    if (caption == Caption::formField)
        return new LField(label, control);
    QWidget* block = editorField(label, control);
    // As the invoice editor does for its dates: kept from the assistant, still named.
    if (caption == Caption::editorFieldKeptFromAssistant)
        UiFieldLabel::clear(block);
    return block;
}

std::vector<Cliente> clienti() {
    std::vector<Cliente> list;
    list.push_back(Cliente::of(Json{{"id", 7}, {"nome_ragione_sociale", "Rossi Costruzioni"}}));
    list.push_back(Cliente::of(Json{{"id", 9}, {"nome_ragione_sociale", "Bianchi Impianti"}}));
    return list;
}

class TestControlAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() {
        advanceClock(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A drop-down is a combo box named by its caption, with the chosen item as its value
    // (none while nothing is chosen, the placeholder then its description). Its open list is
    // in the window's tree as a list of items, the chosen one selected; a choice made there
    // becomes the value.
    void dropDownsSayTheirChoice_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("caption");
        QTest::newRow("select in a form field") << 0 << int(Caption::formField);
        QTest::newRow("select under an editor caption") << 0 << int(Caption::editorField);
        QTest::newRow("typed select field") << 1 << int(Caption::formField);
    }
    void dropDownsSayTheirChoice() {
        QFETCH(int, kind);
        QFETCH(int, caption);
        test::PointerWindow window;
        QVERIFY(window.ready());
        VSelect* select = nullptr;
        if (kind == 0) {
            select = new VSelect(
                {.items = pagamenti(), .placeholder = QStringLiteral("Scegli la modalità")});
        } else {
            select = new VSelectField(VSelectFieldOptions<int>{
                .items = {{1, VTextElement(QStringLiteral("Bonifico"))},
                          {2, VTextElement(QStringLiteral("Contanti"))},
                          {3, VTextElement(QStringLiteral("Carta di credito"))}},
                .onChanged = [](const int&) {},
                .hint = VTextElement(QStringLiteral("Scegli la modalità"))});
        }
        // Kept as a screen keeps it: the choice comes back through setValue.
        select->setOnChanged([select](const QVariant& value) { select->setValue(value); });
        window.add(captioned(Caption(caption), QStringLiteral("Modalità di pagamento"), select),
                   Qt::Alignment());

        const test::AccessibleWalk before = test::walkFromWindow(select);
        const test::WalkedInterface* combo = before.of(select);
        QVERIFY2(combo, qPrintable(before.dump()));
        QCOMPARE(combo->role, QAccessible::ComboBox);
        QCOMPARE(combo->name, QStringLiteral("Modalità di pagamento"));
        QCOMPARE(combo->value, QString());
        QCOMPARE(combo->description, QStringLiteral("Scegli la modalità"));

        test::clickThroughWindow(select);
        advanceAndSettle(window, 400);
        QVERIFY(select->isOpen());
        const test::AccessibleWalk open = test::walkFromWindow(select);
        const std::vector<const test::WalkedInterface*> lists = open.all(QAccessible::List);
        QVERIFY2(lists.size() == 1, qPrintable(open.dump()));
        QCOMPARE(lists.front()->name, QStringLiteral("Modalità di pagamento"));
        const auto items = open.under(lists.front()->object);
        QStringList names;
        for (const test::WalkedInterface* item : items) {
            QCOMPARE(item->role, QAccessible::ListItem);
            QVERIFY(!item->state.selected);
            names << item->name;
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Bonifico"), QStringLiteral("Contanti"),
                                     QStringLiteral("Carta di credito")}));

        test::clickThroughWindow(select->menuItems().at(1));
        advanceAndSettle(window, 400);
        const test::AccessibleWalk chosen = test::walkFromWindow(select);
        QCOMPARE(chosen.of(select)->value, QStringLiteral("Contanti"));

        // Opened again, the chosen item is the selected one.
        test::clickThroughWindow(select);
        advanceAndSettle(window, 400);
        const test::AccessibleWalk again = test::walkFromWindow(select);
        QStringList selected;
        for (const test::WalkedInterface* item : again.all(QAccessible::ListItem)) {
            if (item->state.selected)
                selected << item->name;
        }
        QCOMPARE(selected, QStringList{QStringLiteral("Contanti")});
    }

    // The quote editor's client drop-down, whose list is searched: a combo box whose value is
    // the client's name, its open list of clients in the tree, the chosen one selected.
    void theSearchedClientListIsAList() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        window.scope.resize(800, 520);
        ClienteCombo* combo = nullptr;
        combo = new ClienteCombo({.clienti = clienti(), .onPick = [&combo](const Cliente& cliente) {
                                      combo->setCliente(cliente.nome(), cliente.id());
                                  }});
        window.add(combo, Qt::Alignment());
        const test::WalkedInterface* box = test::walkFromWindow(combo).of(combo->box());
        QVERIFY(box);
        QCOMPARE(box->role, QAccessible::ComboBox);
        QCOMPARE(box->name, QStringLiteral("Cliente"));
        QCOMPARE(box->value, QString());

        test::clickThroughWindow(combo->box());
        advanceAndSettle(window, 400);
        const test::AccessibleWalk open = test::walkFromWindow(combo);
        const test::WalkedInterface* list = open.find(QAccessible::List, QStringLiteral("Clienti"));
        QVERIFY2(list, qPrintable(open.dump()));
        QStringList names;
        for (const test::WalkedInterface* item : open.under(list->object)) {
            QCOMPARE(item->role, QAccessible::ListItem);
            names << item->name;
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Rossi Costruzioni"),
                                     QStringLiteral("Bianchi Impianti")}));

        auto* bianchi = combo->popover()->state().surface()->findChildren<VMenuItem*>().at(1);
        test::clickThroughWindow(bianchi);
        advanceAndSettle(window, 400);
        QCOMPARE(test::walkFromWindow(combo).of(combo->box())->value,
                 QStringLiteral("Bianchi Impianti"));
    }

    // A date field is named by its caption, however the form puts it, and its date is the
    // value: never a bare date or a dash as a name.
    void dateFieldsSayTheirCaptionAndDate_data() {
        QTest::addColumn<int>("caption");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("form field") << int(Caption::formField) << QStringLiteral("2026-12-17")
                                    << QStringLiteral("17/12/2026");
        QTest::newRow("editor caption")
            << int(Caption::editorField) << QStringLiteral("2026-12-17T08:30:00")
            << QStringLiteral("17/12/2026");
        QTest::newRow("kept from the assistant")
            << int(Caption::editorFieldKeptFromAssistant) << QStringLiteral("2026-01-05")
            << QStringLiteral("05/01/2026");
        QTest::newRow("no date") << int(Caption::formField) << QString() << QString();
    }
    void dateFieldsSayTheirCaptionAndDate() {
        QFETCH(int, caption);
        QFETCH(QString, iso);
        QFETCH(QString, spoken);
        test::PointerWindow window;
        QVERIFY(window.ready());
        VDateField* field = nullptr;
        field = new VDateField({.value = iso, .onChanged = [&field](const QString& picked) {
                                    field->setValue(picked);
                                }});
        window.add(captioned(Caption(caption), QStringLiteral("Scadenza"), field), Qt::Alignment());
        const test::WalkedInterface* date = test::walkFromWindow(field).of(field);
        QVERIFY(date);
        QCOMPARE(date->role, QAccessible::ComboBox);
        QCOMPARE(date->name, QStringLiteral("Scadenza"));
        QCOMPARE(date->value, spoken);

        field->setFromAssistant(QStringLiteral("2027-02-28"));
        QCOMPARE(test::walkFromWindow(field).of(field)->value, QStringLiteral("28/02/2027"));
    }

    // Every option of a choice says whether it is the one in force: radio buttons checked for
    // a value, tabs selected for a view.
    void choicesSayWhichIsInForce_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("role");
        QTest::newRow("segmented value") << 0 << int(QAccessible::RadioButton);
        QTest::newRow("segmented view switch") << 1 << int(QAccessible::PageTab);
        QTest::newRow("pair of buttons") << 2 << int(QAccessible::RadioButton);
    }
    void choicesSayWhichIsInForce() {
        QFETCH(int, kind);
        QFETCH(int, role);
        test::PointerWindow window;
        QVERIFY(window.ready());
        QList<QWidget*> options;
        bool entrata = true;
        // Outlives the branch that fills it: the buttons' actions read it.
        QList<VButton*> buttons;
        if (kind < 2) {
            VSegmented* segmented = nullptr;
            segmented = new VSegmented(
                {.value = QStringLiteral("entrata"),
                 .options = {{QStringLiteral("entrata"), QStringLiteral("Entrata")},
                             {QStringLiteral("uscita"), QStringLiteral("Uscita")}},
                 .onChanged = [&segmented](const QVariant& value) { segmented->setValue(value); },
                 .switchesView = kind == 1});
            window.add(segmented);
            for (Hoverable* segment : segmented->segments()) options << segment;
        } else {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            const auto choose = [&](bool value) {
                return [&, value] {
                    entrata = value;
                    for (VButton* button : std::as_const(buttons)) notifyAccessState(button);
                };
            };
            buttons << new VButton({.onPressed = choose(true), .label = QStringLiteral("Entrata")})
                    << new VButton({.onPressed = choose(false), .label = QStringLiteral("Uscita")});
            setChoiceAccess(buttons[0], QAccessible::RadioButton, [&] { return entrata; });
            setChoiceAccess(buttons[1], QAccessible::RadioButton, [&] { return !entrata; });
            for (VButton* button : std::as_const(buttons)) {
                layout->addWidget(button);
                options << button;
            }
            window.add(row);
        }
        const auto inForce = [role](const test::WalkedInterface& face) {
            return role == QAccessible::PageTab ? bool(face.state.selected)
                                                : bool(face.state.checked);
        };
        const test::AccessibleWalk before = test::walkFromWindow(options[0]);
        for (int i = 0; i < 2; ++i) {
            const test::WalkedInterface* option = before.of(options[i]);
            QVERIFY2(option, qPrintable(before.dump()));
            QCOMPARE(int(option->role), role);
            QCOMPARE(option->name, i == 0 ? QStringLiteral("Entrata") : QStringLiteral("Uscita"));
            QCOMPARE(inForce(*option), i == 0);
        }

        test::clickThroughWindow(options[1]);
        advanceAndSettle(window, 300);
        const test::AccessibleWalk after = test::walkFromWindow(options[0]);
        QVERIFY(!inForce(*after.of(options[0])));
        QVERIFY(inForce(*after.of(options[1])));
    }

    // A dialog is a dialog named by its title, reached from the window; a question asked
    // before going on is an alert.
    void dialogsAreNamedByTheirTitle_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("title");
        QTest::newRow("frame") << 0 << int(QAccessible::Dialog)
                               << QStringLiteral("Nuova lavorazione");
        QTest::newRow("full screen")
            << 1 << int(QAccessible::Dialog) << QStringLiteral("Nuovo scontrino");
        QTest::newRow("question") << 2 << int(QAccessible::AlertMessage)
                                  << QStringLiteral("Chiudere senza salvare?");
    }
    void dialogsAreNamedByTheirTitle() {
        QFETCH(int, kind);
        QFETCH(int, role);
        QFETCH(QString, title);
        test::PointerWindow window;
        QVERIFY(window.ready());
        window.scope.resize(900, 700);
        VDialogRoute* route = nullptr;
        std::optional<QCoro::Task<bool>> asking;
        if (kind == 0) {
            route = openVDialog(window.page, [title](VDialogRoute&) {
                return new VDialogFrame({.title = title, .body = new QWidget});
            });
        } else if (kind == 1) {
            route = openVDialog(window.page, [title](VDialogRoute&) {
                return new VFullScreenFrame({.title = title, .body = new QWidget});
            });
        } else {
            asking.emplace(showVConfirm(window.page, QStringLiteral("Chiudi senza salvare"),
                                        QStringLiteral("Le modifiche andranno perse."), title));
            route = test::openDialog(&window.scope);
        }
        QVERIFY(route);
        advanceAndSettle(window, kDialogInPlaceMs);
        const test::AccessibleWalk walk = test::walkFromWindow(window.page);
        const test::WalkedInterface* dialog = walk.find(QAccessible::Role(role), title);
        QVERIFY2(dialog, qPrintable(walk.dump()));
        // The dialog holds its content: its close button is read inside it.
        bool holdsButtons = false;
        for (const test::WalkedInterface* inside : walk.under(dialog->object))
            holdsButtons = holdsButtons || inside->role == QAccessible::Button;
        QVERIFY(holdsButtons);
        route->pop();
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestControlAccess)
#include "tst_control_access.moc"
