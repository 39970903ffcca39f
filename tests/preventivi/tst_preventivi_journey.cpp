// A quote from start to finish through the editor page, over the stand-in: a new quote with
// its client and lines typed, a plan from a template, the save and the body the service gets;
// a quote another user holds; and work left unsaved, offered back and restored.

#include "../widgets/registry_screens_app.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_field_box.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/formatting.h"
#include "fake_channels.h"
#include "screens/preventivi/preventivo_dialogs.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "screens/preventivi/preventivo_piano.h"
#include "screens/preventivi/preventivo_righe.h"
#include "state/auth_provider.h"
#include "state/preventivo_editor_state.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using test::RegistryScreensApp;
using test::waitUntil;

namespace {

constexpr qint64 kQuoteInUse = 103;

// Drives one editor at a time through its widgets, as a user would. The editor sits in the base
// class's page pointer, which is null between close() and the next editor, so the helpers that
// search the page need an open one.
class JourneyApp : public RegistryScreensApp {
public:
    // The editor goes first, while the base class still has its window and service for whatever
    // the editor does on leaving. If page is already null the delete does nothing.
    ~JourneyApp() { close(); }
    bool open(RichiestaEditor request) {
        if (!start([request] { return new PreventivoEditorPage(request, {}); }, QSize(1400, 900)))
            return false;
        return loaded();
    }
    // A second editor in the same window, as after closing the first.
    bool reopen(RichiestaEditor request) {
        // The old editor has to be gone before the new one is made: leaving it is what keeps the
        // unsaved work that the next one offers back. The new page is put into the same window, so
        // the container and its providers carry on.
        close();
        page = new PreventivoEditorPage(request, {});
        scope->findChild<test::PointerPage*>()->layout()->addWidget(page);
        page->show();
        return loaded();
    }
    void close() {
        delete page;
        page = nullptr;
        // Lets the event loop run, so that what the editor set going as it closed is under way
        // before the test looks at its results.
        test::settle(30, 1);
    }
    PreventivoEditorPage* editor() const { return static_cast<PreventivoEditorPage*>(page); }
    VTextField* labelledField(const QString& label) const {
        return test::labelled<VTextField>(page, label);
    }
    QString shown(const QString& name) const {
        for (auto* text : page->findChildren<ToneText*>())
            if (text->objectName() == name && text->isVisibleTo(page))
                return text->text();
        // A text that cannot be an amount, so a label that is missing or hidden is told apart from
        // one that is shown empty.
        return QStringLiteral("<none>");
    }
    bool pressLabelled(const QString& label) { return press(test::labelled<VButton>(page, label)); }
    bool banner(const QString& part) const {
        for (auto* text : page->findChildren<ToneText*>())
            if (text->isVisible() && text->text().contains(part))
                return true;
        return false;
    }
    // The row's description, quantity and price, as the user types them.
    void typeLine(int index, const QString& descrizione, const QString& quantita,
                  const QString& prezzo) {
        // The fields are taken by position: description, quantity, price. A field added to the row
        // before one of these would shift them and send the text to the wrong place. The row at
        // this index must already exist.
        auto fields = editor()->righe()->row(index)->findChildren<VTextField*>();
        type(fields[0], descrizione);
        type(fields[1], quantita);
        type(fields[2], prezzo);
    }
    // The client typed into the combo's search: a name no client has.
    bool typeClient(const QString& nome) {
        auto* combo = page->findChild<ClienteCombo*>();
        if (!combo)
            return false;
        // The search field belongs to the popover's surface, not to the combo, so it can be found
        // only after the click has opened it and the opening has played.
        click(combo->box());
        playOut();
        QWidget* surface = combo->popover()->state().surface();
        auto* search = surface ? surface->findChild<VTextField*>() : nullptr;
        if (!search)
            return false;
        type(search, nome);
        // Escape goes to the inner line edit, which holds the focus while typing. It closes the
        // popover, and the typed name stays as the quote's client.
        QTest::keyClick(search->findChild<QLineEdit*>(), Qt::Key_Escape);
        playOut();
        return true;
    }
    bool pickTemplate(const QString& nome) {
        VPopover* modelli = editor()->piano()->modelli();
        // On a read-only quote the button cannot be pressed and this gives false, which the test
        // of the held quote relies on.
        if (!press(test::labelled<VButton>(editor()->piano(), QStringLiteral("Modelli"))))
            return false;
        playOut();
        QWidget* surface = modelli->state().surface();
        if (!surface)
            return false;
        for (VMenuItem* item : surface->findChildren<VMenuItem*>())
            if (item->isVisible() && item->options().label == nome) {
                // Returns straight after the click: choosing an item closes the menu, so the rest
                // of the list should not be touched any more.
                click(item);
                playOut();
                return true;
            }
        return false;
    }

private:
    bool loaded() {
        return waitUntil([this] {
            test::settle(50, 1);
            // The order matters: the state is tested before it is asked anything, and the lines
            // section comes last because the helpers reach for it at once.
            return editor()->state() && editor()->state()->loaded() && editor()->righe();
        });
    }
};

class TestPreventiviJourney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Typed lines, a cent of discount and a template's plan: the service gets exact amounts
    // and keeps the total the page showed.
    void aNewQuoteIsTypedPlannedAndSaved() {
        // Declared before the app in each test, so it is destroyed after it and the editor still
        // has the platform's channels when it closes.
        test::FakePlatform platform;
        JourneyApp app;
        QVERIFY(app.open({.mode = QuoteMode::create}));
        // The number comes from the service after the page has loaded. Going on without it would
        // leave nothing to compare with the number sent at the creation.
        QVERIFY(waitUntil([&] { return !app.editor()->state()->form().numero.isEmpty(); }));
        const QString numero = app.editor()->state()->form().numero;

        QVERIFY(app.typeClient(QStringLiteral("Verdi Anna")));
        app.type(app.labelledField(QStringLiteral("Titolo / oggetto")),
                 QStringLiteral("Bagno al primo piano"));
        // A new quote starts with one empty line, so the first is typed straight in and only the
        // second needs "Aggiungi riga".
        app.typeLine(0, QStringLiteral("Demolizione"), QStringLiteral("3"),
                     QStringLiteral("120,10"));
        QVERIFY(app.pressLabelled(QStringLiteral("Aggiungi riga")));
        app.typeLine(1, QStringLiteral("Pittura"), QStringLiteral("2,5"), QStringLiteral("19,90"));
        app.type(app.labelledField(QStringLiteral("Sconto €")), QStringLiteral("0,05"));
        // 360.30 + 49.75 - 0.05: no binary rounding may show.
        QCOMPARE(app.shown(QStringLiteral("Totale")), eur(410.0));

        QVERIFY(app.pickTemplate(QStringLiteral("Acconto 30% + saldo 70%")));
        PreventivoPiano* piano = app.editor()->piano();
        QCOMPARE(piano->rowCount(), 2);
        // 30 per cent of 410 is 123 and 70 per cent is 287. Together they make the whole total,
        // which is what the coverage line below confirms.
        QCOMPARE(piano->row(0)->importo()->text(), QStringLiteral("123"));
        QCOMPARE(piano->row(1)->importo()->text(), QStringLiteral("287"));
        QCOMPARE(piano->copertura()->text(), QStringLiteral("Le rate coprono tutto il totale."));

        QVERIFY(app.pressLabelled(QStringLiteral("Crea preventivo")));
        const QString path = QStringLiteral("/api/webchat/preventivi");
        QVERIFY(waitUntil([&] { return !app.sent("POST", path).isEmpty(); }));
        // The first request being out does not mean the save is over. The form stops being dirty
        // only once it is through, so the checks on its results wait for that.
        QVERIFY(waitUntil([&] { return !app.editor()->state()->dirty(); }));
        // The quote is made with its header, then given its lines, discount and plan.
        const service::Json created = app.sentBody("POST", path);
        QCOMPARE(created.value("clienteNome", ""), "Verdi Anna");
        QCOMPARE(created.value("titolo", ""), "Bagno al primo piano");
        QCOMPARE(created.value("numero", ""), numero.toStdString());
        service::ReceivedRequest patch;
        QVERIFY(waitUntil([&] {
            // The new quote's id is not known here, so any PATCH below the list's path is taken.
            // The trailing slash keeps the list's own path out, and an empty path means none has
            // come yet.
            for (const auto& request : app.service.received())
                if (request.method == u"PATCH" && request.path.startsWith(path + u'/'))
                    patch = request;
            return !patch.path.isEmpty();
        }));
        const service::Json body = service::Json::parse(patch.body.toStdString());
        // The typed "120,10" and "2,5" must arrive as the numbers 120.1 and 2.5. What was left
        // alone is sent too: the place as empty strings, the percentage as null, and the unit as
        // "pz", which nobody typed.
        COMPARE_JSON(body, service::Json::parse(R"({
            "titolo": "Bagno al primo piano",
            "righe": [
                {"descrizione": "Demolizione", "quantita": 3, "prezzoUnitario": 120.1, "unita": "pz"},
                {"descrizione": "Pittura", "quantita": 2.5, "prezzoUnitario": 19.9, "unita": "pz"}],
            "ubicazione": {"via": "", "citta": "", "provincia": "", "cap": "", "paese": ""},
            "sconto": {"scontoPercentuale": null, "scontoValore": 0.05, "mostraSconto": true},
            "pianoPagamenti": [
                {"tipo": "Acconto", "percentuale": 30, "importo": 123, "scadenza": "", "incassato": false},
                {"tipo": "Saldo", "percentuale": 70, "importo": 287, "scadenza": "", "incassato": false}],
            "modalitaPagamentoTesto": ""})"));
        // From now on the page edits the quote it has just made, and no local draft is left that
        // would offer it as not yet created.
        QCOMPARE(app.editor()->state()->mode(), QuoteMode::edit);
        QVERIFY(app.toasts().contains(QStringLiteral("Preventivo %1 creato.").arg(numero)));
        QVERIFY(leggiBozzeLocali(titolareBozze(app.container().read(authProvider))).empty());
    }

