// The work register's data without a page: month keys, the rates a price list proposes, the
// entry body from what the form holds, a month's grouping and totals (a site per entry too), the
// calendar's cells and the page's date texts, and the month over the stand-in (an answer without
// entries, a new entry's computed total, a cleared amount).

#include "core/registro_api.h"
#include "models/registro_mese.h"
#include "stand_in_app.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace vellutara;
using test::runTask;

// Table columns travel through QVariant, which needs the optional declared as a metatype. The
// macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Grouping a month of two hundred thousand entries in a Debug build.
constexpr int kSitesWaitMs = 60'000;

// Turns a table row's JSON array into the records that resolveSuggestedRates takes.
std::vector<Rec> items(const Json& list) {
    return Rec::list(list);
}

// Gives a signed-in app with a window but no page, enough to reach the register's API through its
// provider. A test has to check start() before calling api(), since start() returns whether the
// sign-in worked.
class RegistroApiApp : public test::StandInApp {
public:
    bool start() {
        makeWindow(VTokens::light());
        return signIn(demo::kOwnerEmail, demo::kTotpCode);
    }
    std::shared_ptr<const RegistroApi> api() { return container().read(registroApiProvider); }
};

}  // namespace

// Nearly all the slots call plain functions on values built in place; overTheService alone starts
// an app, and aSiteForEveryEntry alone uses a second thread.
class TestRegistroLavori : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A key is the date given and the last day of its month, joined by a bar. The rows cover both
    // lengths of February and the end of a year.
    void keyOf_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QString>("key");
        QTest::newRow("leap February") << QDate(2024, 2, 1) << "2024-02-01|2024-02-29";
        QTest::newRow("December") << QDate(2025, 12, 1) << "2025-12-01|2025-12-31";
        QTest::newRow("ordinary February") << QDate(2025, 2, 1) << "2025-02-01|2025-02-28";
        // The first half is the day passed in, not moved back to the 1st: 7 March gives 2025-03-07
        // to 2025-03-31. Code that wants the whole month has to pass its first day.
        QTest::newRow("a day within the month") << QDate(2025, 3, 7) << "2025-03-07|2025-03-31";
    }
    // Checks the way back too: keyRange has to split the key into two dates that, joined again,
    // give the same text.
    void keyOf() {
        QFETCH(QDate, month);
        QFETCH(QString, key);
        QCOMPARE(_keyOf(month), key);
        const auto [first, last] = keyRange(key);
        QCOMPARE(first + QLatin1Char('|') + last, key);
    }

    // An empty optional means that the price list proposes nothing for that field, which differs
    // from a rate of 0. Items are recognised by words in their description and by their unit, and
    // the order of the list matters where several fit.
    void suggestedRates_data() {
        QTest::addColumn<Json>("list");
        QTest::addColumn<std::optional<double>>("lavoro");
        QTest::addColumn<std::optional<double>>("viaggio");
        QTest::addColumn<std::optional<double>>("km");
        using O = std::optional<double>;
        // A percentage on travel is a surcharge on the hourly rate: 30 × 1.20 = 36.
        QTest::newRow("hourly and a 20 % travel surcharge")
            << Json::array({{{"voce", "Tariffa oraria"}, {"unita", "h"}, {"prezzo", 30}},
                            {{"voce", "Viaggio"}, {"unita", "%"}, {"prezzo", 20}}})
            << O(30) << O(36) << O();
        // 27.5 × 1.05 = 28.875, which becomes 28.88 at two decimals. The item is called "Costo
        // orario", so the hourly rate is not tied to the word "Tariffa".
        QTest::newRow("a product ending in a half rounds up")
            << Json::array({{{"voce", "Costo orario"}, {"prezzo", 27.5}},
                            {{"voce", "Maggiorazione viaggio"}, {"unita", "%"}, {"prezzo", 5}}})
            << O(27.5) << O(28.88) << O();
        // Descriptions match whatever their case, and a unit that merely contains the percent sign
        // counts as a percentage: 32 × 1.15 = 36.8.
        QTest::newRow("32 and 15 %")
            << Json::array({{{"voce", "tariffa ORARIA"}, {"prezzo", 32}},
                            {{"voce", "viaggio"}, {"unita", "% su orario"}, {"prezzo", 15}}})
            << O(32) << O(36.8) << O();
        // The surcharge would give 36, but the item priced at 25 wins although it comes last. That
        // item also says "Tariffa oraria", yet the work rate stays 30.
        QTest::newRow("a priced travel item beats the percentage")
            << Json::array({{{"voce", "Tariffa oraria"}, {"prezzo", 30}},
                            {{"voce", "Viaggio"}, {"unita", "%"}, {"prezzo", 20}},
                            {{"voce", "Tariffa oraria viaggio"}, {"unita", "h"}, {"prezzo", 25}}})
            << O(30) << O(25) << O();
        // The 20 must not slip through as a travel rate of 20: without an hourly rate there is
        // nothing to add it to.
        QTest::newRow("a percentage without an hourly rate gives nothing")
            << Json::array({{{"voce", "Viaggio"}, {"unita", "%"}, {"prezzo", 20}}}) << O() << O()
            << O();
        // The first match has no price, so the search goes on to the next one and finds 45 instead
        // of giving up or proposing 0.
        QTest::newRow("an unpriced hourly item is skipped")
            << Json::array({{{"voce", "Tariffa oraria"}, {"unita", "h"}},
                            {{"voce", "Tariffa oraria festivi"}, {"prezzo", 45}}})
            << O(45) << O() << O();
        // The first item fits by its description and the second by its unit; the earlier one is
        // taken, so the result is 0.5 and not 0.9.
        QTest::newRow("km in the description whatever the unit")
            << Json::array({{{"voce", "Rimborso km"}, {"unita", "forfait"}, {"prezzo", 0.5}},
                            {{"voce", "Uso mezzo"}, {"unita", "€/km"}, {"prezzo", 0.9}}})
            << O() << O() << O(0.5);
        // The description fits both the hourly rate and the kilometres, but a price of 10 in
        // percent is no amount of money, so neither field takes it.
        QTest::newRow("a percentage unit never gives a rate")
            << Json::array({{{"voce", "Tariffa oraria km"}, {"unita", "%"}, {"prezzo", 10}}}) << O()
            << O() << O();
        // One item can fill two fields: 0.6 goes to travel and to km, and the later 0.4 no longer
        // counts.
        QTest::newRow("travel km per kilometre gives both")
            << Json::array({{{"voce", "Viaggio km"}, {"unita", "€/km"}, {"prezzo", 0.6}},
                            {{"voce", "Rimborso km"}, {"prezzo", 0.4}}})
            << O() << O(0.6) << O(0.6);
        // The text "30,5" is treated like a missing price, so the next item supplies 30.5. What
        // the user types in the form follows other rules, shown in body_data.
        QTest::newRow("a price as text with a point is read, with a comma ignored")
            << Json::array({{{"voce", "Tariffa oraria"}, {"prezzo", "30,5"}},
                            {{"voce", "Tariffa oraria sabato"}, {"prezzo", "30.5"}}})
            << O(30.5) << O() << O();
        QTest::newRow("no items") << Json::array() << O() << O() << O();
    }
    // The optionals are compared with their own ==, without the tolerance QCOMPARE has for plain
    // doubles, so 28.88 has to come out properly rounded.
    void suggestedRates() {
        QFETCH(Json, list);
        QFETCH(std::optional<double>, lavoro);
        QFETCH(std::optional<double>, viaggio);
        QFETCH(std::optional<double>, km);
        const SuggestedRates rates = resolveSuggestedRates(items(list));
        QCOMPARE(rates.lavoro, lavoro);
        QCOMPARE(rates.viaggio, viaggio);
        QCOMPARE(rates.km, km);
    }

    // An amount typed either way is sent as a number; an emptied one as null, so a change
    // clears it; one that is no number is refused, never sent or taken as 0.
    void body_data() {
        // An emptied field and a refused one both have a null in the sent column; the refused
        // column tells them apart, and for a refused row body() never looks at sent.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Json>("sent");
        QTest::addColumn<bool>("refused");
        // In typed text the point groups thousands and the comma starts the decimals, so this
        // reads as 1234.5.
        QTest::newRow("thousands and a decimal comma") << "1.234,5" << Json(1234.5) << false;
        QTest::newRow("decimal comma") << "7,5" << Json(7.5) << false;
        QTest::newRow("blanks around") << "  8 " << Json(8.0) << false;
        QTest::newRow("emptied") << "" << Json() << false;
        QTest::newRow("blanks only") << "   " << Json() << false;
        QTest::newRow("letters") << "otto" << Json() << true;
        // The leading 8 must not be taken alone: the whole text has to be a number.
        QTest::newRow("a number and letters") << "8h" << Json() << true;
    }
    // The typed text goes into the travel hours only, while the other fields stay fixed, so any
    // difference in the result comes from that one amount.
    void body() {
        QFETCH(QString, typed);
        QFETCH(Json, sent);
        QFETCH(bool, refused);
        const VoceBody built = voceBody({.clienteId = 4,
                                         .data = QStringLiteral("2025-03-07"),
                                         .oreLavoro = QStringLiteral("8"),
                                         .oreViaggio = typed,
                                         .tipoLuogo = QStringLiteral("In sede"),
                                         .pagato = true,
                                         .statoFatturazione = QStringLiteral("Fatturato"),
                                         .note = QStringLiteral(" nota ")});
        if (refused) {
            // The refused field is listed by the label the user sees, not by its key in the body,
            // because the message quotes it.
            QCOMPARE(built.illeggibili, QStringList{QStringLiteral("Ore viaggio")});
            QCOMPARE(messaggioIlleggibili(built.illeggibili),
                     QStringLiteral("Il campo «Ore viaggio» non contiene un numero valido."));
            return;
        }
        QVERIFY(built.illeggibili.isEmpty());
        // Amounts the form left unset are sent as null rather than left out, and the note keeps
        // its blanks. There is no cantiereId among the keys; overTheService adds it to the built
        // body itself.
        const Json expected{{"clienteId", 4},
                            {"data", "2025-03-07"},
                            {"oreLavoro", 8.0},
                            {"tariffaLavoro", nullptr},
                            {"oreViaggio", sent},
                            {"tariffaViaggio", nullptr},
                            {"km", nullptr},
                            {"rimborsoKmUnitario", nullptr},
                            {"tipoLuogo", "In sede"},
                            {"pagato", true},
                            {"statoFatturazione", "Fatturato"},
                            {"note", " nota "}};
        // The texts are compared because they also tell 8.0 from 8, which an == between the JSON
        // values would take as equal, and a failure then prints both bodies.
        QCOMPARE(QString::fromStdString(built.body.dump()),
                 QString::fromStdString(expected.dump()));
    }

    // Clients and sites in the order they first occur, entries without a site under 0, every
    // billing state counted, the day's groups in the service's order.
    void month() {
        // The four entries mix the awkward cases: client 7 comes before client 5, one site is
        // null, hours arrive as text, one amount is unreadable, and the last entry returns to the
        // first day and site after another day has come between.
        const MeseLavori mese = MeseLavori::of(Rec::list(Json::array({
            {{"id", 1},
             {"data", "2025-03-03"},
             {"cliente_id", 7},
             {"cantiere_id", 70},
             {"ore_lavoro", 8},
             {"ore_viaggio", 1},
             {"totale_giornata", 300}},
            {{"id", 2},
             {"data", "2025-03-03"},
             {"cliente_id", 5},
             {"cantiere_id", nullptr},
             {"ore_lavoro", "2.5"},
             {"totale_giornata", 80},
             {"stato_fatturazione", "Non fatturabile"}},
            {{"id", 3},
             {"data", "2025-03-04"},
             {"cliente_id", 7},
             {"cantiere_id", 71},
             {"ore_lavoro", 4},
             {"totale_giornata", "bad"}},
            {{"id", 4},
             {"data", "2025-03-03"},
             {"cliente_id", 7},
             {"cantiere_id", 70},
             {"ore_viaggio", 0.5},
             {"totale_giornata", 20}},
        })));
        // Totals are work hours, travel hours and amount. Work is 8 + 2.5 + 4 = 14.5, with the
        // text "2.5" read as a number; travel is 1 + 0.5 = 1.5; the amount is 300 + 80 + 20 = 400,
        // with "bad" counting as 0. The entry marked "Non fatturabile" is included.
        QCOMPARE(mese.totali, (Totali{14.5, 1.5, 400}));
        QCOMPARE(mese.clienti.size(), std::size_t(2));
        QCOMPARE(mese.clienti[0].clienteId, 7);
        // Client 7 has entries 1, 3 and 4: 8 + 4 = 12 hours of work and 300 + 20 = 320. Site 70
        // holds entries 1 and 4, so it has the same amount but only 8 hours.
        QCOMPARE(mese.clienti[0].totali, (Totali{12, 1.5, 320}));
        QCOMPARE(mese.clienti[0].cantieri.size(), std::size_t(2));
        QCOMPARE(mese.clienti[0].cantieri[0].cantiereId, 70);
        QCOMPARE(mese.clienti[0].cantieri[0].totali, (Totali{8, 1.5, 320}));
        QCOMPARE(mese.clienti[1].cantieri[0].cantiereId, 0);
        QCOMPARE(mese.clienti[1].totali, (Totali{2.5, 0, 80}));
        // Entry 4 belongs to the day although entry 3, of the next day, stands before it in the
        // answer; the ids keep the order of the answer.
        QList<qint64> day;
        for (const Rec& voce : mese.giorno(QStringLiteral("2025-03-03"))) day << voce.id();
        QCOMPARE(day, (QList<qint64>{1, 2, 4}));
        // A day without entries gives an empty list, so a calendar cell can ask for any date.
        QVERIFY(mese.giorno(QStringLiteral("2025-03-05")).empty());
        // A day's hours add work and travel together, unlike the month's totals: 8 + 1 + 2.5 + 0.5
        // = 12. The amount equals the month's 400 because the only entry of the other day has no
        // readable amount.
        const Giornata giornata = Giornata::of(mese.giorno(QStringLiteral("2025-03-03")));
        QCOMPARE(giornata.ore, 12.0);
        QCOMPARE(giornata.importo, 400.0);
    }

    // A month whose one client names a site per entry, as a hostile service may send: each site
    // is found by its ids, so the month's sites and totals come while the window waits for them
    // (grouped here on another thread, so the wait stays bounded).
    void aSiteForEveryEntry() {
        // Searching the sites one after another for each entry would take about 200,000² / 2, or
        // 20 billion comparisons, far more than a search by id needs. A smaller count would hide
        // that difference.
        constexpr int kSites = 200'000;
        Json voci = Json::array();
        for (int site = 1; site <= kSites; ++site) {
            voci.push_back({{"id", site},
                            {"data", "2025-03-03"},
                            {"cliente_id", 7},
                            {"cantiere_id", site},
                            {"ore_lavoro", 1}});
        }
        std::vector<Rec> records = Rec::list(std::move(voci));
        // The records are captured by copy, so the worker still owns valid data if the wait below
        // runs out and the test returns first.
        QFuture<MeseLavori> grouping =
            QtConcurrent::run([records] { return MeseLavori::of(records); });
        // result() blocks until the work is done, so it is called only after this bounded wait has
        // succeeded.
        QVERIFY(test::waitUntil([&] { return grouping.isFinished(); }, kSitesWaitMs));
        const MeseLavori mese = grouping.result();
        QCOMPARE(mese.clienti.size(), std::size_t(1));
        QCOMPARE(mese.clienti[0].cantieri.size(), std::size_t(kSites));
        // The last group being site 200,000 shows that the order of first occurrence holds at this
        // size too.
        QCOMPARE(mese.clienti[0].cantieri.back().cantiereId, kSites);
        QCOMPARE(mese.clienti[0].cantieri.back().totali, (Totali{1, 0, 0}));
        QCOMPARE(mese.totali, (Totali{double(kSites), 0, 0}));
    }

    // Weeks start on Monday, and blank cells fill the first and last rows. March 2025 has 5 blanks
    // before Saturday the 1st, then 31 days and 6 more blanks: 42 cells, or six rows. February
    // 2024 gives 3 + 29 + 3 = 35.
    void calendar_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("trailing");
        QTest::newRow("March 2025 starts on a Saturday") << QDate(2025, 3, 1) << 5 << 6;
        // A month of 28 days starting on a Monday needs no blanks at all, so no empty row may be
        // added before or after it.
        QTest::newRow("February 2021 fills four rows") << QDate(2021, 2, 1) << 0 << 0;
        QTest::newRow("leap February 2024 on a Thursday") << QDate(2024, 2, 1) << 3 << 3;
    }
    void calendar() {
        QFETCH(QDate, month);
        QFETCH(int, leading);
        QFETCH(int, trailing);
        // A blank cell is an empty value. The two scans below count blanks from either end and
        // stop at the first filled cell, so they rely on the month having at least one.
        const auto cells = celleCalendario(month);
        QCOMPARE(int(cells.size()) % 7, 0);
        int before = 0;
        while (!cells[std::size_t(before)]) ++before;
        int after = 0;
        while (!cells[cells.size() - 1 - std::size_t(after)]) ++after;
        QCOMPARE(before, leading);
        QCOMPARE(after, trailing);
        // What remains between the blanks has to be exactly the month's days, for March 2025 42 -
        // 5 - 6 = 31, and the first of these cells has to be the 1st.
        QCOMPARE(int(cells.size()) - before - after, month.daysInMonth());
        QCOMPARE(*cells[std::size_t(before)], isoDay(month));
    }

    // The texts are Italian in lower case, with no zero before the day and, in the short form, the
    // month cut to three letters. A time after the date is dropped.
    void dates_data() {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("lunga");
        QTest::addColumn<QString>("breve");
        QTest::newRow("Monday") << "2025-03-03"
                                << "lunedì 3 marzo 2025"
                                << "3 mar 2025";
        QTest::newRow("Sunday") << "2025-11-30"
                                << "domenica 30 novembre 2025"
                                << "30 nov 2025";
        QTest::newRow("time after the date") << "2024-06-01T10:00:00"
                                             << "sabato 1 giugno 2024"
                                             << "1 giu 2024";
    }
    void dates() {
        QFETCH(QString, iso);
        QFETCH(QString, lunga);
        QFETCH(QString, breve);
        QCOMPARE(_dataLunga(iso), lunga);
        QCOMPARE(_dataBreve(iso), breve);
    }

    // An id without a known name is shown as the number after a hash, so the text is never blank.
    // The same holds for 0, the id under which month() expects entries without a site.
    void names() {
        const QHash<qint64, QString> nomi{{3, QStringLiteral("Rossi")}};
        QCOMPARE(nomeOppureId(nomi, 3), QStringLiteral("Rossi"));
        QCOMPARE(nomeOppureId(nomi, 42), QStringLiteral("#42"));
        QCOMPARE(nomeOppureId(nomi, 0), QStringLiteral("#0"));
    }

    // The month and what the service does with what the client writes: an answer without
    // "voci" is an empty month; the stand-in computes the total; a null clears an amount.
    void overTheService() {
        RegistroApiApp app;
        QVERIFY(app.start());
        // This answer must serve the first reading only: the later readings use the same path and
        // have to reach the entries the service really keeps.
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", "/api/webchat/registro-lavori"},
                                 {"action", "status"},
                                 {"status", 200},
                                 {"body", Json::object()}});
        // The month has to hold no other entries, since the reading after the creation expects
        // exactly one.
        QVERIFY(runTask(app.api()->voci(QStringLiteral("2030-01-01"), QStringLiteral("2030-01-31")))
                    .empty());

        // The amounts are typed as in the form, with a decimal comma. No total is sent; the
        // service works it out as 7.5 × 30 + 1 × 20 = 245.
        VoceBody built = voceBody({.clienteId = 3,
                                   .data = QStringLiteral("2030-01-15"),
                                   .oreLavoro = QStringLiteral("7,5"),
                                   .tariffaLavoro = QStringLiteral("30"),
                                   .oreViaggio = QStringLiteral("1"),
                                   .tariffaViaggio = QStringLiteral("20"),
                                   .statoFatturazione = QStringLiteral("Da fatturare")});
        // The body uses camel case while the records that come back use snake case, so what is
        // sent as cantiereId is read below as cantiere_id.
        built.body["cantiereId"] = 4;
        runTask(app.api()->creaVoce(built.body));
        std::vector<Rec> voci =
            runTask(app.api()->voci(QStringLiteral("2030-01-01"), QStringLiteral("2030-01-31")));
        QCOMPARE(voci.size(), std::size_t(1));
        QCOMPARE(voci[0].dbl("totale_giornata"), 245.0);
        QCOMPARE(voci[0].i("cantiere_id"), 4);

        built.body.erase("cantiereId");
        // A null has to clear the hours stored before, not leave them as they were. The travel
        // rate of 20 is still sent but now multiplies nothing, so the total falls from 245 to 7.5
        // × 30 = 225.
        built.body["oreViaggio"] = nullptr;
        runTask(app.api()->aggiornaVoce(voci[0].id(), built.body));
        voci = runTask(app.api()->voci(QStringLiteral("2030-01-01"), QStringLiteral("2030-01-31")));
        QCOMPARE(voci[0].dbl("ore_viaggio"), 0.0);
        QCOMPARE(voci[0].dbl("totale_giornata"), 225.0);

        // Uses the id the service gave the entry, then reads the month again, so the deletion is
        // confirmed by the service and not just by the call returning.
        runTask(app.api()->eliminaVoce(voci[0].id()));
        QVERIFY(runTask(app.api()->voci(QStringLiteral("2030-01-01"), QStringLiteral("2030-01-31")))
                    .empty());
    }
};

VELLUTARA_TEST_MAIN(TestRegistroLavori)
#include "tst_registro_lavori.moc"
