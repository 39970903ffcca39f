// The invoicing records read from the service's JSON: lenient ids and totals, texts from any
// value, the defaults of absent keys, the JSON types that fail a record, the two key styles,
// the derived values, and the line amount and bodies sent back.

#include "models/app_error.h"
#include "models/fatture.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;

namespace {

// Takes a QByteArray so that table rows and raw string literals can both be passed; the parser
// gets a std::string copy.
Json parsedJson(const QByteArray& text) {
    return Json::parse(text.toStdString());
}

// "DataError" when building the record failed, else "none".
template <class Record>
QString recordFailure(const QByteArray& json) {
    // Only the outcome counts, so the record built is dropped. Parsing happens inside the try, but
    // only DataError is caught: another exception leaves the function and is not mistaken for a
    // refused record.
    try {
        Record::fromJson(parsedJson(json));
    } catch (const DataError&) {
        return QStringLiteral("DataError");
    }
    return QStringLiteral("none");
}

}  // namespace

// As a rule, a record is built through its static fromJson and then compared field by field. Tests
// with a _data slot run once per row of its table. The class has no data members, so a record
// changed in one test cannot affect the next.
class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ids, years, instants and totals: a number, or a text that reads as one, else 0.
    void invoiceReadsNumbersLeniently_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("id");
        // The total is compared as text, which shows all its decimals: 1.005 must not arrive
        // already rounded to cents.
        QTest::addColumn<QString>("importo");
        QTest::addColumn<qint64>("updatedAt");
        QTest::newRow("numbers") << QByteArray(R"({"id":17,"importo":123.45,"updated_at":5})")
                                 << qint64(17) << "123.45" << qint64(5);
        QTest::newRow("texts") << QByteArray(R"({"id":"17","importo":"123.45","updated_at":"5"})")
                               << qint64(17) << "123.45" << qint64(5);
        // Unreadable text gives 0 instead of failing the invoice. updated_at is missing here,
        // which gives 0 as well.
        QTest::newRow("unreadable text")
            << QByteArray(R"({"id":"x","importo":"abc"})") << qint64(0) << "0" << qint64(0);
        QTest::newRow("Italian marks read as nothing")
            << QByteArray(R"({"importo":"1.234,56"})") << qint64(0) << "0" << qint64(0);
        QTest::newRow("absent and null")
            << QByteArray(R"({"importo":null})") << qint64(0) << "0" << qint64(0);
        // An id with decimals is cut, not rounded: 17.9 gives 17, not 18.
        QTest::newRow("real id is cut")
            << QByteArray(R"({"id":17.9,"importo":-1250})") << qint64(17) << "-1250" << qint64(0);
        QTest::newRow("exact total")
            << QByteArray(R"({"importo":1.005})") << qint64(0) << "1.005" << qint64(0);
        // A boolean is not taken as 1 or 0 by its truth value: the id stays 0 even for true.
        QTest::newRow("a true is no number")
            << QByteArray(R"({"id":true,"importo":false})") << qint64(0) << "0" << qint64(0);
    }
    void invoiceReadsNumbersLeniently() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, id);
        QFETCH(QString, importo);
        QFETCH(qint64, updatedAt);
        const Fattura fattura = Fattura::fromJson(parsedJson(json));
        QCOMPARE(fattura.id, id);
        QCOMPARE(fattura.importo.text(), importo);
        QCOMPARE(fattura.updatedAt, updatedAt);
    }

    void invoiceReadsItsSnakeCaseKeys() {
        // The values mix types on purpose: numero is a number read as text, and anno is a text
        // read as a number. note and openapi_id hold a number and a list, which must not fail the
        // record.
        const Fattura f = Fattura::fromJson(parsedJson(R"({
            "id": 504, "numero": 14, "anno": "2026", "tipo": "vendita", "importo": 5124.0,
            "stato": "emessa", "cliente_nome": "Immobiliare Adda S.r.l.", "cliente_id": 3,
            "fornitore_nome": null, "data_emissione": "2026-09-01",
            "data_scadenza": "2026-11-30T00:00:00", "periodo_lavori": "agosto 2026",
            "periodo_inizio": "2026-08-01", "sdi_state": "DONE", "sdi_state_at": 1788000000000,
            "updated_at": 1788000000001, "righe_json": "[]", "note": 5, "openapi_id": [1]
        })"));
        QCOMPARE(f.numero, QStringLiteral("14"));
        QCOMPARE(f.anno, qint64(2026));
        QCOMPARE(f.importo, Money::fromCents(512400));
        QCOMPARE(f.clienteNome, std::optional<QString>(QStringLiteral("Immobiliare Adda S.r.l.")));
        QCOMPARE(f.clienteId, std::optional<qint64>(3));
        // An explicit null leaves the optional empty, as a missing key does, and does not become
        // an empty text.
        QCOMPARE(f.fornitoreNome, std::nullopt);
        // The date is kept as the text received, time part included. Code that shows or compares
        // dates must allow for both forms, as dataEmissione here has no time.
        QCOMPARE(f.dataScadenza, std::optional<QString>(QStringLiteral("2026-11-30T00:00:00")));
        QCOMPARE(f.periodoLavori, std::optional<QString>(QStringLiteral("agosto 2026")));
        QCOMPARE(f.periodoInizio, std::optional<QString>(QStringLiteral("2026-08-01")));
        QCOMPARE(f.sdiState, std::optional<QString>(QStringLiteral("DONE")));
        // Instants of this size need 64 bits; a 32-bit integer would overflow.
        QCOMPARE(f.sdiStateAt, std::optional<qint64>(1788000000000));
        QCOMPARE(f.updatedAt, qint64(1788000000001));
        // The lines of an invoice stay as raw JSON text in righeJson. A draft, in contrast, reads
        // its righe into FatturaRiga objects.
        QCOMPARE(f.righeJson, std::optional<QString>(QStringLiteral("[]")));

        // An empty object is a valid invoice: tipo falls back to vendita, while numero and stato
        // stay empty.
        const Fattura empty = Fattura::fromJson(Json::object());
        QCOMPARE(empty.tipo, QStringLiteral("vendita"));
        QCOMPARE(empty.numero, QString());
        QCOMPARE(empty.stato, QString());
    }

    // Each record reads its own key style: the other style's keys are not its fields.
    void keyStylesDoNotMix() {
        // Fattura reads snake_case and FatturaBozza camelCase, so the same JSON fills one and
        // leaves the other empty. No error shows this: the wrong keys are simply ignored, and a
        // renamed key would appear only as missing data.
        const Json camel =
            parsedJson(R"({"clienteNome":"Rossi","clienteId":2,"dataEmissione":"x"})");
        const Fattura fattura = Fattura::fromJson(camel);
        QCOMPARE(fattura.clienteNome, std::nullopt);
        QCOMPARE(fattura.clienteId, std::nullopt);
        QCOMPARE(fattura.controparte(), QString());
        const FatturaBozza bozza = FatturaBozza::fromJson(camel);
        QCOMPARE(bozza.clienteNome, std::optional<QString>(QStringLiteral("Rossi")));
        QCOMPARE(bozza.clienteId, std::optional<qint64>(2));

        const Json snake = parsedJson(R"({"cliente_nome":"Rossi","cliente_id":2})");
        QCOMPARE(FatturaBozza::fromJson(snake).clienteNome, std::nullopt);
        // The counterpart comes from cliente_nome because a missing tipo defaults to vendita.
        QCOMPARE(Fattura::fromJson(snake).controparte(), QStringLiteral("Rossi"));
    }

    // A value of the wrong JSON type under an optional or list key fails the whole record.
    void wrongTypesFailTheRecord_data() {
        // The first column names the record to build, and wrongTypesFailTheRecord maps it to a
        // type. A new name needs its own branch there.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("invoice: not an object") << "fattura" << QByteArray("[1]") << "DataError";
        // null is refused as a record, unlike an empty object, which builds one with the defaults.
        QTest::newRow("invoice: null") << "fattura" << QByteArray("null") << "DataError";
        QTest::newRow("invoice: name a number")
            << "fattura" << QByteArray(R"({"cliente_nome":5})") << "DataError";
        // The optional client id is strict: "3" fails here, while the invoice's own id accepts a
        // text such as "17".
        QTest::newRow("invoice: client id a text")
            << "fattura" << QByteArray(R"({"cliente_id":"3"})") << "DataError";
        QTest::newRow("invoice: state instant a text")
            << "fattura" << QByteArray(R"({"sdi_state_at":"1"})") << "DataError";
        // righe_json must be a text that holds JSON; a real array under that key is refused.
        QTest::newRow("invoice: lines an array")
            << "fattura" << QByteArray(R"({"righe_json":[]})") << "DataError";
        // These four keys take a list, an object or a boolean without failing, in contrast with
        // the optional keys above.
        QTest::newRow("invoice: lenient keys never fail")
            << "fattura" << QByteArray(R"({"id":[1],"importo":{},"numero":[2],"stato":false})")
            << "none";
        QTest::newRow("draft: lines not a list")
            << "bozza" << QByteArray(R"({"righe":{"tipo":"voce"}})") << "DataError";
        // One bad line fails the whole draft; it is not skipped, so a draft cannot load with lines
        // silently missing.
        QTest::newRow("draft: a line not an object")
            << "bozza" << QByteArray(R"({"righe":["voce"]})") << "DataError";
        // A line's price must be a JSON number, though a draft's totale may be a text, as
        // draftDefaultsAndDerivedValues shows.
        QTest::newRow("draft: a line's price a text")
            << "bozza" << QByteArray(R"({"righe":[{"prezzo":"1"}]})") << "DataError";
        // The list itself is strict but its items are lenient: "30/60" as one text fails, while
        // ["60", 90] is read.
        QTest::newRow("draft: instalment days not a list")
            << "bozza" << QByteArray(R"({"rateGiorni":"30/60"})") << "DataError";
        QTest::newRow("draft: place a text")
            << "bozza" << QByteArray(R"({"posizione":"1"})") << "DataError";
        // null counts as absent even for the keys that refuse other wrong types, so the draft is
        // built.
        QTest::newRow("draft: null keys are absent")
            << "bozza" << QByteArray(R"({"righe":null,"rateGiorni":null,"errore":null})") << "none";
        QTest::newRow("line: quantity a text")
            << "riga" << QByteArray(R"({"quantita":"2"})") << "DataError";
        QTest::newRow("line: unit a number")
            << "riga" << QByteArray(R"({"unita":1})") << "DataError";
        QTest::newRow("checks: errors a text")
            << "controlli" << QByteArray(R"({"errori":"manca"})") << "DataError";
        // Billing fields turn a number, a null or even a list into text, so this record does not
        // fail on them.
        QTest::newRow("billing data: anything is text")
            << "cliente" << QByteArray(R"({"cap":24047,"pec":null,"piva":[1]})") << "none";
    }
    void wrongTypesFailTheRecord() {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QString failure;
        // The record type is a template argument fixed at compile time, so the name from the row
        // has to be matched by hand. The last branch takes cliente and any name not listed above
        // it.
        if (record == QLatin1String("fattura"))
            failure = recordFailure<Fattura>(json);
        else if (record == QLatin1String("bozza"))
            failure = recordFailure<FatturaBozza>(json);
        else if (record == QLatin1String("riga"))
            failure = recordFailure<FatturaRiga>(json);
        else if (record == QLatin1String("controlli"))
            failure = recordFailure<ControlliBozza>(json);
        else
            failure = recordFailure<ClienteFatturazione>(json);
        QCOMPARE(failure, expected);
    }

    void numeroBaseDropsTheInstalmentSuffix_data() {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("base");
        // Instalments of one invoice share a base number: "14 (Rata 1 di 2)" gives "14". The word
        // matches in upper or lower case, and the blank before the parenthesis is optional.
        QTest::newRow("Rata") << "14 (Rata 1 di 2)"
                              << "14";
        QTest::newRow("lower case") << "14 (rata 1)"
                                    << "14";
        QTest::newRow("no blank") << "FV 2026/110(RATA 2 di 2)"
                                  << "FV 2026/110";
        QTest::newRow("with year") << "2025/14 (Rata 2 di 3)"
                                   << "2025/14";
        QTest::newRow("no suffix") << "FV 2026/118"
                                   << "FV 2026/118";
        // Only a parenthesis that starts with rata is dropped. (bis) belongs to the number and
        // stays, while the blanks around the whole text are trimmed.
        QTest::newRow("other parenthesis") << "  A/12 (bis) "
                                           << "A/12 (bis)";
        QTest::newRow("empty") << ""
                               << "";
    }
    void numeroBaseDropsTheInstalmentSuffix() {
        QFETCH(QString, numero);
        QFETCH(QString, base);
        Fattura fattura;
        fattura.numero = numero;
        QCOMPARE(fattura.numeroBase(), base);
    }

    void openInvoicesAndCounterparts_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("stato");
        QTest::addColumn<bool>("daIncassare");
        QTest::addColumn<QString>("controparte");
        // An invoice is open in one state per type: emessa for a sale, ricevuta for a purchase.
        // The state of the other type does not count, so a sale marked ricevuta is not open.
        QTest::newRow("sale issued") << "vendita"
                                     << "emessa" << true << "Cliente";
        QTest::newRow("sale collected") << "vendita"
                                        << "incassata" << false << "Cliente";
        QTest::newRow("sale marked received") << "vendita"
                                              << "ricevuta" << false << "Cliente";
        QTest::newRow("purchase received") << "acquisto"
                                           << "ricevuta" << true << "Fornitore";
        QTest::newRow("purchase paid") << "acquisto"
                                       << "pagata" << false << "Fornitore";
        QTest::newRow("purchase marked issued") << "acquisto"
                                                << "emessa" << false << "Fornitore";
        // Any tipo other than acquisto is treated as a sale, so altro with emessa is open and its
        // counterpart is the client.
        QTest::newRow("unknown type is a sale") << "altro"
                                                << "emessa" << true << "Cliente";
    }
    void openInvoicesAndCounterparts() {
        QFETCH(QString, tipo);
        QFETCH(QString, stato);
        QFETCH(bool, daIncassare);
        QFETCH(QString, controparte);
        Fattura fattura;
        fattura.tipo = tipo;
        fattura.stato = stato;
        // Both names are set in each row, so controparte() has to choose by type; it cannot pass
        // by returning whichever name is present.
        fattura.clienteNome = QStringLiteral("Cliente");
        fattura.fornitoreNome = QStringLiteral("Fornitore");
        QCOMPARE(fattura.daIncassare(), daIncassare);
        QCOMPARE(fattura.controparte(), controparte);
        QCOMPARE(fattura.isAcquisto(), tipo == QLatin1String("acquisto"));
        // With no names left, the counterpart is an empty text, so callers need no check for a
        // missing value.
        fattura.clienteNome.reset();
        fattura.fornitoreNome.reset();
        QCOMPARE(fattura.controparte(), QString());
    }

    void lineAmount_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("amount");
        // A missing quantity counts as 1, so the amount is the price rounded to cents: 0.125 gives
        // 0.13.
        QTest::newRow("0.125 without quantity") << QByteArray(R"({"prezzo":0.125})") << "0.13";
        QTest::newRow("1.005 × 1") << QByteArray(R"({"prezzo":1.005,"quantita":1})") << "1.01";
        QTest::newRow("negative half") << QByteArray(R"({"prezzo":-0.125})") << "-0.13";
        QTest::newRow("no price") << QByteArray(R"({"quantita":3})") << "0";
        // A quantity of 0 is a real value and gives 0; it must not be confused with a missing one,
        // which would give 12.
        QTest::newRow("quantity 0") << QByteArray(R"({"prezzo":12,"quantita":0})") << "0";
        QTest::newRow("hours") << QByteArray(R"({"prezzo":38.5,"quantita":6.5})") << "250.25";
        // testo and art15 lines carry no amount, so their price is ignored even when the JSON has
        // one.
        QTest::newRow("text line") << QByteArray(R"({"tipo":"testo","prezzo":5})") << "0";
        QTest::newRow("article 15 line") << QByteArray(R"({"tipo":"art15","prezzo":5})") << "0";
        // The amount is worked out again from price and quantity, 2 × 2 = 4, and the 99 received
        // in importo has no effect.
        QTest::newRow("stored amount is not used")
            << QByteArray(R"({"prezzo":2,"quantita":2,"importo":99})") << "4";
    }
    void lineAmount() {
        QFETCH(QByteArray, json);
        QFETCH(QString, amount);
        QCOMPARE(FatturaRiga::fromJson(parsedJson(json)).importoCalcolato().text(), amount);
    }

    void lineBodies_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("body");
        // Missing optional values are sent as null, not left out. The price keeps its three
        // decimals while importo is rounded, so 0.125 goes out with 0.13.
        QTest::newRow("priced, nothing optional")
            << QByteArray(R"({"descrizione":"Rimborso spese","prezzo":0.125})")
            << QByteArray(
                   R"({"tipo":"voce","descrizione":"Rimborso spese","quantita":null,"unita":null,"prezzo":0.125,"importo":0.13})");
        // The keys arrive in another order and leave in the fixed one, and the importo of 1 is
        // replaced by 38.5 × 6.5 = 250.25.
        QTest::newRow("priced, all")
            << QByteArray(
                   R"({"importo":1,"prezzo":38.5,"unita":"ore","quantita":6.5,"tipo":"voce"})")
            << QByteArray(
                   R"({"tipo":"voce","descrizione":"","quantita":6.5,"unita":"ore","prezzo":38.5,"importo":250.25})");
        // A priced line with no price sends 0 for both prezzo and importo, not null.
        QTest::newRow("priced without price")
            << QByteArray(R"({"descrizione":"Sopralluogo"})")
            << QByteArray(
                   R"({"tipo":"voce","descrizione":"Sopralluogo","quantita":null,"unita":null,"prezzo":0,"importo":0})");
        // A testo line sends only its type and description; the price of 3 that it was read with
        // is dropped.
        QTest::newRow("text") << QByteArray(R"({"tipo":"testo","descrizione":"Lavori","prezzo":3})")
                              << QByteArray(R"({"tipo":"testo","descrizione":"Lavori"})");
        QTest::newRow("article 15") << QByteArray(R"({"tipo":"art15","descrizione":"Art. 15"})")
                                    << QByteArray(R"({"tipo":"art15","descrizione":"Art. 15"})");
        QTest::newRow("description from a number")
            << QByteArray(R"({"tipo":"testo","descrizione":12})")
            << QByteArray(R"({"tipo":"testo","descrizione":"12"})");
    }
    void lineBodies() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, body);
        // The comparison is on the bytes of the dump, so key order, nulls and number format all
        // count, not just the values.
        QCOMPARE(QByteArray::fromStdString(FatturaRiga::fromJson(parsedJson(json)).toJson().dump()),
                 body);
    }

    void lineCopyIsIndependent() {
        FatturaRiga riga = FatturaRiga::fromJson(parsedJson(R"({"prezzo":10,"quantita":2})"));
        FatturaRiga copia = riga.copy();
        // Changing the copy must not reach the line it came from: riga still gives 2 × 10.00 =
        // 20.00, while copia gives 3 × 0.50 = 1.50.
        copia.quantita = 3.0;
        copia.prezzo = Money::fromCents(50);
        QCOMPARE(riga.importoCalcolato(), Money::fromCents(2000));
        QCOMPARE(copia.importoCalcolato(), Money::fromCents(150));
    }

    void draftDefaultsAndDerivedValues() {
        const FatturaBozza empty = FatturaBozza::fromJson(Json::object());
        QCOMPARE(empty.stato, QStringLiteral("bozza"));
        QCOMPARE(empty.origine, QStringLiteral("manuale"));
        // Without rateGiorni a draft has one instalment at 30 days, not an empty list.
        QCOMPARE(empty.rateGiorni, std::vector<qint64>{30});
        QVERIFY(empty.righe.empty());
        QCOMPARE(empty.tipoDocumento, QStringLiteral("TD01"));
        QVERIFY(!empty.notaDiCredito());
        QVERIFY(!empty.inviata());
        QVERIFY(empty.totale.isZero());

        // id and totale come as texts, and noteInterne and numeroForzato hold a number and a list;
        // none of these may fail the draft.
        const FatturaBozza bozza = FatturaBozza::fromJson(parsedJson(R"({
            "id": "31", "stato": "inviata", "tipoDocumento": "TD04", "totale": "0.1",
            "rateGiorni": ["60", 90, "x", 30.5], "posizione": 2, "numeroProvvisorio": "FV 1",
            "righe": [{"tipo": "testo", "descrizione": "Intro"}, {"prezzo": 0.2}],
            "noteInterne": 5, "numeroForzato": [1]
        })"));
        QCOMPARE(bozza.id, qint64(31));
        QVERIFY(bozza.inviata());
        QVERIFY(bozza.notaDiCredito());
        // Items are read one by one with the lenient rule: "60" gives 60, "x" gives 0 and 30.5 is
        // cut to 30. An unreadable item keeps its place, so the list stays as long as the one
        // received.
        QCOMPARE(bozza.rateGiorni, (std::vector<qint64>{60, 90, 0, 30}));
        QCOMPARE(bozza.posizione, std::optional<qint64>(2));
        QCOMPARE(bozza.righe.size(), std::size_t(2));
        QCOMPARE(bozza.righe[0].tipo, QStringLiteral("testo"));
        // A line without tipo is a priced one, voce, so its amount counts in the sum below.
        QCOMPARE(bozza.righe[1].tipo, QStringLiteral("voce"));
        // 0.1 from the total, 0 from the testo line and 0.2 from the priced line make exactly
        // 0.30. Sums of doubles would miss it.
        Money sum = bozza.totale;
        for (const FatturaRiga& riga : bozza.righe) sum += riga.importoCalcolato();
        QCOMPARE(sum, Money::fromCents(30));
    }

    void billingData() {
        const ClienteFatturazione empty = ClienteFatturazione::fromJson(Json::object());
        QCOMPARE(empty.terminiPagamento, QStringLiteral("30"));
        QCOMPARE(empty.modalitaPagamento, QStringLiteral("MP05"));

        ClienteFatturazione dati = ClienteFatturazione::fromJson(parsedJson(R"({
            "id": "3", "denominazione": "Immobiliare Adda S.r.l.", "piva": "03417820168",
            "indirizzo": "Viale Piave 15", "cap": 24047, "comune": "Treviglio",
            "provincia": "BG", "codiceDestinatario": "M5UXCR1", "pec": null,
            "terminiPagamento": "30/60", "modalitaPagamento": "MP12"
        })"));
        QCOMPARE(dati.id, qint64(3));
        // The postcode arrives as a number and is kept as text.
        QCOMPARE(dati.cap, QStringLiteral("24047"));
        QCOMPARE(dati.pec, QString());
        QCOMPARE(dati.modalitaPagamento, QStringLiteral("MP12"));
        dati.pec = QStringLiteral("adda@pec.it");
        // id and modalitaPagamento are set on the record but are not part of the body sent. The
        // comparison is on bytes, so the order of the keys matters too.
        QCOMPARE(QByteArray::fromStdString(dati.toJson().dump()),
                 QByteArray(R"({"denominazione":"Immobiliare Adda S.r.l.","piva":"03417820168",)"
                            R"("indirizzo":"Viale Piave 15","cap":"24047","comune":"Treviglio",)"
                            R"("provincia":"BG","codiceDestinatario":"M5UXCR1",)"
                            R"("pec":"adda@pec.it","terminiPagamento":"30/60"})"));
    }

    void checks() {
        const ControlliBozza controlli = ControlliBozza::fromJson(parsedJson(R"({
            "errori": [1, "Manca il cliente", 2.5], "avvisi": [], "bloccanti": null,
            "ok": ["tutto bene"]
        })"));
        // Messages that are not texts are turned into text and keep their place, so 2.5 becomes
        // "2.5" and the order is unchanged.
        QCOMPARE(controlli.errori,
                 (QStringList{QStringLiteral("1"), QStringLiteral("Manca il cliente"),
                              QStringLiteral("2.5")}));
        // An empty list, a missing key and a null all give an empty list: avvisi is [], correzioni
        // is absent and bloccanti is null.
        QVERIFY(controlli.avvisi.isEmpty());
        QVERIFY(controlli.correzioni.isEmpty());
        QVERIFY(controlli.bloccanti.isEmpty());
    }
};

// The .moc included after this line holds the meta-object code of the class. It is needed because
// the Q_OBJECT class is defined in a .cpp, and Qt Test finds the slots to run through that code.
VELLUTARA_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