    // Another user's quote opens read-only with the holder named; leaving it gives nothing
    // back to the service but the unused lock.
    void aQuoteHeldByAnotherUserCanOnlyBeRead() {
        test::FakePlatform platform;
        JourneyApp app;
        QVERIFY(app.open({.id = kQuoteInUse, .mode = QuoteMode::edit}));
        // The banner can come after the page has loaded, so it is waited for before the controls
        // are tried.
        QVERIFY(waitUntil([&] {
            test::settle(30, 1);
            return app.banner(QStringLiteral("in modifica da luca.bassi@edilbassi.it"));
        }));
        QVERIFY(!app.labelledField(QStringLiteral("Titolo / oggetto"))->isEnabled());
        QVERIFY(!app.pressLabelled(QStringLiteral("Salva")));
        QVERIFY(!app.pressLabelled(QStringLiteral("Aggiungi riga")));
        QVERIFY(!app.pickTemplate(QStringLiteral("Unica soluzione")));
        // Closed before the requests are counted, because leaving is the moment an editor would
        // send or keep unfinished work.
        app.close();
        const QString path = QStringLiteral("/api/webchat/preventivi/103");
        QVERIFY(app.sent("PATCH", path).isEmpty());
        QVERIFY(app.sent("POST", path + "/draft").isEmpty());
    }

