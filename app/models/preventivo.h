#pragma once

// A quote ("preventivo") as the service sends it, and the fixed words the quote screens share:
// units of measure, payment-terms presets, payment-plan templates and status labels.
//
//   const Preventivo quote = Preventivo::of(answer["preventivo"]);
//   header->setText(quote.numero() + " · " + statoLabel(quote.status()));
//   for (const Json& line : quote.righe()) ...

#include "models/figures.h"
#include "models/rec.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace vellutara {

class Preventivo : public Rec {
public:
    Preventivo() = default;
    template <class Source>
    static Preventivo of(Source&& value) {
        return Preventivo(Rec::of(std::forward<Source>(value)));
    }
    template <class Source>
    static std::vector<Preventivo> list(Source&& value) {
        return listAs<Preventivo>(std::forward<Source>(value));
    }

    // Free text; it may hold "/".
    QString numero() const { return s("numero"); }
    qint64 anno() const { return i("anno"); }
    QString clienteNome() const { return s("cliente_nome"); }
    std::optional<qint64> clienteId() const { return iN("cliente_id"); }
    QString titolo() const { return s("titolo"); }
    // "bozza", "inviato", "accettato" or "rifiutato".
    QString status() const { return s("status"); }
    QString ubicazioneVia() const { return s("ubicazione_via"); }
    QString ubicazioneCitta() const { return s("ubicazione_citta"); }
    QString ubicazioneProvincia() const { return s("ubicazione_provincia"); }
    QString ubicazioneCap() const { return s("ubicazione_cap"); }
    QString ubicazionePaese() const { return s("ubicazione_paese"); }
    // Numeric text is accepted; nothing when absent, null or unreadable.
    std::optional<double> scontoPercentuale() const { return dblN("sconto_percentuale"); }
    std::optional<double> scontoValore() const { return dblN("sconto_valore"); }
    // Absent counts as shown; true or 1 is shown, anything else hidden.
    bool mostraSconto() const;
    QString modalitaPagamentoTesto() const { return s("modalita_pagamento_testo"); }
    // The amount the service reports for the quote (the list shows it).
    std::optional<double> importo() const { return dblN("importo"); }

    // The decoded JSON-text lists. A text that is absent, empty or not a JSON list gives an
    // empty list; elements are kept as the service wrote them.
    std::vector<Json> righe() const { return jsonListAt("righe_json"); }
    std::vector<Json> pianoPagamenti() const { return jsonListAt("piano_pagamenti_json"); }

    // The server draft: a form map saved while the quote was edited. Nothing unless
    // "working_draft" is a non-empty text holding a JSON object.
    std::optional<Json> workingDraft() const;
    // When the server draft was saved, milliseconds since the epoch.
    std::optional<qint64> workingDraftUpdatedAt() const { return iN("working_draft_updated_at"); }

    // One additional field, as the card "Campi aggiuntivi" shows it.
    struct CampoExtra {
        QString label;
        // "Sì" / "No" for a boolean, Italian digits (at most 3 decimals) for a number, the
        // value's text otherwise (empty when the value is missing).
        QString valore;
    };
    // The entries of "extra_fields_json", in order; none when absent, not JSON or empty.
    std::vector<CampoExtra> campiExtra() const;

private:
    friend class Rec;
    explicit Preventivo(Rec rec) : Rec(std::move(rec)) {}
    std::vector<Json> jsonListAt(const char* key) const;
};

// The whole numbers the pages read from a quote (its id, year, client and draft time), for
// Rec::expect where an answer holding quotes is decoded: presses and reloads read them long
// after the answer came.
std::initializer_list<const char*> interiPreventivo();

// What a listed quote must hold to be true: its amount and discount, each real when given.
inline const FigureKeys kFigureKeysPreventivo{
    .optionalAmounts = {"importo", "sconto_percentuale", "sconto_valore"}};

// An opened quote held to kFigureKeysPreventivo and, where its editor and PDF sum them, every
// line's quantity and unit price and every instalment's share, amount and day, each real when
// given. A DataError names the first that is not.
const Preventivo& expectFiguresAperto(const Preventivo& quote);

// The edit lock another user may hold on a quote.
struct LockPreventivo {
    qint64 lockedByUserId = 0;
    QString lockedByEmail;
};

// The lock of the first "lockStatus" entry whose "type" is "preventivo"; nothing when there is
// no such entry or its "lock" is not an object. `lockStatus` that is not a list gives nothing.
std::optional<LockPreventivo> lockPreventivo(const Json& lockStatus);

// The lock object under "lock" of a refused lock request's body; nothing when the body is not
// an object holding one.
std::optional<LockPreventivo> lockDaRifiuto(const Json& body);

// The number-to-field-text rule of every form that shows a number in a text field: nothing is
// the empty text; a whole value its digits without separators (30); any other value its
// shortest decimal text with a comma (27,5).
QString numeroInCampo(std::optional<double> value);

// The 16 units of measure, "pz" first (the default). Any other unit is a free one.
const QStringList& unitaMisura();
bool unitaLibera(const QString& unita);

// The 7 payment-terms presets, in order. A non-empty text outside them is a custom text.
const QStringList& modalitaPagamentoPreset();

// A payment-plan template: a name and its instalments as (kind, percent).
struct ModelloPiano {
    QString nome;
    std::vector<std::pair<QString, double>> rate;
};
// The 3 templates, in order.
const std::vector<ModelloPiano>& modelliPiano();

// The four statuses in their workflow order, and the label of each ("Bozza", …); an unknown
// status is shown as itself.
const QStringList& statiPreventivo();
QString statoLabel(const QString& status);

}  // namespace vellutara
