// The quote record and its form: how a record loads (forgiving about what the service omits),
// the form map that change detection compares, the two request bodies, exact totals, the linked
// instalment fields, templates and the plan's coverage.

#include "core/preventivo_form.h"
#include "exact_amount_print.h"
#include "models/preventivo.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;

namespace {

// Feeds JSON records and typed texts through the quote model and checks what comes out at the far
// end. A record becomes a form map through fromPreventivo, apply puts that map into a form, and
// the form yields a map again, request bodies, totals and plan coverage. Money cases skip the
// record and start from a form built directly from field texts. Expected values are written out by
// hand or worked out in integers, so a rounding slip in the model cannot hide in the expectation.
// The tests share only this fixed year and the helpers below, which keeps the results independent
// of the calendar and of the order of the tests.
constexpr int kYear = 2026;

// Field names here are the record's own, such as cliente_nome, with lists held as JSON text under
// keys like righe_json. The form map uses other names, such as clienteNome and righe, so a key
// copied from one side to the other won't be found.
Preventivo record(Json fields) {
    return Preventivo::of(std::move(fields));
}

// Comparing the dumped text also checks the type of a value and the order of keys: 1 and "1" dump
// differently, and so do two objects with the same keys in another order. A failed comparison then
// prints readable JSON.
QString dumpedJson(const Json& value) {
    return QString::fromStdString(value.dump());
}

// A form of `lines` given as (quantity text, price text), descriptions "r1", "r2", …
PreventivoForm formOf(const std::vector<std::pair<QString, QString>>& lines,
                      const QString& scontoValore = QString(),
                      const QString& scontoPercentuale = QString()) {
    PreventivoForm form(kYear);
    // A new form already holds a line, the one worthKeepingOnlyWithWords writes to as righe[0].
    // Left in place, it would shift the indexes the tests use and add to the line count.
    form.righe.clear();
    int n = 0;
    for (const auto& [quantity, price] : lines) {
        RigaPreventivo riga;
        // The description matters to the update body, which leaves out a blank line; "r1" keeps a
        // line in it even when its quantity is not a number.
        riga.descrizione = QStringLiteral("r%1").arg(++n);
        riga.quantita = quantity;
        riga.prezzo = price;
        form.righe.push_back(riga);
    }
    form.scontoValore = scontoValore;
    form.scontoPercentuale = scontoPercentuale;
    return form;
}

}  // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name once per
// row, with QFETCH reading the columns by name. The class has no fields, so nothing carries over
// from one test or row to the next.
class TestPreventivoRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows are the ways the lines can be unusable: no key, empty text, an empty list, JSON cut
    // short, and valid JSON that is an object instead of a list. All of them must end in the same
    // single default line.
    void missingLinesLoadAsOneDefaultLine_data() {
        QTest::addColumn<QString>("righeJson");  // "<absent>" for no key
        QTest::newRow("absent") << "<absent>";
        QTest::newRow("empty text") << "";
        QTest::newRow("empty list") << "[]";
        QTest::newRow("not JSON") << "[{\"descrizione\":";
        QTest::newRow("an object") << R"({"descrizione":"x"})";
    }
    void missingLinesLoadAsOneDefaultLine() {
        QFETCH(QString, righeJson);
        Json fields{{"id", 1}, {"numero", "7"}, {"anno", 2025}};
        // The marker keeps "no key at all" apart from "key with empty text", since both would
        // otherwise be an empty string in the row.
        if (righeJson != QLatin1String("<absent>"))
            fields["righe_json"] = righeJson.toStdString();
        const Json map = PreventivoForm::fromPreventivo(record(fields), false, kYear);
        QCOMPARE(
            dumpedJson(map["righe"]),
            QStringLiteral(R"([{"descrizione":"","quantita":1,"prezzoUnitario":0,"unita":"pz"}])"));
        // The new form has a line of its own before apply, so a size of 1 afterwards also proves
        // that apply replaces the lines and doesn't append to them.
        PreventivoForm form(kYear);
        form.apply(map);
        QCOMPARE(form.righe.size(), std::size_t(1));
        QCOMPARE(form.righe[0].quantita, QStringLiteral("1"));
        QCOMPARE(form.righe[0].prezzo, QStringLiteral("0"));
    }

    // Change detection compares form map texts, so a freshly loaded form has to reproduce its
    // source map character for character, or an untouched quote would count as changed. The record
    // therefore mixes awkward values: a quantity held as text with a point, an empty unit, a unit
    // of its own, a discount flag given as 0, a foreign country and free payment terms.
    void loadsARecordAndComparesEqualToWhatItLoaded() {
        const Preventivo quote = record(Json{
            {"id", 101},
            {"numero", "2026/041"},
            {"anno", 2026},
            {"cliente_nome", "Condominio Le Betulle"},
            {"cliente_id", 1},
            {"titolo", "Facciata"},
            {"righe_json",
             R"([{"descrizione":"Ponteggio","quantita":"2.5","prezzoUnitario":12.5,"unita":""},
                               {"descrizione":"Nastro","quantita":1,"prezzoUnitario":3,"unita":"cm"}])"},
            {"ubicazione_paese", "Svizzera"},
            {"sconto_percentuale", "7.5"},
            {"mostra_sconto", 0},
            {"piano_pagamenti_json",
             R"([{"tipo":"Acconto","percentuale":30,"importo":10,"scadenza":"2026-12-01","incassato":true}])"},
            {"modalita_pagamento_testo", "A 90 giorni"}});
        const Json map = PreventivoForm::fromPreventivo(quote, false, kYear);
        PreventivoForm form(kYear);
        form.apply(map);
        // The loaded form describes itself exactly as the map it came from: no false change.
        QCOMPARE(form.formMapText(), dumpedJson(map));

        QCOMPARE(form.numero, QStringLiteral("2026/041"));
        QCOMPARE(form.clienteId, std::optional<qint64>(1));
        // The text "2.5" of the record is read as a number and written back with a decimal comma,
        // the way the user would type it.
        QCOMPARE(form.righe[0].quantita, QStringLiteral("2,5"));
        QCOMPARE(form.righe[0].unita, QStringLiteral("pz"));  // an empty unit shows "pz"
        QVERIFY(!form.righe[0].mostraUnitaLibera());
        // "cm" is not among the units offered, so the line opens the free unit field and keeps the
        // text in unitaC. The first line, with "pz", doesn't need it.
        QVERIFY(form.righe[1].mostraUnitaLibera());
        QCOMPARE(form.righe[1].unitaC, std::optional<QString>(QStringLiteral("cm")));
        QCOMPARE(form.scontoPercentuale, QStringLiteral("7,5"));
        QVERIFY(form.scontoValore.isEmpty());
        QVERIFY(!form.mostraSconto);
        // Derived from the country: "Svizzera" marks the address as foreign. In the same way "A 90
        // giorni" below turns on the custom payment terms.
        QVERIFY(form.estero);
        QVERIFY(form.modalitaPersonalizzata);
        QVERIFY(form.rate.at(0).incassato);
        QCOMPARE(form.rate[0].scadenza, QStringLiteral("2026-12-01"));

        // Collected in the map's own order, which is not alphabetical. The comparison therefore
        // fails if a key is added, dropped or moved, and moving one also changes the text that
        // change detection compares.
        const QStringList keys = [&] {
            QStringList names;
            for (const auto& item : map.items()) names << QString::fromStdString(item.key());
            return names;
        }();
        QCOMPARE(keys, QStringList({"numero", "anno", "clienteNome", "clienteId", "titolo", "righe",
                                    "via", "citta", "provincia", "cap", "ubicazionePaese",
                                    "scontoPercentuale", "scontoValore", "mostraSconto",
                                    "pianoPagamenti", "modalitaPagamentoTesto"}));
    }

    // The source quote is from 2024 with a number of its own; with the clone flag set, the number
    // becomes an empty string, not null, and the year comes from the argument instead of the
    // record. A clone can't take over the identity of its source.
    void aCloneStartsWithoutNumberInTheCurrentYear() {
        const Json map = PreventivoForm::fromPreventivo(
            record(Json{{"numero", "2024/9"}, {"anno", 2024}, {"cliente_nome", "X"}}), true, kYear);
        QCOMPARE(dumpedJson(map["numero"]), dumpedJson(Json("")));
        QCOMPARE(dumpedJson(map["anno"]), dumpedJson(Json(kYear)));
    }

    // Only a missing key falls back to shown. A key that is present but null counts as not shown,
    // so the two cases must not be merged when the record is read.
    void showDiscountDefaultsToShown_data() {
        QTest::addColumn<QString>("value");  // JSON; "" for absent
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << "" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("null") << "null" << false;
    }
    void showDiscountDefaultsToShown() {
        QFETCH(QString, value);
        QFETCH(bool, shown);
        // Starts as an empty object, so the "absent" row still passes a proper record with no
        // fields in it.
        Json fields = Json::object();
        if (!value.isEmpty())
            fields["mostra_sconto"] = Json::parse(value.toStdString());
        QCOMPARE(record(fields).mostraSconto(), shown);
    }

    // The totals are exact and never rounded (each given here with a decimal point); only
    // what is shown is rounded, once, to cents.
    void totalsAreExact_data() {
        QTest::addColumn<QStringList>("lines");  // "quantity|price"
        QTest::addColumn<QString>("scontoValore");
        QTest::addColumn<QString>("scontoPercentuale");
        QTest::addColumn<QString>("subtotale");
        QTest::addColumn<QString>("sconto");
        QTest::addColumn<QString>("totale");
        QTest::addColumn<qint64>("totaleShownCents");
        // With both discounts filled in, 50 € is taken off and the 10 % (which would be 100 €) is
        // ignored: 1000 − 50 = 950.
        QTest::newRow("euro discount wins over percent") << QStringList{"1|1000"} << "50"
                                                         << "10"
                                                         << "1000"
                                                         << "50"
                                                         << "950" << 95000LL;
        QTest::newRow("percent alone") << QStringList{"2|500"} << ""
                                       << "10"
                                       << "1000"
                                       << "100"
                                       << "900" << 90000LL;
        // The discount is still reported as the full 1200; only the total stops at 0 instead of
        // going to −200.
        QTest::newRow("discount above subtotal gives 0") << QStringList{"1|1000"} << "1200"
                                                         << ""
                                                         << "1000"
                                                         << "1200"
                                                         << "0" << 0LL;
        QTest::newRow("not a number quantity counts 0") << QStringList{"abc|50", "1|10"} << ""
                                                        << ""
                                                        << "10"
                                                        << "0"
                                                        << "10" << 1000LL;
        // Any text in the euro field takes precedence, readable or not. "x" counts as a discount
        // of 0, and the 10 % doesn't step back in, so the total stays 100 and not 90.
        QTest::newRow("euro text not a number is 0, percent ignored") << QStringList{"1|100"} << "x"
                                                                      << "10"
                                                                      << "100"
                                                                      << "0"
                                                                      << "100" << 10000LL;
        // In binary floating point 0.1 + 0.2 + 0.3 comes to 0.6000000000000001, so this row fails
        // if the sum ever passes through a double.
        QTest::newRow("tenths add up exactly") << QStringList{"1|0,1", "1|0,2", "1|0,3"} << ""
                                               << ""
                                               << "0.6"
                                               << "0"
                                               << "0.6" << 60LL;
        // The double nearest to 1.005 lies just below it and would round to 100 cents. Rounding
        // the decimal value as written gives 101.
        QTest::newRow("half a cent rounds up on the written value, when shown")
            << QStringList{"1|1,005"} << ""
            << ""
            << "1.005"
            << "0"
            << "1.005" << 101LL;
        // Both spellings mean 1234.5, whichever of point and comma groups the thousands, so two
        // lines make 2469.
        QTest::newRow("grouped thousands either way") << QStringList{"1|1.234,5", "1|1,234.5"} << ""
                                                      << ""
                                                      << "2469"
                                                      << "0"
                                                      << "2469" << 246900LL;
        // Rounded, the discount would be 10,00; kept exact it is 9,999 and the total 89,991.
        QTest::newRow("percent discount is not rounded") << QStringList{"3|33,33"} << ""
                                                         << "10"
                                                         << "99.99"
                                                         << "9.999"
                                                         << "89.991" << 8999LL;
        // Each line rounded would be 0,00, 0,00 and 0,00; together they make a cent.
        QTest::newRow("lines below a cent add up before rounding")
            << QStringList{"1|0,0049", "1|0,0049", "1|0,001"} << ""
            << ""
            << "0.0108"
            << "0"
            << "0.0108" << 1LL;
        // Each line rounded would be 0,50, so 1,50 in all.
        QTest::newRow("half cents of many lines")
            << QStringList{"1,5|0,33", "1,5|0,33", "1,5|0,33"} << ""
            << ""
            << "1.485"
            << "0"
            << "1.485" << 149LL;
    }
    void totalsAreExact() {
        QFETCH(QStringList, lines);
        QFETCH(QString, scontoValore);
        QFETCH(QString, scontoPercentuale);
        QFETCH(QString, subtotale);
        QFETCH(QString, sconto);
        QFETCH(QString, totale);
        QFETCH(qint64, totaleShownCents);
        std::vector<std::pair<QString, QString>> pairs;
        // The bar separates quantity from price because commas and points both occur inside the
        // numbers.
        for (const QString& line : lines)
            pairs.emplace_back(line.section(QLatin1Char('|'), 0, 0),
                               line.section(QLatin1Char('|'), 1, 1));
        const TotaliPreventivo totals = formOf(pairs, scontoValore, scontoPercentuale).totali();
        // The parse result is dereferenced without a check, so every expected text in the rows has
        // to be a readable amount.
        const auto exact = [](const QString& text) {
            return ExactAmount::of(*Money::parse(text));
        };
        QCOMPARE(totals.subtotale, exact(subtotale));
        QCOMPARE(totals.sconto, exact(sconto));
        QCOMPARE(totals.totale, exact(totale));
        QCOMPARE(totals.totale.roundedToCents(), Money::fromCents(totaleShownCents));
    }

    // A quote of 355 lines of half quantities and a 5 % discount: the totals are the exact
    // sums, worked out here in half cents (every quantity is n + ½ and every price a whole
    // number of cents). Each line rounded to cents first would make the total 86.779,89 €.
    void longQuoteTotalsAreNotRounded() {
        std::vector<std::pair<QString, QString>> lines;
        qint64 halfCents = 0;
        for (int i = 1; i <= 355; ++i) {
            // The remainders 7 and 41 vary quantity and price independently. For i = 1 the line is
            // 1,5 × 15,85 = 23,775 €, which is 2377,5 cents: half a cent that rounding per line
            // would distort.
            const int whole = i % 7;
            const int priceCents = 1275 + 310 * (i % 41);
            // The cents are padded to two digits: 2205 must become "22,05", since "22,5" would be
            // read as 22,50.
            lines.emplace_back(QStringLiteral("%1,5").arg(whole),
                               QStringLiteral("%1,%2")
                                   .arg(priceCents / 100)
                                   .arg(priceCents % 100, 2, 10, QLatin1Char('0')));
            // (n + ½) × price in cents equals (2n + 1) × price in half cents. For 1,5 × 15,85 that
            // is 3 × 1585 = 4755, a whole number, so the sum stays exact.
            halfCents += qint64(2 * whole + 1) * priceCents;
        }
        const TotaliPreventivo totals = formOf(lines, QString(), QStringLiteral("5")).totali();
        // A half cent is 5000 millionths of a euro; 95 % of it 4750.
        QCOMPARE(totals.subtotale, ExactAmount::of(Money::fromMicros(halfCents * 5000)));
        QCOMPARE(totals.sconto, ExactAmount::of(Money::fromMicros(halfCents * 250)));
        QCOMPARE(totals.totale, ExactAmount::of(Money::fromMicros(halfCents * 4750)));
        // Cents: halfCents × 19 / 40, a half rounded up.
        QCOMPARE(totals.totale.roundedToCents(), Money::fromCents((halfCents * 19 + 20) / 40));
        QCOMPARE(totals.totale.roundedToCents(), Money::fromCents(8677820));
    }

    // Unreadable text stays in the field for the user to correct, but counts as 0 wherever a
    // number is needed. The blank line shows that the totals and the update body don't cover the
    // same lines.
    void typedTextsStayAsTypedButTravelAsNumbers() {
        PreventivoForm form = formOf({{"abc", "12,5"}});
        form.righe.push_back(RigaPreventivo::nuova(QStringLiteral("   "), 2, 40));
        // The blank line counts.
        QCOMPARE(form.totali().subtotale, ExactAmount::of(Money::fromCents(8000)));
        const Json map = form.formMap();
        QCOMPARE(form.righe[0].quantita, QStringLiteral("abc"));
        QCOMPARE(dumpedJson(map["righe"][0]["quantita"]), dumpedJson(Json(0)));
        QCOMPARE(dumpedJson(map["righe"][0]["prezzoUnitario"]), dumpedJson(Json(12.5)));
        QCOMPARE(map["righe"].size(), std::size_t(2));  // the form map keeps the blank line
        const Json body = form.updateBody();
        QCOMPARE(body["righe"].size(), std::size_t(1));  // the update body leaves it out
        QCOMPARE(dumpedJson(body["righe"][0]["quantita"]), dumpedJson(Json(0)));
    }

    // The two bodies treat empty fields differently. The create body leaves them out, while the
    // update body sends them as empty strings, because a field left out could not tell the service
    // that the user cleared it.
    void bodiesSendWhatTheUserEmptied() {
        PreventivoForm form(kYear);
        form.numero = QStringLiteral("2026/050");
        form.anno = QStringLiteral("duemila");  // not a whole number: the current year
        form.clienteNome = QStringLiteral("Rossi Marco");
        form.rate.push_back(RataPreventivo::nuova(QStringLiteral("Saldo"), 100, 10));
        form.rate[0].incassato = true;

        QCOMPARE(
            dumpedJson(form.createBody()),
            QStringLiteral(R"({"numero":"2026/050","anno":2026,"clienteNome":"Rossi Marco"})"));
        // Once a client id and a title are set they join the create body after the name. The text
        // comparison also fixes their order.
        form.clienteId = 2;
        form.titolo = QStringLiteral("Bagno");
        QCOMPARE(dumpedJson(form.createBody()),
                 QStringLiteral(R"({"numero":"2026/050","anno":2026,"clienteNome":"Rossi Marco",)"
                                R"("clienteId":2,"titolo":"Bagno"})"));

        form.titolo.clear();
        // Only the euro discount is filled in, so the percentage goes out as an explicit null and
        // not as 0, and "12,5" as the number 12.5.
        form.scontoValore = QStringLiteral("12,5");
        const Json body = form.updateBody();
        QCOMPARE(dumpedJson(body["titolo"]), dumpedJson(Json("")));
        QCOMPARE(dumpedJson(body["sconto"]),
                 QStringLiteral(
                     R"({"scontoPercentuale":null,"scontoValore":12.5,"mostraSconto":true})"));
        QCOMPARE(dumpedJson(body["ubicazione"]["paese"]), dumpedJson(Json("")));
        QCOMPARE(dumpedJson(body["modalitaPagamentoTesto"]), dumpedJson(Json("")));
        // The collected mark has to travel with the plan; an update that dropped it would not
        // carry the state of an instalment already paid.
        QCOMPARE(dumpedJson(body["pianoPagamenti"][0]["incassato"]), dumpedJson(Json(true)));
        // Number, year and client name are set in this form and still don't appear, so a change to
        // them is not sent by the update body.
        QVERIFY(!body.contains("numero") && !body.contains("anno") &&
                !body.contains("clienteNome"));
    }

    // Coverage needs both sums to match: the percentages against 100 and the amounts against the
    // total. Each failing row spoils one of them and leaves the other complete, so dropping either
    // check would be noticed.
    void coverage_data() {
        QTest::addColumn<QStringList>("percentuali");
        QTest::addColumn<QStringList>("importi");
        QTest::addColumn<QString>("totale");
        QTest::addColumn<bool>("covered");
        QTest::newRow("thirds") << QStringList{"33,33", "33,33", "33,34"}
                                << QStringList{"33,33", "33,33", "33,34"} << "100" << true;
        // The sum is 0.005 short of 100 and still accepted, whereas the next row, 0.02 short, is
        // refused even though its amounts are complete.
        QTest::newRow("99.995 percent")
            << QStringList{"50", "49,995"} << QStringList{"50", "50"} << "100" << true;
        QTest::newRow("99.98 percent")
            << QStringList{"50", "49,98"} << QStringList{"50", "50"} << "100" << false;
        QTest::newRow("amounts 0.02 away")
            << QStringList{"50", "50"} << QStringList{"50", "49,98"} << "100" << false;
        // A difference of exactly 0.01 is still within tolerance, so the comparison has to include
        // its limit: 50 + 49,99 covers 100.
        QTest::newRow("amounts 0.01 away")
            << QStringList{"50", "50"} << QStringList{"50", "49,99"} << "100" << true;
    }
    void coverage() {
        QFETCH(QStringList, percentuali);
        QFETCH(QStringList, importi);
        QFETCH(QString, totale);
        QFETCH(bool, covered);
        // A single line of quantity 1 makes its price the quote's total, without any discount.
        PreventivoForm form = formOf({{"1", totale}});
        for (int i = 0; i < percentuali.size(); ++i) {
            RataPreventivo rata;
            rata.percentuale = percentuali[i];
            rata.importo = importi[i];
            form.rate.push_back(rata);
        }
        QCOMPARE(form.copertura().copre, covered);
    }

    // The partial text gives percentage, amount and total, the last two with grouped thousands and
    // two decimals. Once the plan is complete a fixed sentence replaces the figures.
    void coverageLineSaysWhatIsMissing() {
        PreventivoForm form = formOf({{"1", "1000"}});
        form.rate.push_back(RataPreventivo::nuova(QStringLiteral("Acconto"), 30, 300));
        QCOMPARE(form.copertura().testo(),
                 QStringLiteral("Le rate coprono 30% (300,00 €) del totale di 1.000,00 €."));
        form.rate.push_back(RataPreventivo::nuova(QStringLiteral("Saldo"), 70, 700));
        QCOMPARE(form.copertura().testo(), QStringLiteral("Le rate coprono tutto il totale."));
    }

    // Applying a template splits the current total by its percentages. Afterwards percentage and
    // amount are linked: setting one recalculates the other, and the field that was typed into
    // keeps its text.
    void templateAndLinkedFields() {
        PreventivoForm form = formOf({{"1", "100,1"}});
        form.applicaModello(modelliPiano()[0]);
        QCOMPARE(form.rate.size(), std::size_t(2));
        QCOMPARE(form.rate[0].tipo, QStringLiteral("Acconto"));
        // 30 % of 100,1 is 30,03 and 70 % is 70,07, which together give the total again.
        QCOMPARE(form.rate[0].importo, QStringLiteral("30,03"));
        QCOMPARE(form.rate[1].importo, QStringLiteral("70,07"));
        QCOMPARE(form.rate[1].percentuale, QStringLiteral("70"));
        // The template sets no due date, so that stays for the user to fill in.
        QVERIFY(form.rate[0].scadenza.isEmpty());

        form = formOf({{"1", "2500"}});
        form.rate.push_back(RataPreventivo::nuova());
        // 40 % of 2500 is 1000. In the other direction, 500 / 2500 gives 20 %.
        form.setPercentualeRata(0, QStringLiteral("40"));
        QCOMPARE(form.rate[0].importo, QStringLiteral("1000"));
        form.setImportoRata(0, QStringLiteral("500"));
        QCOMPARE(form.rate[0].percentuale, QStringLiteral("20"));
        QCOMPARE(form.rate[0].importo, QStringLiteral("500"));
        // 833,33 / 2500 is 33,3332 %, which the field shows with two decimals. The amount isn't
        // recalculated from the shortened percentage, which would give 833,25.
        form.setImportoRata(0, QStringLiteral("833,33"));
        QCOMPARE(form.rate[0].percentuale, QStringLiteral("33,33"));

        // With a total of 0 a typed amount leaves the percentage alone; a percentage gives 0.
        form = formOf({{"1", "0"}});
        form.rate.push_back(RataPreventivo::nuova(QStringLiteral("acconto"), 25, 0));
        // There is no percentage to work out here, since 300 / 0 has no value; keeping 25 avoids
        // both a division by zero and the loss of what was entered.
        form.setImportoRata(0, QStringLiteral("300"));
        QCOMPARE(form.rate[0].percentuale, QStringLiteral("25"));
        form.setPercentualeRata(0, QStringLiteral("50"));
        QCOMPARE(form.rate[0].importo, QStringLiteral("0"));
    }

    // Numbers become field text with a decimal comma, no thousands separator and no trailing
    // zeros. The 0.1 row asks for the shortest form, not the long binary expansion of the double.
    void numberToFieldText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 30.0 << "30";
        QTest::newRow("whole real") << 1200.0 << "1200";
        QTest::newRow("decimal") << 27.5 << "27,5";
        QTest::newRow("shortest") << 0.1 << "0,1";
        QTest::newRow("negative") << -2.25 << "-2,25";
    }
    void numberToFieldText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(numeroInCampo(value), text);
        // No number gives an empty field, which differs from "0".
        QCOMPARE(numeroInCampo(std::nullopt), QString());
    }

    // A price alone doesn't make a form worth keeping, nor does a description of spaces only. The
    // client name is enough, even though the line still has no real description.
    void worthKeepingOnlyWithWords() {
        PreventivoForm form(kYear);
        form.righe[0].prezzo = QStringLiteral("500");
        QVERIFY(!form.haContenuto());
        form.righe[0].descrizione = QStringLiteral("  ");
        QVERIFY(!form.haContenuto());
        form.clienteNome = QStringLiteral("Rossi");
        QVERIFY(form.haContenuto());
    }

    // Values are shown according to the declared type. A boolean of 1 reads "Sì", but the text
    // "sì" is not taken as true and gives "No". Numbers are rounded to three decimals (12.3456 to
    // 12,346), a missing value is empty, and a number in a text field is shown as it is.
    void extraFields() {
        const Preventivo quote = record(Json{{"extra_fields_json",
                                              R"([{"label":"Detrazione","type":"boolean","value":1},
                 {"label":"Superficie","type":"number","value":12.3456},
                 {"label":"Vincolo","type":"boolean","value":"sì"},
                 {"label":"Note","type":"text"},
                 {"label":"Piano","type":"text","value":3}])"}});
        const std::vector<Preventivo::CampoExtra> fields = quote.campiExtra();
        QStringList shown;
        for (const auto& field : fields) shown << field.label + QLatin1Char('=') + field.valore;
        QCOMPARE(shown, QStringList({"Detrazione=Sì", "Superficie=12,346", "Vincolo=No",
                                     "Note=", "Piano=3"}));
        // Text that isn't JSON gives an empty list and doesn't fail the load.
        QVERIFY(record(Json{{"extra_fields_json", "nope"}}).campiExtra().empty());
    }

    // The status lists locks of several kinds. The client's lock comes first, so taking the first
    // entry would return user 4 instead of 7; the type has to be checked.
    void lockOfTheQuote() {
        const Json status = Json::parse(R"([{"type":"cliente","lock":{"locked_by_user_id":4}},
            {"type":"preventivo","lock":{"locked_by_user_id":7,"locked_by_email":"a@b.it"}}])");
        const std::optional<LockPreventivo> lock = lockPreventivo(status);
        QVERIFY(lock);
        QCOMPARE(lock->lockedByUserId, 7);
        QCOMPARE(lock->lockedByEmail, QStringLiteral("a@b.it"));
        // An entry of the right type with a null lock means nobody holds the quote. A refusal made
        // of bare text instead of an object likewise gives no lock details.
        QVERIFY(!lockPreventivo(Json::parse(R"([{"type":"preventivo","lock":null}])")));
        QVERIFY(!lockDaRifiuto(Json("locked")));
    }
};

// Q_OBJECT is used inside a .cpp file, so the moc file has to be included here, after the full
// class definition it refers to.
VELLUTARA_TEST_GUILESS_MAIN(TestPreventivoRecord)
#include "tst_preventivo_record.moc"