    // A new quote left unsaved is offered back to the next new quote and restored whole.
    void unsavedWorkIsOfferedBackAndRestored() {
        test::FakePlatform platform;
        JourneyApp app;
        QVERIFY(app.open({.mode = QuoteMode::create}));
        QVERIFY(app.typeClient(QStringLiteral("Neri Paolo")));
        app.type(app.labelledField(QStringLiteral("Titolo / oggetto")), QStringLiteral("Tetto"));
        app.typeLine(0, QStringLiteral("Coppi"), QStringLiteral("40"), QStringLiteral("2,35"));

        QVERIFY(app.reopen({.mode = QuoteMode::create}));
        QVERIFY(waitUntil([&] {
            test::settle(30, 1);
            return app.banner(QStringLiteral("Hai un preventivo non ancora creato"));
        }));
        // The draft is only offered: the new form stays empty until the user asks for it.
        QCOMPARE(app.labelledField(QStringLiteral("Titolo / oggetto"))->text(), QString());
        QVERIFY(app.pressLabelled(QStringLiteral("Ripristina")));
        QCOMPARE(app.labelledField(QStringLiteral("Titolo / oggetto"))->text(),
                 QStringLiteral("Tetto"));
        QCOMPARE(app.editor()->state()->form().clienteNome, QStringLiteral("Neri Paolo"));
        // One line, not two: the restored lines replace the empty one a new quote starts with. The
        // total is 40 × 2.35 = 94.00.
        QCOMPARE(app.editor()->righe()->rowCount(), 1);
        QCOMPARE(app.shown(QStringLiteral("Totale")), eur(94.0));
        // Restoring saves nothing, so the work still counts as unsaved and would be kept again on
        // leaving.
        QVERIFY(app.editor()->state()->dirty());
        QVERIFY(!app.banner(QStringLiteral("Hai un preventivo non ancora creato")));
    }

    // A window closing around an open editor takes the providers with it first: the editor
    // ends without them, and the work on a new quote is kept as its local draft.
    void theWindowClosesAroundAnOpenEditor() {
        test::FakePlatform platform;
        JourneyApp app;
        QVERIFY(app.open({.mode = QuoteMode::create}));
        app.type(app.labelledField(QStringLiteral("Titolo / oggetto")), QStringLiteral("Tetto"));
        // Both are read now, because after the scope is gone there is neither an editor nor a
        // container to ask.
        const QString key = app.editor()->state()->chiaveBozza();
        const QString titolare = titolareBozze(app.container().read(authProvider));
        // The page belongs to the window and is destroyed with the scope. Without this line the
        // destructor of the app would delete it a second time.
        app.page = nullptr;
        app.scope.reset();
        const std::vector<BozzaLocale> drafts = leggiBozzeLocali(titolare);
        // Exactly one draft, under the editor's own key: closing neither lost the work nor stored
        // it twice.
        QCOMPARE(drafts.size(), std::size_t(1));
        QCOMPARE(drafts[0].chiave, key);
        QCOMPARE(drafts[0].form.value("titolo", ""), "Tetto");
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPreventiviJourney)
#include "tst_preventivi_journey.moc"
