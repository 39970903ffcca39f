#pragma once

// The records of the deadline registers and of the bank ledger, read from the service's
// answers, and the rules their pages draw by: day counts and badges, the open amounts of the
// tax deadlines, the bounds of a month and the balance of the month in progress. Amounts are
// Money, so sums and balances are exact to the cent whatever path the numbers took.

#include "models/compact_rec.h"
#include "models/figures.h"
#include "models/money.h"
#include "models/rec.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

// Key and label, in the order the pages list them.
using Etichette = QList<std::pair<QString, QString>>;

// The categories of the document register; the label of a key outside the table is the key.
const Etichette& categorieDocumenti();
QString categoriaLabel(const QString& key);
// Where a document's date comes from; empty for a value outside the table.
QString fonteLabel(const QString& fonte);
// Whether the date still asks to be checked: every source but "documento" and "manuale".
bool daVerificare(const QString& fonte);

// The types of tax deadline; the label of a key outside the table is the key.
const Etichette& tipiScadenzeFiscali();
QString tipoLabel(const QString& key);

// Where a ledger movement comes from; the label of a value outside the table is the value.
QString origineLabel(const QString& origine);

// The first ten characters of an ISO date; nothing when they are not a real date.
std::optional<QDate> dataIso(const QString& iso);
// A date as the service reads it: year-month-day, ten characters.
QString isoDate(QDate date);
// Calendar days from `today` to the date the first ten characters of `iso` give; negative when
// past. Nothing for a date that cannot be read.
std::optional<qint64> giorni(const QString& iso, QDate today);

// How a badge is drawn.
enum class BadgeTono {
    neutro,       // muted pill
    primario,     // solid, the theme's primary
    distruttivo,  // solid, the theme's destructive
    rosso,        // solid, fixed red
    ambra,        // solid, fixed amber
};

struct BadgeScadenza {
    QString testo;
    BadgeTono tono = BadgeTono::neutro;
    bool operator==(const BadgeScadenza&) const = default;
};

// A document of the deadline register (a policy, a certificate, a course). A firm's register
// can hold a hundred thousand, so a document is held compactly (see CompactRec); a row that
// shows one takes a Rec of it (rec()).
class DocumentoScadenza : public CompactRec {
public:
    DocumentoScadenza() = default;
    // One document per element, as Movimento::list reads them.
    static std::vector<DocumentoScadenza> list(Json&& value) {
        return compactList<DocumentoScadenza>(std::move(value));
    }
    // The documents under `key` in a service's JSON text and what lies beside them, as
    // Movimento::listUnder reads them.
    static std::optional<std::vector<DocumentoScadenza>> listUnder(QByteArrayView text,
                                                                   const char* key, Json& rest) {
        return compactListUnder<DocumentoScadenza>(text, key, rest);
    }
};

// The document register as the service sends it: its documents, shared by whoever holds the
// register (the page and each of its redraws), and how many documents the automation is still
// reading.
struct DocumentiScadenze {
    std::shared_ptr<const std::vector<DocumentoScadenza>> documenti =
        std::make_shared<const std::vector<DocumentoScadenza>>();
    qint64 inCoda = 0;
};

// The status badge of a document deadline ("stato", "data_scadenza") on `today`.
BadgeScadenza badgeDocumento(const Rec& documento, QDate today);
// The status badge of a tax deadline ("stato", "pagata_il", "data_scadenza") on `today`.
BadgeScadenza badgeFiscale(const Rec& scadenza, QDate today);

// A document passes the page's filters: shown when renewed and archived ones are asked for or
// it is active, and when its category is the filter or the filter is "tutte".
bool documentoVisibile(const Rec& documento, const QString& categoria, bool anchePassati);
bool documentoVisibile(const DocumentoScadenza& documento, const QString& categoria,
                       bool anchePassati);

// A tax deadline's amount: a number or a numeric text, else 0.
Money importoScadenza(const Rec& scadenza);

// The figures over the open tax deadlines ("stato" "da_pagare").
struct RiepilogoFiscale {
    Money daPagare;
    int aperte = 0;
    // The earliest due date among them (ISO), whatever order the service sent them in;
    // nothing when none is open or no open date can be read.
    std::optional<QString> prossima;
};
RiepilogoFiscale riepilogoFiscale(const std::vector<Rec>& scadenze);

// The month of the bank ledger: the first and the last day of the month that holds `month`.
QString inizioMese(QDate month);
QString fineMese(QDate month);
// `today` falls in the month that holds `month`.
bool meseCorrente(QDate month, QDate today);

// A movement of the ledger. A month can hold a hundred thousand, so a movement is held
// compactly (see CompactRec); a row that shows one takes a Rec of it (rec()).
class Movimento : public CompactRec {
public:
    Movimento() = default;
    // One movement per element; null gives none; a non-list, or an element that is neither an
    // object nor null, is a DataError. The tree is let go once read.
    static std::vector<Movimento> list(Json&& value) {
        return compactList<Movimento>(std::move(value));
    }
    static std::vector<Movimento> list(const Json& value) { return compactList<Movimento>(value); }
    // The movements under `key` in a service's JSON text, read without a tree of them, and the
    // answer's other fields (the month's balances) in `rest`; none when the text is not of
    // that plain shape (see CompactRec::compactListUnder).
    static std::optional<std::vector<Movimento>> listUnder(QByteArrayView text, const char* key,
                                                           Json& rest) {
        return compactListUnder<Movimento>(text, key, rest);
    }
};

// A month of the ledger as the service sends it.
struct MeseConto {
    Money saldoApertura;
    Money saldoFinale;
    Money totaleEntrate;
    Money totaleUscite;
    std::vector<Movimento> movimenti;

    // An answer that is not an object, or a "movimenti" that is no list, is a DataError.
    static MeseConto fromJson(const Json& answer);
};
// A movement's signed amount and its running balance.
Money importoMovimento(const Rec& movimento);
Money importoMovimento(const Movimento& movimento);
// What a bank movement must hold to be true: an amount and a day, and a running balance and a
// reconciliation moment that are real when given.
inline const FigureKeys kFigureKeysMovimento{.amounts = {"importo"},
                                             .dates = {"data"},
                                             .optionalAmounts = {"saldoProgressivo"},
                                             .optionalDates = {"riconciliato_at"}};
Money saldoProgressivo(const Rec& movimento);

// The balance the last card shows: for the current month the opening balance plus the
// movements dated up to `today` (later ones of the month left out), else the closing balance.
Money saldoMostrato(const MeseConto& mese, QDate month, QDate today);

// The amount a new manual movement sends: the typed amount without its sign, negated for an
// outflow.
Money importoFirmato(bool entrata, Money typed);

}  // namespace vellutara
