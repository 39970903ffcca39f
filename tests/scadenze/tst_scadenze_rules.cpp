// The rules the deadline and ledger pages draw by, on fixed days: day counts and badges,
// filters, the open figures of the tax deadlines, month bounds and the balance shown.

#include "models/app_error.h"
#include "models/scadenze.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;

// QTest::addColumn and QFETCH carry the tone through Qt's metatype system. The macro has to stand
// at global scope, ahead of the first use as a column, which is why it names the type in full and
// sits outside the unnamed namespace.
Q_DECLARE_METATYPE(vellutara::BadgeTono)

namespace {

// The rules take today as an argument, so the expected texts hold whatever day the suite runs.
// From 15 December, 30 days ahead is already 14 January 2027, so the longer offsets also cross the
// end of the year.
const QDate kOggi(2026, 12, 15);

// Negative offsets lie in the past: giorno(-1) is 14 December 2026, giorno(31) is 15 January 2027.
QString giorno(qint64 offset) {
    return isoDate(kOggi.addDays(offset));
}

Rec rec(Json value) {
    return Rec::of(std::move(value));
}

}  // namespace

// Qt runs each slot once per row of the table filled by the slot of the same name ending in _data,
// and once if there is none. The slots share no state, so they can run alone or in any order.
class TestScadenzeRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of each change of tone: day 0 against the day before, 30 against
    // 31, 90 against 91. Moving a threshold by one day makes a row fail.
    void badgeDocumento_data() {
        QTest::addColumn<QString>("stato");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("testo");
        QTest::addColumn<BadgeTono>("tono");
        QTest::newRow("yesterday")
            << "attivo" << giorno(-1) << kOggi << "Scaduto da 1 gg" << BadgeTono::distruttivo;
        // The due day itself is not yet expired: day 0 has its own text and the tone of the coming
        // 30 days, not the one of a missed date.
        QTest::newRow("today") << "attivo" << giorno(0) << kOggi << "Scade oggi"
                               << BadgeTono::rosso;
        QTest::newRow("30 days") << "attivo" << giorno(30) << kOggi << "Scade tra 30 gg"
                                 << BadgeTono::rosso;
        QTest::newRow("31 days") << "attivo" << giorno(31) << kOggi << "Scade tra 31 gg"
                                 << BadgeTono::ambra;
        QTest::newRow("90 days") << "attivo" << giorno(90) << kOggi << "Scade tra 90 gg"
                                 << BadgeTono::ambra;
        // Past 90 days the text changes from days to months: 91 / 30 is about 3.03, shown as 3.
        QTest::newRow("91 days") << "attivo" << giorno(91) << kOggi << "Valido (3 mesi)"
                                 << BadgeTono::neutro;
        // 105 / 30 is exactly 3.5 and must round up to 4. Whole-number division would give 3, and
        // so would an average month of 30.44 days, since 105 / 30.44 is about 3.45.
        QTest::newRow("105 days, half up")
            << "attivo" << giorno(105) << kOggi << "Valido (4 mesi)" << BadgeTono::neutro;
        QTest::newRow("120 days") << "attivo" << giorno(120) << kOggi << "Valido (4 mesi)"
                                  << BadgeTono::neutro;
        // The calendar day is read as written, 17 December. Converting the UTC time to a zone one
        // hour ahead would move it to the 18th and show 3 days.
        QTest::newRow("date-time keeps its day") << "attivo" << giorno(2) + "T23:59:00Z" << kOggi
                                                 << "Scade tra 2 gg" << BadgeTono::rosso;
        // Summer time starts on 29 March 2026: still two calendar days.
        QTest::newRow("across daylight saving")
            << "attivo"
            << "2026-03-28" << QDate(2026, 3, 30) << "Scaduto da 2 gg" << BadgeTono::distruttivo;
        // The state is decided before the date: 400 days late would otherwise read as expired.
        QTest::newRow("renewed in the past")
            << "rinnovato" << giorno(-400) << kOggi << "Rinnovato" << BadgeTono::neutro;
        QTest::newRow("archived") << "archiviato" << giorno(5) << kOggi << "Archiviato"
                                  << BadgeTono::neutro;
        // Only the renewed and archived states replace the day count here; a state the rules do
        // not know must not hide a missed date.
        QTest::newRow("unknown state goes by date")
            << "sospeso" << giorno(-3) << kOggi << "Scaduto da 3 gg" << BadgeTono::distruttivo;
        // Without a day there is nothing to count from, so the badge asks for a check instead of
        // assuming the first or last of the month.
        QTest::newRow("short date")
            << "attivo"
            << "2026-12" << kOggi << "Data da verificare" << BadgeTono::neutro;
    }
    void badgeDocumento() {
        QFETCH(QString, stato);
        QFETCH(QString, data);
        QFETCH(QDate, today);
        QFETCH(QString, testo);
        QFETCH(BadgeTono, tono);
        // The namespace is needed: inside the class the plain name finds this test slot, which
        // takes no arguments, and hides the free function under test. badgeFiscale below is
        // qualified for the same reason.
        const BadgeScadenza badge = vellutara::badgeDocumento(
            rec({{"stato", stato.toStdString()}, {"data_scadenza", data.toStdString()}}), today);
        QCOMPARE(badge.testo, testo);
        QCOMPARE(badge.tono, tono);
    }

    // Tax deadlines have a single threshold ahead, between 30 and 31 days, and use amber from the
    // due day on, where a document would be red.
    void badgeFiscale_data() {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("testo");
        QTest::addColumn<BadgeTono>("tono");
        // A payment without its date still counts as paid: a dash takes the place of the day, and
        // the due date ten days gone does not make it overdue.
        QTest::newRow("paid without date")
            << Json{{"stato", "pagata"}, {"data_scadenza", giorno(-10).toStdString()}}
            << "Pagata il —" << BadgeTono::primario;
        QTest::newRow("paid, due date past") << Json{{"stato", "pagata"},
                                                     {"data_scadenza", giorno(-10).toStdString()},
                                                     {"pagata_il", "2026-12-03"}}
                                             << "Pagata il 03/12/2026" << BadgeTono::primario;
        QTest::newRow("yesterday")
            << Json{{"stato", "da_pagare"}, {"data_scadenza", giorno(-1).toStdString()}}
            << "Scaduta da 1 gg" << BadgeTono::distruttivo;
        QTest::newRow("today") << Json{{"stato", "da_pagare"},
                                       {"data_scadenza", giorno(0).toStdString()}}
                               << "Scade oggi" << BadgeTono::ambra;
        QTest::newRow("30 days") << Json{{"stato", "da_pagare"},
                                         {"data_scadenza", giorno(30).toStdString()}}
                                 << "Tra 30 gg" << BadgeTono::ambra;
        QTest::newRow("31 days") << Json{{"stato", "da_pagare"},
                                         {"data_scadenza", giorno(31).toStdString()}}
                                 << "Tra 31 gg" << BadgeTono::neutro;
        QTest::newRow("other state by date")
            << Json{{"stato", "sospesa"}, {"data_scadenza", giorno(4).toStdString()}} << "Tra 4 gg"
            << BadgeTono::ambra;
    }
    void badgeFiscale() {
        QFETCH(Json, record);
        QFETCH(QString, testo);
        QFETCH(BadgeTono, tono);
        const BadgeScadenza badge = vellutara::badgeFiscale(rec(record), kOggi);
        QCOMPARE(badge.testo, testo);
        QCOMPARE(badge.tono, tono);
    }

    // The filter keeps the service's order and matches an unknown category only through
    // "tutte".
    void filters_data() {
        QTest::addColumn<QString>("categoria");
        QTest::addColumn<bool>("anchePassati");
        QTest::addColumn<QList<qint64>>("shown");
        // Ids 2 and 3, renewed and archived, drop out unless past documents are asked for too.
        QTest::newRow("default") << "tutte" << false << QList<qint64>{1, 4};
        QTest::newRow("with renewed and archived") << "tutte" << true << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("one category") << "corso" << true << QList<qint64>{1, 3};
        // Id 4 has the unknown category "collaudo". It is not folded into "altro", so this filter
        // finds nothing.
        QTest::newRow("unknown key not under \"altro\"") << "altro" << true << QList<qint64>{};
    }
    void filters() {
        QFETCH(QString, categoria);
        QFETCH(bool, anchePassati);
        QFETCH(QList<qint64>, shown);
        const std::vector<Rec> documenti = Rec::list(Json::array({
            {{"id", 1}, {"categoria", "corso"}, {"stato", "attivo"}},
            {{"id", 2}, {"categoria", "assicurazione"}, {"stato", "rinnovato"}},
            {{"id", 3}, {"categoria", "corso"}, {"stato", "archiviato"}},
            {{"id", 4}, {"categoria", "collaudo"}, {"stato", "attivo"}},
        }));
        QList<qint64> found;
        for (const Rec& documento : documenti) {
            if (documentoVisibile(documento, categoria, anchePassati))
                found << documento.id();
        }
        QCOMPARE(found, shown);
    }

    // Category, type and origin labels fall back to the raw key when it is unknown, so the page
    // still shows something; an unknown source gives an empty label instead.
    void labels() {
        QCOMPARE(categoriaLabel(QStringLiteral("documento_identita")), QStringLiteral("Documento"));
        QCOMPARE(categoriaLabel(QStringLiteral("collaudo")), QStringLiteral("collaudo"));
        QCOMPARE(tipoLabel(QStringLiteral("camera_commercio")), QStringLiteral("Diritto camerale"));
        QCOMPARE(tipoLabel(QStringLiteral("tari")), QStringLiteral("tari"));
        QCOMPARE(origineLabel(QStringLiteral("scadenza_fiscale")),
                 QStringLiteral("Scadenza fiscale"));
        QCOMPARE(origineLabel(QStringLiteral("pos")), QStringLiteral("pos"));
        QCOMPARE(fonteLabel(QStringLiteral("stimata")), QStringLiteral("Stimata — da verificare"));
        QCOMPARE(fonteLabel(QStringLiteral("ocr")), QString());
        // Whatever is not known to come from a document or from manual entry needs checking, the
        // unknown "ocr" included. The value doubles as the failure message, telling which turn of
        // the loop failed.
        for (const char* fonte : {"stimata", "normativa", "", "ocr"})
            QVERIFY2(daVerificare(QString::fromLatin1(fonte)), fonte);
        QVERIFY(!daVerificare(QStringLiteral("documento")));
        QVERIFY(!daVerificare(QStringLiteral("manuale")));
    }

    // Sums are exact to the cent; the nearest due date comes from the dates, not from the
    // order the service sent.
    void riepilogo() {
        // The open rows add 0.1 and the text "0.2" to exactly 30 cents, where binary floating
        // point would give 0.30000000000000004. The last row is open but unreadable: "abc" adds
        // nothing to the sum, yet the row is still counted.
        const RiepilogoFiscale conti = riepilogoFiscale(Rec::list(Json::array({
            {{"stato", "da_pagare"}, {"importo", 0.1}, {"data_scadenza", "2027-01-10"}},
            {{"stato", "da_pagare"}, {"importo", "0.2"}, {"data_scadenza", "2026-12-20"}},
            {{"stato", "pagata"}, {"importo", 500}, {"data_scadenza", "2026-12-01"}},
            {{"stato", "sospesa"}, {"importo", 7}, {"data_scadenza", "2026-12-02"}},
            {{"stato", "da_pagare"}, {"importo", "abc"}, {"data_scadenza", "2026-12"}},
        })));
        QCOMPARE(conti.daPagare, Money::fromCents(30));
        QCOMPARE(conti.aperte, 3);
        // The paid and suspended rows fall earlier but are not open. The dayless "2026-12" must be
        // skipped too: compared as text it would sort before "2026-12-20" and win.
        QCOMPARE(conti.prossima, std::optional<QString>(QStringLiteral("2026-12-20")));

        const RiepilogoFiscale pagate = riepilogoFiscale(Rec::list(Json::array({
            {{"stato", "pagata"}, {"importo", 10}, {"data_scadenza", "2026-12-01"}},
        })));
        // With nothing open the next date is absent, not an empty text, so callers must test the
        // optional before reading it.
        QVERIFY(pagate.daPagare.isZero());
        QCOMPARE(pagate.aperte, 0);
        QVERIFY(!pagate.prossima);
    }

    void monthBounds_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QString>("inizio");
        QTest::addColumn<QString>("fine");
        // The day within the month passed in does not matter: the 17th gives the same bounds as
        // the 1st.
        QTest::newRow("December") << QDate(2025, 12, 17) << "2025-12-01"
                                  << "2025-12-31";
        QTest::newRow("leap February") << QDate(2028, 2, 1) << "2028-02-01"
                                       << "2028-02-29";
        QTest::newRow("February") << QDate(2027, 2, 1) << "2027-02-01"
                                  << "2027-02-28";
        QTest::newRow("April") << QDate(2026, 4, 1) << "2026-04-01"
                               << "2026-04-30";
    }
    void monthBounds() {
        QFETCH(QDate, month);
        QFETCH(QString, inizio);
        QFETCH(QString, fine);
        QCOMPARE(inizioMese(month), inizio);
        QCOMPARE(fineMese(month), fine);
    }

    // The month in progress counts the movements up to today; any other month shows the
    // closing balance as sent, whatever the movements add up to.
    void balanceShown() {
        // The closing balance of 5 disagrees with the movements on purpose, so each result shows
        // which of the two was used.
        const MeseConto mese =
            MeseConto::fromJson({{"saldoApertura", "1000.10"},
                                 {"saldoFinale", 5},
                                 {"movimenti",
                                  {{{"data", "2026-12-01"}, {"importo", 0.1}},
                                   {{"data", "2026-12-15"}, {"importo", 0.2}},
                                   {{"data", "2026-12-16"}, {"importo", -900}}}}});
        // 1000.10 + 0.10 + 0.20 = 1000.40. The movement dated today counts; the -900 of the 16th
        // is still to come, and including it would give 100.40.
        QCOMPARE(saldoMostrato(mese, QDate(2026, 12, 1), kOggi), Money::fromCents(100040));
        QCOMPARE(saldoMostrato(mese, QDate(2026, 11, 1), kOggi), Money::fromCents(500));
        // Same month number, previous year: the year has to match as well, or this would be taken
        // for the month in progress.
        QCOMPARE(saldoMostrato(mese, QDate(2025, 12, 1), kOggi), Money::fromCents(500));
        QVERIFY(meseCorrente(QDate(2026, 12, 1), kOggi));
        QVERIFY(!meseCorrente(QDate(2025, 12, 1), kOggi));
    }

    // Missing keys and wrong shapes are told apart: an empty object reads as a month with no
    // movements and zero balance, while an array at the top or a text in place of the movements
    // throws DataError.
    void monthAnswer() {
        const MeseConto vuoto = MeseConto::fromJson(Json::object());
        QVERIFY(vuoto.movimenti.empty());
        QVERIFY(vuoto.saldoFinale.isZero());
        QVERIFY_THROWS_EXCEPTION(DataError, MeseConto::fromJson(Json::array()));
        QVERIFY_THROWS_EXCEPTION(DataError, MeseConto::fromJson({{"movimenti", "none"}}));
    }

    // The direction alone sets the sign and the typed amount gives only the size. The last row
    // guards against plain negation, which would turn an outflow typed as -12.50 into an inflow.
    void signedAmount_data() {
        QTest::addColumn<bool>("entrata");
        QTest::addColumn<qint64>("typed");
        QTest::addColumn<qint64>("sent");
        // The casts are needed: QTest checks each value's type against its column while the row is
        // filled, and a plain int does not match qint64.
        QTest::newRow("inflow typed negative") << true << qint64(-1250) << qint64(1250);
        QTest::newRow("inflow") << true << qint64(1250) << qint64(1250);
        QTest::newRow("outflow typed positive") << false << qint64(1250) << qint64(-1250);
        QTest::newRow("outflow typed negative") << false << qint64(-1250) << qint64(-1250);
    }
    void signedAmount() {
        QFETCH(bool, entrata);
        QFETCH(qint64, typed);
        QFETCH(qint64, sent);
        QCOMPARE(importoFirmato(entrata, Money::fromCents(typed)), Money::fromCents(sent));
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestScadenzeRules)
#include "tst_scadenze_rules.moc"
