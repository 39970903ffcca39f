// The invoice editor's state against the stand-in service on a manual clock: new documents and
// opened drafts, the draft body, totals and stamp duty, line prices from the rates, adding and
// importing lines, the instalment pause, late answers, saving what was sent, the checks and
// the explicit check, the preview's name and every way a transmission ends.

#include "core/fatture_api.h"
#include "demo_accounts.h"
#include "read_faults.h"
#include "service_session.h"
#include "state/fattura_editor_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QDate>
#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

// These ids belong to records seeded in the demo data, so they must follow it. Some tests also
// write 31 as text in request paths, and those literals have to change together with this
// constant.
constexpr qint64 kBozzaBetulle = 31;    // client 1, site 1, intro + three items + art15
constexpr qint64 kNotaPlatani = 34;     // credit note, client 7
constexpr qint64 kFatturaInviata = 30;  // sent as FV 2026/124, out of the queue
constexpr qint64 kClienteBetulle = 1;
// Chosen for what is missing: the blocking checks and the missing-recipient warning both depend on
// this client staying incomplete in the demo data.
constexpr qint64 kClienteRossi = 2;  // no recipient code, no PEC, billing data missing
// Having a work rate but no travel rate lets a test tell "no price" from "the work price used
// instead".
constexpr qint64 kClienteAdda = 3;   // own rates: lavoro 40 only
const QString kBozzePath = QStringLiteral("/api/webchat/fatture-bozze");

// Time that moves only when told.
class ManualClock final : public EditorClock {
public:
    // Shared between the clock's list and the handle given to the editor, so either side may go
    // first. The cancelled flag stands both for a timer dropped by its owner and for one that has
    // already fired.
    struct Entry {
        qint64 due = 0;
        std::function<void()> fire;
        bool cancelled = false;
    };
    class Handle final : public EditorTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        // Dropping the handle only sets a flag; the list itself is left alone. A callback may
        // therefore destroy its own timer, or another one, while advance() is walking the entries.
        ~Handle() override { entry_->cancelled = true; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    // Several expected dates and the ages of invoices are counted from 15 December 2026. The clock
    // is not reset between tests, but the advances in the whole suite add up to a few seconds, so
    // from ten in the morning the day never changes.
    qint64 now = QDateTime(QDate(2026, 12, 15), QTime(10, 0)).toMSecsSinceEpoch();

    qint64 nowMs() const override { return now; }
    // The flag in the middle is ignored: every entry fires at most once, when advance() reaches
    // its due time. Nothing runs from here, even with a delay of zero.
    std::unique_ptr<EditorTimer> start(qint64 ms, bool, std::function<void()> fire) override {
        auto entry = std::make_shared<Entry>(Entry{now + ms, std::move(fire)});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }
    // Runs the due timers in order of time, then leaves the clock exactly at the end of the span.
    // With one timer due in 350 ms, advance(400) stops at 350 to fire it and then moves on to 400.
    // Of two timers due at the same moment, the one started first wins, because the comparison is
    // strict.
    void advance(qint64 ms) {
        const qint64 end = now + ms;
        // The search starts over after each callback, since a callback may start or cancel timers.
        // One started inside a callback still fires in this call if it falls due before the end,
        // so a callback that keeps restarting itself with zero delay would never let the loop
        // finish.
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : entries_)
                if (!entry->cancelled && entry->due <= end && (!next || entry->due < next->due))
                    next = entry;
            if (!next)
                break;
            // Time moves before the callback runs, so nowMs() and any new timer started there
            // count from the due moment and not from the end of the span.
            now = next->due;
            // Marked before firing, otherwise the next search would pick the same entry again. The
            // local shared pointer keeps the entry alive whatever the callback does to the list or
            // to the handle.
            next->cancelled = true;
            const auto fire = next->fire;
            fire();
        }
        now = end;
        // Spent entries are removed only here, when no callback is running and nothing is
        // iterating over the list.
        std::erase_if(entries_, [](const auto& entry) { return entry->cancelled; });
    }

private:
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Leaves the line's type at its default. An empty quantity is passed through as empty, which the
// totals treat differently from zero.
FatturaRiga editorVoce(const QString& descrizione, std::optional<double> quantita,
                       const char* prezzo) {
    FatturaRiga riga;
    riga.descrizione = descrizione;
    riga.quantita = quantita;
    riga.prezzo = Money::parse(QString::fromLatin1(prezzo));
    return riga;
}

// Comparing the dumped text keeps types apart, since the string "5" and the number 5 print
// differently, and a failed QCOMPARE shows both values.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

// The text must be a valid amount: the parsed result is dereferenced without a check.
Money euroMoney(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// Returns the keys in the object's own order, which is what lets openedInvoiceAndItsBody check the
// sequence of the fields as well as their presence.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys << QString::fromStdString(key);
    return keys;
}

