// The suppliers page over the stand-in: the search, the columns the preferences choose, the
// rows' buttons, deletion at once with the service's refusal, and the supplier dialog (what
// enables saving, what a save sends, the failure line).

#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/v_checkbox.h"
#include "core/app_fonts.h"
#include "core/ui_fields.h"
#include "layout/module_scaffold.h"
#include "registry_screens_app.h"
#include "screens/fornitori/fornitore_form.h"
#include "screens/fornitori/fornitori_screen.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "widgets/address_fields.h"

#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

const QString kFornitori = QStringLiteral("/api/webchat/fornitori");

class FornitoriApp : public test::RegistryScreensApp {
public:
    bool start(QSize size = QSize(1200, 800)) {
        if (!RegistryScreensApp::start([] { return new FornitoriScreen; }, size))
            return false;
        return until(screen()->body(), StatusViewBase::Shown::content);
    }
    FornitoriScreen* screen() const { return static_cast<FornitoriScreen*>(page); }
    QWidget* row(qint64 id) const {
        return screen()->findChild<QWidget*>(QStringLiteral("fornitore-") + QString::number(id));
    }
    FornitoreForm* openForm(std::optional<qint64> id) {
        if (id)
            click(iconButton(row(*id), QStringLiteral("Modifica")));
        else
            press(test::labelled<VButton>(screen(), QStringLiteral("Nuovo fornitore")));
        QWidget* shown = dialog();
        return shown ? shown->findChild<FornitoreForm*>() : nullptr;
    }
};

Rec fornitore(Json fields) {
    fields["id"] = 1;
    return Rec::of(std::move(fields));
}

class TestFornitoriScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The query is trimmed and any case; it looks at the name, the tax code, the e-mail and the
    // telephone, never the address; absent values never match.
    void filter_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("listed");
        QTest::newRow("name, other case, blanks around") << "  LOMBARDI " << true;
        QTest::newRow("vat number") << "2714930" << true;
        QTest::newRow("e-mail") << "noleggi@" << true;
        QTest::newRow("telephone") << "9274410" << true;
        QTest::newRow("city is not searched") << "carugate" << false;
        QTest::newRow("street is not searched") << "industria" << false;
        QTest::newRow("blanks only filter nothing") << "   " << true;
    }
    void filter() {
        QFETCH(QString, search);
        QFETCH(bool, listed);
        const std::vector<Rec> one{
            Rec::of(Json{{"nome_ragione_sociale", "Ponteggi Lombardi S.p.A."},
                         {"codice_fiscale_piva", "27149300157"},
                         {"email", "noleggi@ponteggilombardi.it"},
                         {"telefono", "+39 02 9274410"},
                         {"via", "Via dell'Industria 9"},
                         {"citta", "Carugate"}})};
        QCOMPARE(FornitoriScreen::_filtra(one, search).size(), std::size_t(listed ? 1 : 0));
    }

    void cellTexts() {
        QCOMPARE(FornitoriScreen::indirizzo(
                     fornitore({{"via", "Via Roma 1"}, {"citta", ""}, {"provincia", "BG"}})),
                 QStringLiteral("Via Roma 1, BG"));
        QCOMPARE(FornitoriScreen::indirizzo(fornitore({{"via", nullptr}})), QStringLiteral("—"));
        QCOMPARE(FornitoriScreen::contatti(fornitore({{"telefono", "035 1"}, {"email", "a@b.it"}})),
                 QStringLiteral("035 1 · a@b.it"));
    }

    // The list as drawn, the search with its footer and empty texts, the rows' buttons, and
    // the columns a preference list chooses (unknown keys left out, the list's order kept).
    void page() {
        FornitoriApp app;
        QVERIFY(app.start());
        FornitoriScreen* screen = app.screen();
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("10 fornitori totali.")));
        QCOMPARE(screen->columns(), FornitoriScreen::columnKeys());

        // Without an e-mail there is no mail button; the delete button is never offered to the
        // assistant, which sees only controls that do not destroy at once.
        QCOMPARE(app.tooltips(app.row(10)),
                 (QStringList{QStringLiteral("Modifica"), QStringLiteral("Elimina")}));
        QCOMPARE(app.tooltips(app.row(1)),
                 (QStringList{QStringLiteral("Invia mail"), QStringLiteral("Modifica"),
                              QStringLiteral("Elimina")}));
        const std::optional<Json> offered = UiFields::snapshot();
        QVERIFY(offered);
        const QString snapshot = QString::fromStdString(offered->dump());
        QVERIFY2(snapshot.contains(u"Nuovo fornitore"), qPrintable(snapshot));
        QVERIFY2(!snapshot.contains(u"Elimina"), qPrintable(snapshot));

        screen->setSearch(QStringLiteral("gmbh"));
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::content));
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("1 fornitore totale.")));
        screen->setSearch(QStringLiteral("nessuno così"));
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::empty));
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("Nessun fornitore trovato")));

        runTask(kit::ProviderScope::of(screen)
                    .read(anagraficheApiProvider)
                    ->setModuleUiPref(QStringLiteral("fornitori"), QStringLiteral("fields"),
                                      Json::array({"contatti", "sconosciuto", "identita"})));
        kit::ProviderScope::of(screen).invalidate(moduleUiProvider(QStringLiteral("fornitori")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return screen->columns() ==
                   QStringList({QStringLiteral("contatti"), QStringLiteral("identita")});
        }));
    }

    // "Elimina" deletes at once: gone from the list with a toast, or refused with the
    // service's own sentence (a supplier with purchase invoices) and the list as it was.
    void remove_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("gone");
        QTest::newRow("deleted") << qint64(3) << "Fornitore eliminato." << true;
        QTest::newRow("refused by the service")
            << qint64(1)
            << "!Il fornitore ha fatture di acquisto registrate: non può essere eliminato."
            << false;
    }
    void remove() {
        QFETCH(qint64, id);
        QFETCH(QString, toast);
        QFETCH(bool, gone);
        FornitoriApp app;
        QVERIFY(app.start());
        app.click(app.iconButton(app.row(id), QStringLiteral("Elimina")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(toast);
        }));
        QCOMPARE(app.sent("DELETE", kFornitori + QLatin1Char('/') + QString::number(id)).size(), 1);
        QVERIFY(waitUntil([&] {
            app.settle();
            return (app.row(id) == nullptr) == gone &&
                   test::textsIn(app.screen())
                       .contains(QStringLiteral("%1 fornitori totali.").arg(gone ? 9 : 10));
        }));
    }

    // A name of blanks alone keeps "Crea fornitore" off; a name with blanks around it is
    // sent as typed, with all ten keys and, in an Italian address, an empty country.
    void create() {
        FornitoriApp app;
        QVERIFY(app.start());
        FornitoreForm* form = app.openForm(std::nullopt);
        QVERIFY(form);
        VTextField* name = app.textField(form, QStringLiteral("Ragione sociale / Nome"));
        QVERIFY(name);
        QVERIFY(!form->saveButton()->options().onPressed);
        app.type(name, QStringLiteral("   "));
        QVERIFY(!app.press(form->saveButton()));
        app.type(name, QStringLiteral(" Vetreria Orobica "));
        app.type(app.textField(form, QStringLiteral("Telefono")), QStringLiteral("035 99"));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Fornitore salvato.")));

        const Json body = app.sentBody("POST", kFornitori);
        QCOMPARE(body.size(), std::size_t(10));
        COMPARE_JSON(body["nomeRagioneSociale"], Json(" Vetreria Orobica "));
        COMPARE_JSON(body["telefono"], Json("035 99"));
        COMPARE_JSON(body["paese"], Json(""));
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.screen()).contains(QStringLiteral("11 fornitori totali."));
        }));
    }

    // A foreign supplier opens in foreign mode; switched to an Italian address, it is sent
    // without its country, so the record can come back to Italy.
    void italianAddressClearsCountry() {
        FornitoriApp app;
        QVERIFY(app.start());
        FornitoreForm* form = app.openForm(9);
        QVERIFY(form);
        QVERIFY(form->estero());
        QVERIFY(form->address()->paeseField());
        app.click(form->address()->modeCheck());
        QVERIFY(!form->estero());
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Fornitore aggiornato.")));
        const Json body = app.sentBody("PATCH", kFornitori + QStringLiteral("/9"));
        COMPARE_JSON(body["paese"], Json(""));
        COMPARE_JSON(body["citta"], Json("Lugano"));
    }

    // A refused save keeps the dialog open with what was typed and says the fixed sentence,
    // not the service's; the next press tries again.
    void saveFails() {
        FornitoriApp app;
        QVERIFY(app.start());
        FornitoreForm* form = app.openForm(2);
        QVERIFY(form);
        app.service.addRule(Json{{"method", "PATCH"},
                                 {"path", (kFornitori + QStringLiteral("/2")).toStdString()},
                                 {"action", "status"},
                                 {"status", 500},
                                 {"body", {{"error", "Errore interno."}}}});
        app.type(app.textField(form, QStringLiteral("Note")), QStringLiteral("Solo su ordine"));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !form->isSaving();
        }));
        QCOMPARE(form->errorLine()->message(),
                 std::optional<QString>(QStringLiteral("Impossibile aggiornare il fornitore.")));
        COMPARE_JSON(form->values()["note"], Json("Solo su ordine"));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Fornitore aggiornato.")));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFornitoriScreen)
#include "tst_fornitori_screen.moc"
