#pragma once

// The client of the daily work register: one calendar month of entries at a time, the
// creation, change and deletion of one entry, and the price list that proposes the rates of a
// new entry. Entries stay the service's JSON objects, read as Rec (snake_case keys); the body
// the client writes is built from the form's texts by voceBody (camelCase keys).
//
//   voci_ = container.watch(registroLavoriProvider(_keyOf(month_)), [this] { update(); });
//   const auto api = container.read(registroApiProvider);
//   co_await api->eliminaVoce(voce.id());

#include "kit/providers.h"
#include "models/rec.h"
#include "models/registro_mese.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

// The year, "-", the two-digit month, "-", the two-digit day: 2025-03-07.
QString isoDay(QDate day);

// The month of `month` as the register names it: its first and last day, joined by "|"
// (2025-03-01|2025-03-31). The register passes first days; any day gives its own text first.
QString _keyOf(QDate month);
// The two halves of a month key; empty texts for a key without "|".
std::pair<QString, QString> keyRange(const QString& key);

// The billing states, in the order the form offers them; the first is a new entry's.
const QStringList& statiFatturazione();

// The rates a price list proposes for a new entry; each absent when the list gives none.
struct SuggestedRates {
    std::optional<double> lavoro;
    std::optional<double> viaggio;
    std::optional<double> km;

    bool none() const { return !lavoro && !viaggio && !km; }
    bool operator==(const SuggestedRates&) const = default;
};

// The hourly, travel and kilometre rates among the price-list items ("voce", "unita",
// "prezzo"); a travel rate missing but given as a percentage over the hourly one is that
// surcharge, in whole cents.
SuggestedRates resolveSuggestedRates(const std::vector<Rec>& items);

// What the entry form holds, as typed.
struct VoceCampi {
    qint64 clienteId = 0;
    QString data;
    QString oreLavoro;
    QString tariffaLavoro;
    QString oreViaggio;
    QString tariffaViaggio;
    QString km;
    QString rimborsoKmUnitario;
    QString tipoLuogo;
    bool pagato = false;
    QString statoFatturazione;
    QString note;
};

// The six amount fields: the body key and the form's label of each, in the body's order.
struct CampoImporto {
    const char* key;
    QString VoceCampi::*campo;
    QString label;
};
const std::vector<CampoImporto>& campiImporto();

struct VoceBody {
    // The entry body, keys in the service's order; meaningful only when `illeggibili` is empty.
    Json body = Json::object();
    // The labels of the amount fields whose text is not a number, in the form's order.
    QStringList illeggibili;
};

// The body of one entry: an amount typed as a number is sent as that number; an emptied one
// is sent as null, so a change really clears it on the service; a text that is no number is
// refused (listed in `illeggibili`) rather than dropped or taken as 0.
VoceBody voceBody(const VoceCampi& campi);
// The sentence that refuses the unreadable fields; empty when there are none.
QString messaggioIlleggibili(const QStringList& labels);

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class RegistroApi {
public:
    explicit RegistroApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The entries from `dataInizio` to `dataFine` (ISO dates), in the service's order; an
    // answer without "voci" is an empty month.
    QCoro::Task<std::vector<Rec>> voci(QString dataInizio, QString dataFine) const;
    // As voci, grouped by day, client and site as the page shows them; a month of a hundred
    // thousand entries is read and grouped on the pool, and freed there.
    QCoro::Task<std::shared_ptr<const MeseLavori>> mese(QString dataInizio, QString dataFine) const;
    // The body with "cantiereNome" or "cantiereId"; the answer is not read.
    QCoro::Task<> creaVoce(Json body) const;
    // The body without site keys; the answer is not read.
    QCoro::Task<> aggiornaVoce(qint64 id, Json body) const;
    QCoro::Task<> eliminaVoce(qint64 id) const;
    // The items of the price list that applies to the client and, when given, the site.
    QCoro::Task<std::vector<Rec>> tariffe(qint64 clienteId,
                                          std::optional<qint64> cantiereId = {}) const;

private:
    kit::Ref ref_;
};

// The one RegistroApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const RegistroApi>> registroApiProvider;

// One month of entries per month key (_keyOf), released as soon as nothing watches it, and
// reset with the session: another user or company never sees the month of the one before.
extern const kit::FutureProviderFamily<QString, std::shared_ptr<const MeseLavori>>
    registroLavoriProvider;

}  // namespace vellutara