// Each test works on its own service session, while the clock and the two message lists belong to
// the fixture. An editor refers to the session's container, so tests hold it in a local variable
// that is gone before cleanup() drops the session.
class TestFatturaEditorState : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;
    ManualClock clock_;
    QStringList toasts_;
    QStringList errors_;

    std::unique_ptr<FatturaEditorState> editor(std::optional<qint64> bozzaId,
                                               const QString& tipo = QStringLiteral("TD01")) {
        auto state = std::make_unique<FatturaEditorState>(
            *session_->container,
            FatturaEditorState::Options{.bozzaId = bozzaId, .tipoDoc = tipo, .clock = &clock_});
        // Connected before start(), so that messages raised while the document is being opened are
        // recorded too. Errors and ordinary notices go to separate lists, which lets a test count
        // failures alone.
        connect(state.get(), &FatturaEditorState::avviso, this,
                [this](const QString& text, bool errore) { (errore ? errors_ : toasts_) << text; });
        // Runs the opening to its end, so the tests begin with an editor that has finished loading
        // or has failed to.
        runTask(state->start());
        return state;
    }

    // The path has to match in full, so requests to one draft do not count as requests to the
    // collection. An empty method matches any method. Results keep the order of arrival.
    QList<service::ReceivedRequest> sent(const QString& method, const QString& path) const {
        QList<service::ReceivedRequest> found;
        for (const auto& request : session_->service.received())
            if ((method.isEmpty() || request.method == method) && request.path == path)
                found << request;
        return found;
    }
    // At least one matching request must have been received, because last() may not be called on
    // an empty list.
    Json lastBody(const QString& method, const QString& path) const {
        return Json::parse(sent(method, path).last().body.toStdString());
    }
    // Gives the service's live data, not a copy: a change made here is what the next request sees.
    // Tests use it to prepare a state without going through the interface.
    Json& store(const char* name) {
        return session_->service.service().store().area(QStringLiteral("fatture"))[name];
    }
    // The pointer leads into the stored array and stays good only while no draft is added or
    // removed. Null means the draft is gone, which deletion() relies on.
    Json* bozzaNelloStore(qint64 id) {
        for (Json& bozza : store("bozze"))
            if (bozza["id"] == id)
                return &bozza;
        return nullptr;
    }
    void rule(const QString& method, const QString& path, service::ControlRule::Action action,
              std::optional<Json> body = std::nullopt, int ms = 0) {
        // With a body the rule answers 200, without one 500. The tests that use Delay pass no body
        // and still expect the normal answer, just later. A failure status together with a body
        // needs its own addRule call, as in refusedTransmissionStaysAProblem.
        session_->service.addRule({.method = method.toLatin1(),
                                   .path = path.toLatin1(),
                                   .action = action,
                                   .ms = ms,
                                   .status = body ? 200 : 500,
                                   .body = std::move(body)});
    }
    // A new invoice for `cliente` with one priced line, saved.
    std::unique_ptr<FatturaEditorState> salvataPer(qint64 cliente) {
        // The client comes first so that its rates are loaded when the line is added. The new
        // draft takes the place after those already queued, which is why the transmission tests
        // expect number 129.
        auto state = editor(std::nullopt);
        runTask(state->scegliCliente(cliente));
        state->aggiungiRighe({editorVoce(QStringLiteral("Posa piastrelle"), 10, "45")});
        // On failure QVERIFY expands to a bare return, which does not compile in a function that
        // returns a value; the lambda gives it a void function to leave. A failed save is
        // therefore recorded, but the helper still hands back the editor.
        [&] {
            QVERIFY(runTask(state->salva()).has_value());
        }();
        return state;
    }

