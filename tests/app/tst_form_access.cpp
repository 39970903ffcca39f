// The forms of the whole App as a screen reader walks them from the window: the invoice
// editor's drop-downs say their choice and open into lists of items, every date field is
// named by its caption, the dialogs of the work register, the receipts and the bank ledger
// are dialogs named by their title, and the bank movement's "Entrata"/"Uscita" are radio
// buttons, one checked.

#include "accessible_walk.h"
#include "controls/v_button.h"
#include "controls/v_date_field.h"
#include "controls/v_menu.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellutara;

namespace {

// What a date reads as on screen, or the dash of none: never a control's name.
bool looksLikeADate(const QString& text) {
    static const QRegularExpression date(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2}/[0-9]{2}/[0-9]{4}|—")));
    return date.match(text).hasMatch();
}

bool isShownDate(const QString& text) {
    return looksLikeADate(text) && text != u"—";
}

// The drop-downs and date fields under `root` in the walk that are not read right: unnamed,
// named by their date, a date field whose value is not its date.
QStringList misread(const test::AccessibleWalk& walk, const QObject* root) {
    QStringList faults;
    for (const test::WalkedInterface* face : walk.under(root)) {
        if (face->state.invisible)
            continue;
        const bool date = qobject_cast<VDateField*>(face->object.data()) != nullptr;
        if (face->role != QAccessible::ComboBox && !date)
            continue;
        const QString what =
            QStringLiteral("%1 \"%2\" = \"%3\"")
                .arg(QString::fromLatin1(face->object ? face->object->metaObject()->className()
                                                      : "?"),
                     face->name, face->value);
        if (face->name.isEmpty() || looksLikeADate(face->name))
            faults << what;
        else if (face->role != QAccessible::ComboBox)
            faults << what + QStringLiteral(" (not a combo box)");
        else if (date && !face->value.isEmpty() && !isShownDate(face->value))
            faults << what + QStringLiteral(" (value is not the date)");
    }
    return faults;
}

class FormApp : public test::WholeApp {
public:
    // Signed in, on `location`, with what `opener` opens on show when it names a button.
    bool open(const QString& location, const QString& opener = {}) {
        if (!signInPastSplash(demo::kOwnerEmail, demo::kTotpCode))
            return false;
        app->router()->go(location);
        if (opener.isEmpty())
            return true;
        VButton* button = nullptr;
        if (!passUntil([&] { return (button = buttonIn(&view, opener)); }))
            return false;
        pass(300);
        press(button);
        pass(600);
        return true;
    }

    test::AccessibleWalk walk() { return test::walkFromWindow(&view); }

    // The first interface of `role` named `name` the walk reaches, waited for.
    const test::WalkedInterface* reach(QAccessible::Role role, const QString& name,
                                       test::AccessibleWalk& walk) {
        const test::WalkedInterface* found = nullptr;
        passUntil([&] {
            walk = this->walk();
            found = walk.find(role, name);
            return found && !found->state.invisible;
        });
        return found;
    }
};

class TestFormAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The draft's client is the value of the combo box "Cliente"; its list, opened, is in the
    // window's tree with the clients as items, the draft's one selected; another chosen there
    // becomes the value. The other drop-downs and the dates read the same way.
    void invoiceEditorSaysItsChoices() {
        FormApp app;
        QVERIFY(app.open(QStringLiteral("/fatture?bozza=31")));
        test::AccessibleWalk walk;
        const test::WalkedInterface* cliente =
            app.reach(QAccessible::ComboBox, QStringLiteral("Cliente"), walk);
        QVERIFY2(cliente, qPrintable(app.walk().dump()));
        QVERIFY(app.passUntil([&] {
            walk = app.walk();
            cliente = walk.find(QAccessible::ComboBox, QStringLiteral("Cliente"));
            return cliente && cliente->value == u"Condominio Le Betulle";
        }));
        const test::WalkedInterface* modalita =
            walk.find(QAccessible::ComboBox, QStringLiteral("Modalità di pagamento"));
        QVERIFY2(modalita && !modalita->value.isEmpty(), qPrintable(walk.dump()));
        const test::WalkedInterface* data =
            walk.find(QAccessible::ComboBox, QStringLiteral("Data fattura"));
        QVERIFY2(data && isShownDate(data->value), qPrintable(walk.dump()));
        const QStringList faults = misread(walk, &app.view);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        auto* select = qobject_cast<VSelect*>(cliente->object.data());
        QVERIFY(select);
        QTest::mouseClick(select, Qt::LeftButton);
        QVERIFY(app.passUntil([&] { return select->isOpen(); }));
        app.pass(400);
        walk = app.walk();
        const test::WalkedInterface* list = walk.find(QAccessible::List, QStringLiteral("Cliente"));
        QVERIFY2(list, qPrintable(walk.dump()));
        QStringList items;
        QStringList selected;
        for (const test::WalkedInterface* item : walk.under(list->object)) {
            if (item->role != QAccessible::ListItem)
                continue;
            items << item->name;
            if (item->state.selected)
                selected << item->name;
        }
        QVERIFY2(items.size() > 1, qPrintable(items.join(u", ")));
        QCOMPARE(selected, QStringList{QStringLiteral("Condominio Le Betulle")});

        VMenuItem* other = nullptr;
        for (VMenuItem* item : select->menuItems()) {
            if (!item->options().selected)
                other = item;
        }
        QVERIFY(other);
        const QString otherName = other->options().label;
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(app.passUntil([&] {
            walk = app.walk();
            cliente = walk.find(QAccessible::ComboBox, QStringLiteral("Cliente"));
            return cliente && cliente->value == otherName;
        }));
    }