private Q_SLOTS:
    void init() {
        // A fresh session for each test drops the rules, stored changes and received requests of
        // the one before. Without it a draft saved earlier would shift the provisional numbers
        // expected later.
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn(demo::kOfficeEmail));
        toasts_.clear();
        errors_.clear();
    }
    // Released here and not by the assignment in init(), which would build the new session while
    // the old one was still alive.
    void cleanup() { session_.reset(); }

    // Together the rows fix the notation: commas and semicolons become slashes, blanks vanish
    // wherever they stand, letters turn to capitals and a plus sign is kept.
    void normalisedTerms_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comma and blanks") << " 30 , 60 "
                                          << "30/60";
        QTest::newRow("lower case and plus") << "60fm + 10"
                                             << "60FM+10";
        QTest::newRow("semicolons") << "30;60;90"
                                    << "30/60/90";
        QTest::newRow("blanks only") << "   \t "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalisedTerms() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normTermini(input), expected);
    }

    void introduction_data() {
        QTest::addColumn<QString>("cantiere");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected");
        // The rows vary only what follows this sentence: the site name in capitals and the month
        // in words. The month comes from the start of the period, or from the invoice date when no
        // period is given.
        const QString frase = QStringLiteral(
            "Si emette fattura per prestazioni eseguite presso Vostro cliente finale ");
        QTest::newRow("period start")
            << "Cantiere Nord"
            << "2025-03-01"
            << "2025-11-15" << frase + "CANTIERE NORD svolte nel mese di marzo";
        QTest::newRow("invoice date when no period")
            << "Cantiere Nord"
            << ""
            << "2025-11-15" << frase + "CANTIERE NORD svolte nel mese di novembre";
        QTest::newRow("no site") << ""
                                 << "2025-03-01"
                                 << ""
                                 << "";
        // An incomplete or impossible date yields no introduction at all, rather than a sentence
        // without its month.
        QTest::newRow("short date") << "Nord"
                                    << "2025-3"
                                    << ""
                                    << "";
        QTest::newRow("no month") << "Nord"
                                  << "2025-13-01"
                                  << ""
                                  << "";
    }
    void introduction() {
        QFETCH(QString, cantiere);
        QFETCH(QString, periodo);
        QFETCH(QString, data);
        QFETCH(QString, expected);
        // Only the site is turned into an empty optional; the two dates are passed as plain
        // strings, where empty means not given.
        const std::optional<QString> intro =
            generaIntro(cantiere.isEmpty() ? std::nullopt : std::optional(cantiere), periodo, data);
        // A missing introduction and an empty one compare alike here, so the rows can write both
        // as "".
        QCOMPARE(intro.value_or(QString()), expected);
    }

    void newDocument_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<QString>("termini");
        QTest::addColumn<int>("righe");
        QTest::addColumn<int>("rateRequests");
        QTest::newRow("invoice") << "TD01"
                                 << "Nuova fattura"
                                 << "30" << 1 << 1;
        // A credit note starts with no lines, since it carries no Article 15 text, and with terms
        // of 0, for which no instalments are requested.
        QTest::newRow("credit note") << "TD04"
                                     << "Nuova nota di credito"
                                     << "0" << 0 << 0;
        QTest::newRow("other type is an invoice") << "XX"
                                                  << "Nuova fattura"
                                                  << "30" << 1 << 1;
    }
    void newDocument() {
        QFETCH(QString, tipo);
        QFETCH(QString, titolo);
        QFETCH(QString, termini);
        QFETCH(int, righe);
        QFETCH(int, rateRequests);
        auto state = editor(std::nullopt, tipo);
        QVERIFY(!state->loading());
        QCOMPARE(state->titolo(), titolo);
        QCOMPARE(state->termini(), termini);
        // Behind the four waiting drafts: the number it will have once saved.
        QCOMPARE(state->numeroMostrato(), QStringLiteral("FV 2026/129"));
        // Taken from the manual clock and not from the system date.
        QCOMPARE(state->dataEmissione(), QStringLiteral("2026-12-15"));
        QCOMPARE(state->modalita(), QStringLiteral("MP05"));
        QCOMPARE(state->modalitaLabel(), QStringLiteral("Bonifico"));
        QCOMPARE(int(state->rows().size()), righe);
        if (righe)
            QCOMPARE(state->rows().back().riga.descrizione, kTestoArt15);
        // The Article 15 line is a row like the others but adds nothing to the total.
        QCOMPARE(state->totale().text(), Money().text());
        QVERIFY(!state->dirty());
        // Longer than the 350 ms pause seen in fiveQuickEditsAskOneInstalmentRequest, so a request
        // that was waiting has started by the time it is counted.
        clock_.advance(400);
        QCOMPARE(state->rateRequests(), rateRequests);
    }

    // Intro and stored Article 15 line are taken out of the table; the body puts the
    // introduction first and the fixed text last, with 13 keys in order.
    void openedInvoiceAndItsBody() {
        // The stored lines are the introduction at index 0, three items at 1 to 3 and Article 15
        // at 4. The extra text lands at 5, after the Article 15 line, and the text at 4 is spoiled
        // on purpose to show that the editor puts back the fixed wording.
        Json* stored = bozzaNelloStore(kBozzaBetulle);
        (*stored)["righe"].push_back(Json{{"tipo", "testo"}, {"descrizione", "Secondo testo"}});
        (*stored)["righe"][4]["descrizione"] = "art 15 scritto male";
        auto state = editor(kBozzaBetulle);
        QCOMPARE(state->titolo(), QStringLiteral("Bozza di fattura"));
        QVERIFY(state->intro()->startsWith(QStringLiteral("Lavori eseguiti presso")));
        QStringList tipi;
        for (const auto& row : state->rows()) tipi << row.riga.tipo;
        // Only the leading text becomes the introduction; the second one stays an ordinary row.
        // The Article 15 line, stored before it, is moved back to the end.
        QCOMPARE(tipi, QStringList({"voce", "voce", "voce", "testo", "art15"}));
        QCOMPARE(state->rows().back().riga.descrizione, kTestoArt15);
        QCOMPARE(state->termini(), QStringLiteral("30/60"));

        QVERIFY(runTask(state->salva()).has_value());
        const Json body = lastBody("PATCH", kBozzePath + QStringLiteral("/31"));
        // Fields without a value are still sent, as null, so the list of keys is the same whatever
        // the draft contains. The order compared is the one in the request the service received.
        QCOMPARE(keysOf(body),
                 QStringList({"clienteId", "cantiereId", "modalitaPagamento", "dataEmissione",
                              "periodoInizio", "periodoFine", "righe", "terminiPagamento",
                              "tipoDocumento", "collegataNumero", "collegataData",
                              "riferimentoOrdine", "aiNote"}));
        QCOMPARE(dumped(body["righe"].front()["tipo"]), dumped(Json("testo")));
        QCOMPARE(dumped(body["righe"].back()),
                 dumped((Json{{"tipo", "art15"}, {"descrizione", kTestoArt15.toStdString()}})));
        QCOMPARE(dumped(body["collegataNumero"]), dumped(Json()));
        QCOMPARE(dumped(body["riferimentoOrdine"]), dumped(Json()));
    }

    void creditNoteBody() {
        // An Article 15 line is planted in the stored note to prove that opening it drops the
        // line, and that adding rows later does not bring it back.
        Json* stored = bozzaNelloStore(kNotaPlatani);
        (*stored)["righe"].push_back(Json{{"tipo", "art15"}, {"descrizione", "x"}});
        auto state = editor(kNotaPlatani);
        QVERIFY(state->td04());
        for (const auto& row : state->rows()) QVERIFY(row.riga.tipo != QLatin1String("art15"));
        // The blanks around the number must not reach the service. A cleared date and terms made
        // only of blanks go out as null, not as empty strings.
        state->setCollegataNumero(QStringLiteral("  5/FE  "));
        state->setDataEmissione(QString());
        state->setTermini(QStringLiteral("  "));
        state->aggiungiRighe({editorVoce(QStringLiteral("Storno"), 1, "10")});
        for (const auto& row : state->rows()) QVERIFY(row.riga.tipo != QLatin1String("art15"));
        // Built from the current state without saving, so the fields can be checked with no
        // request involved.
        const Json body = state->payload();
        QCOMPARE(dumped(body["collegataNumero"]), dumped(Json("5/FE")));
        QCOMPARE(dumped(body["dataEmissione"]), dumped(Json()));
        QCOMPARE(dumped(body["terminiPagamento"]), dumped(Json()));
        QCOMPARE(dumped(body["tipoDocumento"]), dumped(Json("TD04")));
    }

    void draftWithoutTermsOrDate() {
        // Without written terms the editor falls back on the stored day counts, so 30 and 60
        // become "30/60". The missing date stays empty and is not replaced with today's.
        Json* stored = bozzaNelloStore(kBozzaBetulle);
        stored->erase("terminiPagamento");
        stored->erase("dataEmissione");
        (*stored)["rateGiorni"] = Json::array({30, 60});
        auto state = editor(kBozzaBetulle);
        QCOMPARE(state->termini(), QStringLiteral("30/60"));
        QCOMPARE(state->dataEmissione(), QString());
        // Well past the instalment pause, yet nothing may be requested: instalments cannot be
        // worked out without an invoice date.
        clock_.advance(1000);
        QVERIFY(sent("GET", QStringLiteral("/api/webchat/fatturazione/scadenze")).isEmpty());
    }

    void totalAndStampDuty_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("prezzo");
        QTest::addColumn<bool>("bollo");
        // Stamp duty applies above 77.47, so that exact amount is still free and one cent more is
        // not. A credit note stays free at the same total.
        QTest::newRow("77.47 invoice") << "TD01"
                                       << "77.47" << false;
        QTest::newRow("77.48 invoice") << "TD01"
                                       << "77.48" << true;
        QTest::newRow("77.48 credit note") << "TD04"
                                           << "77.48" << false;
    }
    void totalAndStampDuty() {
        QFETCH(QString, tipo);
        QFETCH(QString, prezzo);
        QFETCH(bool, bollo);
        auto state = editor(std::nullopt, tipo);
        // Two lines whose doubles would not sum exactly: 0.1 × 3 and the rest.
        state->aggiungiRighe(
            {editorVoce(QStringLiteral("a"), 3, "0.1"), editorVoce(QStringLiteral("b"), {}, "0")});
        // Rows are edited by key and not by position. Index 1 is line "b" for both document types,
        // as the Article 15 line of an invoice comes after the added ones.
        const int chiave = state->rows()[1].key;
        // Line "a" gives 3 × 0.10 = 0.30, so for 77.48 the second line is priced 77.18; its empty
        // quantity counts as 1. The sum must hit the target to the cent, because a single cent
        // decides the stamp duty.
        state->setPrezzo(chiave, *Money::parse(prezzo) - Money::fromCents(30));
        QCOMPARE(state->totale().text(), Money::parse(prezzo)->text());
        QCOMPARE(state->bolloVirtuale(), bollo);
    }

    // Rates of client 3: lavoro 40 and nothing else; client 1: lavoro 38.5, viaggio 30, km 0.45.
    void pricesFromRates_data() {
        QTest::addColumn<qint64>("cliente");
        QTest::addColumn<QString>("descrizione");
        QTest::addColumn<QString>("prezzo");  // empty: none
        QTest::newRow("work") << kClienteAdda << "Ore di lavoro"
                              << "40";
        // A description about travel must not fall back on the work rate when the client has no
        // travel rate.
        QTest::newRow("travel without a travel rate") << kClienteAdda << "Ore di viaggio"
                                                      << "";
        // Both words match here. Travel is looked at before work, so the price is 30 and not 38.5.
        QTest::newRow("travel first") << kClienteBetulle << "Viaggio di lavoro"
                                      << "30";
        QTest::newRow("km as a word") << kClienteBetulle << "rimborso KM"
                                      << "0.45";
        QTest::newRow("chilometri") << kClienteBetulle << "Chilometri percorsi"
                                    << "0.45";
        // "kmq" contains the letters km but is a different word, so the kilometre rate must not
        // apply.
        QTest::newRow("km inside a word") << kClienteBetulle << "Posa 12 kmq"
                                          << "";
        QTest::newRow("nothing matches") << kClienteBetulle << "Rimborso spese"
                                         << "";
    }
    void pricesFromRates() {
        QFETCH(qint64, cliente);
        QFETCH(QString, descrizione);
        QFETCH(QString, prezzo);
        auto state = editor(std::nullopt);
        runTask(state->scegliCliente(cliente));
        QVERIFY(state->tariffa());
        // The line already has the price 7, which shows that the lookup answers from the rates
        // alone and never hands back the line's own price.
        const std::optional<Money> found = state->prezzoTariffa(editorVoce(descrizione, {}, "7"));
        QCOMPARE(found ? found->text() : QString(),
                 prezzo.isEmpty() ? QString() : Money::parse(prezzo)->text());
        // Re-pricing keeps the price of a line the rates do not reach.
        state->aggiungiRighe({editorVoce(descrizione, 1, "7")});
        state->applicaTariffario();
        // "Viaggio di lavoro" goes from 7 to 30, while "Rimborso spese" has no rate and keeps its
        // 7.
        QCOMPARE(state->rows()[0].riga.prezzo->text(), found.value_or(euroMoney("7")).text());
        // The notice appears in the rows where no price changed as well.
        QCOMPARE(toasts_.last(), QStringLiteral("Prezzi aggiornati dal tariffario."));
    }

    void addedLinesGoBeforeArticle15() {
        auto state = editor(std::nullopt);
        // Chosen before the lines are added, because the rates have to be there when a line
        // without a price comes in.
        runTask(state->scegliCliente(kClienteAdda));
        state->aggiungiRighe({editorVoce(QStringLiteral("Ore di lavoro"), 0, "0"),
                              editorVoce(QStringLiteral("Ore di viaggio"), 0, "0")});
        const auto& rows = state->rows();
        QCOMPARE(int(rows.size()), 3);
        // A price of zero is filled in from the rates. Travel has no rate for this client, so the
        // second line stays at zero.
        QCOMPARE(rows[0].riga.prezzo->text(), euroMoney("40").text());
        // A quantity of zero really counts as zero: 0 × 40 = 0. Once the quantity is cleared, the
        // same line is worth 40.
        QCOMPARE(rows[0].riga.importoCalcolato().text(), Money().text());
        QCOMPARE(rows[1].riga.prezzo->text(), Money().text());
        QCOMPARE(rows[2].riga.tipo, QStringLiteral("art15"));
        // A cleared quantity counts 1; the Article 15 line cannot be edited or removed.
        state->setQuantita(rows[0].key, std::nullopt);
        QCOMPARE(state->totale().text(), euroMoney("40").text());
        const int art15 = rows[2].key;
        // Both calls on the fixed line are ignored without an error, and its text is compared just
        // after.
        state->rimuoviRiga(art15);
        state->setDescrizione(art15, QStringLiteral("altro"));
        QCOMPARE(state->rows().back().riga.descrizione, kTestoArt15);
        // Keys are never reused after a removal.
        state->rimuoviRiga(rows[0].key);
        state->aggiungiRighe({editorVoce(QStringLiteral("x"), 1, "1")});
        // The Article 15 line and the two added ones have used keys 0 to 2, so the next is 3 even
        // though one row has been removed. Otherwise an edit meant for the removed row could reach
        // the new one.
        QCOMPARE(state->rows()[1].key, 3);
    }

    void importOfAMonth() {
        auto state = editor(std::nullopt);
        runTask(state->scegliCliente(kClienteBetulle));
        // The site is chosen before the import because its id goes into the request along with the
        // client and the month.
        runTask(state->scegliCantiere(1));
        state->aggiungiRighe({editorVoce(QStringLiteral("A mano"), 1, "5")});
        runTask(state->importaMese(QStringLiteral("2026-11")));
        QCOMPARE(dumped(lastBody("POST", kBozzePath + QStringLiteral("/da-registro"))),
                 dumped(Json{{"clienteId", 1}, {"cantiereId", 1}, {"mese", "2026-11"}}));
        // An import replaces the lines typed by hand instead of adding to them.
        for (const auto& row : state->rows())
            QVERIFY(row.riga.descrizione != QLatin1String("A mano"));
        QCOMPARE(state->rows().back().riga.descrizione, kTestoArt15);
        QVERIFY(!state->periodoFine().isEmpty());
        // The import also moves the invoice date to the last day of the imported period.
        QCOMPARE(state->dataEmissione(), state->periodoFine());
        QVERIFY(toasts_.last().startsWith(QStringLiteral("Importate 12 giornate")));
        QVERIFY(toasts_.last().contains(QStringLiteral(" h lavoro, ")));
        QVERIFY(state->dirty());
    }

    void importOfAnEmptyMonthChangesNothing() {
        auto state = editor(std::nullopt);
        runTask(state->scegliCliente(kClienteBetulle));
        state->aggiungiRighe({editorVoce(QStringLiteral("A mano"), 1, "5")});
        // Taken before the import, to show that an empty month neither clears the lines nor moves
        // the date, but only raises an error message.
        const std::vector<FatturaRiga> prima = state->righe();
        const QString data = state->dataEmissione();
        runTask(state->importaMese(QStringLiteral("2020-01")));
        QCOMPARE(state->righe().size(), prima.size());
        QCOMPARE(state->dataEmissione(), data);
        QCOMPARE(errors_.size(), 1);
        QVERIFY(!state->busy());
    }

    void fiveQuickEditsAskOneInstalmentRequest() {
        auto state = editor(std::nullopt);
        // Lets the request of the new document go out first, so the count stands at 1 before the
        // edits begin.
        clock_.advance(400);
        session_->service.clearReceived();
        for (int i = 0; i < 5; ++i) {
            state->setRifOrdine(QString::number(i));
            // Each edit restarts the pause. At 300 ms between edits the 350 ms never run out, so
            // five edits leave the count unchanged.
            clock_.advance(300);
        }
        // Gives a request started by mistake the chance to show up before the count is read.
        test::settle();
        QCOMPARE(state->rateRequests(), 1);
        // These 50 ms complete the 350 since the last edit, and a single request goes out for all
        // five. Its answer comes through the real network code, which the manual clock does not
        // drive, so it has to be waited for.
        clock_.advance(50);
        QVERIFY(waitUntil([&] { return state->rateRequests() == 2; }));
        QVERIFY(waitUntil([&] { return !state->rate().empty(); }));
    }

    // The answer for the first client arrives after the second client's: it is dropped.
    void lateAnswerForAnEarlierClientIsDropped() {
        auto state = editor(std::nullopt);
        // Holding back the answer for Rossi makes the second choice finish first, although it was
        // made later.
        rule("GET", QStringLiteral("/api/webchat/clienti/2/fatturazione"),
             service::ControlRule::Action::Delay, std::nullopt, 400);
        // Both calls are under way before either is waited for. The wait for the second comes
        // first, so the late answer arrives when the second client is already in place.
        auto first = state->scegliCliente(kClienteRossi);
        auto second = state->scegliCliente(kClienteAdda);
        runTask(std::move(second));
        runTask(std::move(first));
        QCOMPARE(state->clienteId(), std::optional<qint64>(kClienteAdda));
        QVERIFY(state->dati());
        // The client, its billing data and its rates must all belong to the last choice; a mixture
        // would price the lines of one client with the rates of another.
        QCOMPARE(state->dati()->cliente.id, kClienteAdda);
        QCOMPARE(state->tariffa()->fonte, QStringLiteral("cliente"));
    }

    // Edits typed while a save runs keep the draft unsaved.
    void dirtyClearsOnlyWithTheSaveThatCoveredTheEdits() {
        auto state = salvataPer(kClienteBetulle);
        QVERIFY(!state->dirty());
        state->setRifOrdine(QStringLiteral("A"));
        // The delay keeps the save in progress while the next edit is made. The request carries
        // "A", so its success says nothing about "B" and the draft must stay unsaved.
        rule("PATCH", kBozzePath + "/" + QString::number(*state->id()),
             service::ControlRule::Action::Delay, std::nullopt, 200);
        auto saving = state->salva();
        state->setRifOrdine(QStringLiteral("B"));
        QVERIFY(runTask(std::move(saving)).has_value());
        QVERIFY(state->dirty());
        // The second save covers "B" as well, and only then is the draft clean.
        QVERIFY(runTask(state->salva()).has_value());
        QVERIFY(!state->dirty());
        QCOMPARE(state->titolo(), QStringLiteral("Bozza di fattura"));
        // One creation, then updates of the same draft.
        QCOMPARE(sent("POST", kBozzePath).size(), 1);
    }

    void failedOpeningNeverSavesANewDraft_data() { test::addReadFaultRows(); }
    void failedOpeningNeverSavesANewDraft() {
        QFETCH(service::ControlRule::Action, fault);
        if (fault == service::ControlRule::Action::Hang)
            QSKIP("the client's own timeout is two minutes here");
        // The draft exists but cannot be read. An editor left open on empty contents could create
        // a second draft or overwrite the stored one, so every way of saving has to be shut.
        session_->service.addRule(test::failedRead("/api/webchat/fatture-bozze/31", fault));
        auto state = editor(kBozzaBetulle);
        QVERIFY(!state->loading());
        QVERIFY(state->erroreApertura());
        QVERIFY(!state->salvabile());
        // Refused by the state itself and not merely by a disabled button: neither a creation nor
        // an update reaches the service.
        QVERIFY(!runTask(state->salva()).has_value());
        QVERIFY(!runTask(state->preparaInvio()));
        QVERIFY(sent("POST", kBozzePath).isEmpty());
        QVERIFY(sent("PATCH", kBozzePath + "/31").isEmpty());
    }

    void checksDecideWhatMayBeSent() {
        // Rossi has no billing data: blocking checks once saved.
        auto state = salvataPer(kClienteRossi);
        QVERIFY(!state->bloccanti().isEmpty());
        QVERIFY(!state->inviaAbilitato());
        QVERIFY(!state->pronta());
        // An edit hides them until the next save; Invia is offered and saving shows them again.
        state->setRifOrdine(QStringLiteral("x"));
        QVERIFY(state->bloccanti().isEmpty());
        QVERIFY(state->inviaAbilitato());
        // Preparing saves first, which brings the checks up to date, and then refuses because of
        // them. That is why the send could be offered a moment earlier although nothing was known
        // yet.
        QVERIFY(!runTask(state->preparaInvio()));
        QVERIFY(!state->bloccanti().isEmpty());
        QVERIFY(
            sent("POST", kBozzePath + "/" + QString::number(*state->id()) + "/invia").isEmpty());
    }

    void unlinkedExchangeIsAProblemNotABlock() {
        // Changed before the editor is created, so that its first reading of the status already
        // finds the exchange unlinked and the settings incomplete.
        store("stato")["collegata"] = false;
        store("stato")["impostazioniMancanti"] = Json::array({"IBAN", "Regime fiscale"});
        auto state = salvataPer(kClienteBetulle);
        // Only the first two entries are compared: missing settings come before the missing link,
        // and other problems may follow.
        QCOMPARE(state->problemi().mid(0, 2),
                 QStringList({"Impostazioni di fatturazione incomplete: IBAN, Regime fiscale",
                              "Openapi non collegato"}));
        QVERIFY(!state->pronta());
        // Problems make the document not ready but leave the send enabled. Blocking checks, by
        // contrast, disable it.
        QVERIFY(state->inviaAbilitato());
    }

    void explicitCheck_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("passed with number")
            << QByteArray(R"({"ok": true, "numero": "12/FE"})") << true
            << "Controllo superato: la fattura sarà emessa con il numero 12/FE. Nulla è stato "
               "ancora inviato.";
        QTest::newRow("passed without number")
            << QByteArray(R"({"ok": true})") << true
            << "Controllo superato: la fattura sarà emessa con il numero (prossimo). Nulla è "
               "stato ancora inviato.";
        QTest::newRow("message") << QByteArray(R"({"ok": false, "message": "Manca la PEC"})")
                                 << false << "Manca la PEC";
        // An error in the answer wins even when ok is true, so a contradictory answer counts as
        // failed.
        QTest::newRow("error beats ok")
            << QByteArray(R"({"ok": true, "error": "validazione"})") << false << "validazione";
        QTest::newRow("list of errors")
            << QByteArray(R"({"ok": false, "errori": ["a", "b"]})") << false << "[a, b]";
    }
    void explicitCheck() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        auto state = salvataPer(kClienteBetulle);
        // The rule answers with status 200 even when the check fails, so the outcome is decided by
        // the body and not by the status.
        rule("POST", kBozzePath + "/" + QString::number(*state->id()) + "/valida",
             service::ControlRule::Action::Status, Json::parse(answer.toStdString()));
        runTask(state->verificaBozza());
        QCOMPARE(state->verificaOk(), ok);
        QCOMPARE(state->verifica().value_or(QString()), text);
        QVERIFY(!state->busy());
        state->setRifOrdine(QStringLiteral("dopo"));
        // The result described the document as it was, so any edit discards it.
        QVERIFY(!state->verifica());
    }

    void confirmationWarnings_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("giorni");  // the invoice date this many days ago; -1: none
        QTest::addColumn<qint64>("cliente");
        QTest::addColumn<bool>("tardiva");
        QTest::addColumn<bool>("senzaDestinatario");
        // The lateness warning begins somewhere between these two rows: 13 days is late, 11 is
        // not. Credit notes and documents without a date never raise it here, however many days
        // have passed.
        QTest::newRow("13 days") << "TD01" << 13 << kClienteBetulle << true << false;
        QTest::newRow("11 days") << "TD01" << 11 << kClienteBetulle << false << false;
        QTest::newRow("credit note 13 days") << "TD04" << 13 << kClienteBetulle << false << false;
        QTest::newRow("no date") << "TD01" << -1 << kClienteBetulle << false << false;
        QTest::newRow("no code nor PEC") << "TD01" << 0 << kClienteRossi << false << true;
        // Zero stands for no client chosen. There is then no recipient to complain about, and the
        // confirmation says "cliente" instead of a name.
        QTest::newRow("no client") << "TD01" << 0 << qint64(0) << false << false;
    }
    void confirmationWarnings() {
        QFETCH(QString, tipo);
        QFETCH(int, giorni);
        QFETCH(qint64, cliente);
        QFETCH(bool, tardiva);
        QFETCH(bool, senzaDestinatario);
        auto state = editor(std::nullopt, tipo);
        if (cliente)
            runTask(state->scegliCliente(cliente));
        // Counted from the same day as the manual clock: 13 days back gives 2026-12-02. A negative
        // number clears the date.
        state->setDataEmissione(
            giorni < 0 ? QString() : QDate(2026, 12, 15).addDays(-giorni).toString(Qt::ISODate));
        const InfoInvio info = state->infoInvio();
        QCOMPARE(info.tardiva, tardiva);
        QCOMPARE(info.senzaDestinatario, senzaDestinatario);
        QCOMPARE(info.cliente, cliente ? state->nomeCliente() : QStringLiteral("cliente"));
    }

    void previewFileName() {
        auto state = editor(kBozzaBetulle);
        // The slash of "FV 2026/125" becomes a hyphen, because a slash would split the file name
        // into a folder and a file.
        QCOMPARE(state->nomeFileAnteprima(),
                 QStringLiteral("Anteprima fattura FV 2026-125 - Condominio Le Betulle.pdf"));
        const std::optional<AnteprimaBozza> preview = runTask(state->anteprima());
        QVERIFY(preview);
        QVERIFY(preview->pdf.startsWith("%PDF"));
        // A document never saved still gets a name, from the number it would receive and the
        // generic word for the client.
        auto nuova = editor(std::nullopt);
        QCOMPARE(nuova->nomeFileAnteprima(), QStringLiteral("Anteprima fattura FV 2026-129 - "
                                                            "cliente.pdf"));
    }

    // Out of the queue a sent draft has no provisional number; the next free one is not its own.
    void sentDraftShowsItsAssignedNumber() {
        auto state = editor(kFatturaInviata);
        QVERIFY(state->inviata());
        QCOMPARE(state->titolo(), QStringLiteral("Fattura FV 2026/124 (inviata)"));
        QCOMPARE(state->numeroMostrato(), QStringLiteral("FV 2026/124"));
    }

    // The invoice is issued under the number the draft showed, at the end of the queue.
    void transmissionSucceeds() {
        auto state = salvataPer(kClienteBetulle);
        QCOMPARE(state->numeroMostrato(), QStringLiteral("FV 2026/129"));
        // Preparing comes before sending: it saves whatever is pending and answers whether the
        // draft may go out.
        QVERIFY(runTask(state->preparaInvio()));
        QCOMPARE(runTask(state->invia()), EsitoInvio::inviata);
        QCOMPARE(toasts_.last(), QStringLiteral("Fattura FV 2026/129 trasmessa allo SdI."));
    }

    void refusedTransmissionStaysAProblem() {
        auto state = salvataPer(kClienteBetulle);
        // Written out in full because the rule() helper gives 200 whenever a body is present, and
        // here a refusal with a message is needed.
        session_->service.addRule(
            {.method = "POST",
             .path = (kBozzePath + "/" + QString::number(*state->id()) + "/invia").toLatin1(),
             .action = service::ControlRule::Action::Status,
             .status = 502,
             .body = Json{{"message", "SdI non raggiungibile"}}});
        QCOMPARE(runTask(state->invia()), EsitoInvio::fallita);
        QCOMPARE(errors_.last(), QStringLiteral("SdI non raggiungibile"));
        state->setRifOrdine(QStringLiteral("x"));
        QVERIFY(runTask(state->salva()).has_value());
        // The refusal outlives an edit and a successful save, so the reason is still visible when
        // the user tries again. It is a problem and not a block, so preparing succeeds.
        QVERIFY(state->problemi().contains(QStringLiteral("SdI non raggiungibile")));
        // Refused with an answer: another transmission is offered at once.
        QVERIFY(!state->invioIncerto());
        QVERIFY(runTask(state->preparaInvio()));
    }

    // The exchange took the invoice but the answer was lost (the network layer sends the
    // request again and the service refuses it as sent): the draft is read again and found
    // sent; nothing more is sent.
    void lostAnswerAfterTheExchangeTookIt() {
        auto state = salvataPer(kClienteBetulle);
        const QString invia = kBozzePath + "/" + QString::number(*state->id()) + "/invia";
        // Makes the service accept one transmission and withhold the answer, so the invoice is
        // issued while the editor sees only a failure.
        store("inviiSenzaRisposta") = 1;
        const qsizetype fatture = store("fatture").size();
        QCOMPARE(runTask(state->invia()), EsitoInvio::inviata);
        QVERIFY(state->inviata());
        QVERIFY(!state->errore());
        QCOMPARE(toasts_.last(), QStringLiteral("Fattura FV 2026/129 trasmessa allo SdI."));
        // Exactly one invoice more, in spite of the repeated request.
        QCOMPARE(qsizetype(store("fatture").size()), fatture + 1);
        // Counted after the first transmission, since the automatic resend makes more than one
        // request. From here on the number must not grow: a draft known as sent is refused before
        // anything leaves the editor.
        const qsizetype posts = sent("POST", invia).size();
        QVERIFY(!runTask(state->preparaInvio()));
        QCOMPARE(runTask(state->invia()), EsitoInvio::fallita);
        QCOMPARE(sent("POST", invia).size(), posts);
    }

    // Dropped before the service did anything (the resend too): still a draft, sent later.
    void lostRequestBeforeTheExchange() {
        auto state = salvataPer(kClienteBetulle);
        const QString invia = kBozzePath + "/" + QString::number(*state->id()) + "/invia";
        // Two drops cover the request and its automatic resend; with one, the resend would get
        // through and the invoice would be issued.
        session_->service.addRule({.method = "POST",
                                   .path = invia.toLatin1(),
                                   .action = service::ControlRule::Action::Drop,
                                   .times = 2});
        QCOMPARE(runTask(state->invia()), EsitoInvio::fallita);
        QVERIFY(!state->inviata());
        // The draft could be read again and was still a draft, so the outcome is known: not sent.
        // The rule is used up by then, and the next attempt goes through.
        QVERIFY(!state->invioIncerto());
        QCOMPARE(errors_.size(), 1);
        QVERIFY(runTask(state->preparaInvio()));
        QCOMPARE(runTask(state->invia()), EsitoInvio::inviata);
    }

    // No answer and the re-read lost too: nothing more is sent until a read says how it ended.
    void lostAnswerAndLostReread() {
        auto state = salvataPer(kClienteBetulle);
        const QString id = QString::number(*state->id());
        session_->service.addRule({.method = "POST",
                                   .path = (kBozzePath + "/" + id + "/invia").toLatin1(),
                                   .action = service::ControlRule::Action::Drop,
                                   .times = 2});
        // This takes away the second source of truth. With neither an answer nor a reading, the
        // invoice may or may not have been issued.
        session_->service.addRule(test::failedRead((kBozzePath + "/" + id).toLatin1(),
                                                   service::ControlRule::Action::Status));
        QCOMPARE(runTask(state->invia()), EsitoInvio::fallita);
        QVERIFY(state->invioIncerto());
        QVERIFY(errors_.last().contains(QStringLiteral("Non è chiaro")));
        const qsizetype posts = sent("POST", kBozzePath + "/" + id + "/invia").size();
        // While the outcome is unknown, a direct call fails without a request, because a second
        // transmission could issue the same invoice twice.
        QCOMPARE(runTask(state->invia()), EsitoInvio::fallita);
        QCOMPARE(sent("POST", kBozzePath + "/" + id + "/invia").size(), posts);
        // The next attempt reads first; the draft is still a draft, so it may be sent.
        QVERIFY(runTask(state->preparaInvio()));
        QVERIFY(!state->invioIncerto());
        // One reading is the failed one after the lost answer, the other is made by preparaInvio,
        // which clears the doubt.
        QCOMPARE(sent("GET", kBozzePath + "/" + id).size(), 2);
    }

    void deletion() {
        auto state = salvataPer(kClienteBetulle);
        // Copied while the draft still exists, as the checks after the deletion need the id.
        const qint64 id = *state->id();
        QVERIFY(runTask(state->elimina()));
        QVERIFY(!bozzaNelloStore(id));
        QCOMPARE(toasts_.last(), QStringLiteral("Bozza eliminata."));
        auto nuova = editor(std::nullopt);
        // A document that was never saved has nothing to delete on the service: the call succeeds,
        // and the count below stays at the one request of the real draft.
        QVERIFY(runTask(nuova->elimina()));
        QCOMPARE(sent("DELETE", kBozzePath + "/" + QString::number(id)).size(), 1);
    }
};

}  // namespace

// Supplies the program's entry point for this class. The class with Q_OBJECT is declared in a
// source file and not in a header, so the generated .moc must be included after it, under this
// file's name, or the program will not link.
VELLUTARA_TEST_MAIN(TestFatturaEditorState)
#include "tst_fattura_editor_state.moc"