    // Each dialog opened as a person opens it is a dialog named by its title, and its
    // drop-downs and date fields read by their captions, the date field by `date`.
    void dialogsAreDialogs_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("date");
        QTest::newRow("work entry")
            << QStringLiteral("/registro-lavori") << QStringLiteral("Aggiungi lavorazione")
            << QStringLiteral("Aggiungi lavorazione") << QStringLiteral("Data");
        QTest::newRow("receipt") << QStringLiteral("/scontrini")
                                 << QStringLiteral("Nuovo scontrino")
                                 << QStringLiteral("Nuovo scontrino") << QStringLiteral("Data");
        QTest::newRow("bank movement")
            << QStringLiteral("/conto-bancario") << QStringLiteral("Nuovo movimento")
            << QStringLiteral("Nuovo movimento manuale") << QStringLiteral("Data");
    }
    void dialogsAreDialogs() {
        QFETCH(QString, location);
        QFETCH(QString, opener);
        QFETCH(QString, title);
        QFETCH(QString, date);
        FormApp app;
        QVERIFY(app.open(location, opener));
        test::AccessibleWalk walk;
        const test::WalkedInterface* dialog = app.reach(QAccessible::Dialog, title, walk);
        QVERIFY2(dialog, qPrintable(app.walk().dump()));
        const test::WalkedInterface* dateField = nullptr;
        for (const test::WalkedInterface* inside : walk.under(dialog->object)) {
            if (qobject_cast<VDateField*>(inside->object.data()))
                dateField = inside;
        }
        QVERIFY2(dateField, qPrintable(walk.dump()));
        QCOMPARE(dateField->name, date);
        QVERIFY2(isShownDate(dateField->value), qPrintable(dateField->value));
        const QStringList faults = misread(walk, dialog->object);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Every drop-down and date field of the other forms reads by its caption.
    void formsReadTheirControlsRight_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("opener");
        QTest::newRow("quote editor") << QStringLiteral("/preventivi/nuovo") << QString();
        QTest::newRow("new invoice")
            << QStringLiteral("/fatture") << QStringLiteral("Nuova fattura");
        QTest::newRow("site") << QStringLiteral("/cantieri") << QStringLiteral("Nuova commessa");
        QTest::newRow("deadline") << QStringLiteral("/scadenzario")
                                  << QStringLiteral("Nuova scadenza");
    }
    void formsReadTheirControlsRight() {
        QFETCH(QString, location);
        QFETCH(QString, opener);
        FormApp app;
        QVERIFY(app.open(location, opener));
        // Once the form has drawn its drop-downs and dates.
        test::AccessibleWalk walk;
        QVERIFY(app.passUntil([&] {
            walk = app.walk();
            return !walk.all(QAccessible::ComboBox).empty();
        }));
        app.pass(500);
        walk = app.walk();
        const QStringList faults = misread(walk, &app.view);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // "Entrata" and "Uscita" are radio buttons: the one in force checked, and the other
    // checked once it is pressed.
    void bankMovementSaysItsDirection() {
        FormApp app;
        QVERIFY(app.open(QStringLiteral("/conto-bancario"), QStringLiteral("Nuovo movimento")));
        test::AccessibleWalk walk;
        const test::WalkedInterface* entrata =
            app.reach(QAccessible::RadioButton, QStringLiteral("Entrata"), walk);
        QVERIFY2(entrata, qPrintable(app.walk().dump()));
        const test::WalkedInterface* uscita =
            walk.find(QAccessible::RadioButton, QStringLiteral("Uscita"));
        QVERIFY(uscita);
        QVERIFY(!entrata->state.checked);
        QVERIFY(uscita->state.checked);

        auto* button = qobject_cast<VButton*>(entrata->object.data());
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        app.pass(200);
        walk = app.walk();
        QVERIFY(walk.find(QAccessible::RadioButton, QStringLiteral("Entrata"))->state.checked);
        QVERIFY(!walk.find(QAccessible::RadioButton, QStringLiteral("Uscita"))->state.checked);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFormAccess)
#include "tst_form_access.moc"
