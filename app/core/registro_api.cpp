/*
 * Loads the work register and its price list, writes single entries, and holds the conversions
 * between the entry form and the service's JSON. A month travels as one text key: `_keyOf` joins
 * its two dates, and `registroLavoriProvider` splits them again with `keyRange` and passes them to
 * `mese`. Both period readers share `_vociOf`, so entries meet the same checks whether grouped or
 * not. For writing, `voceBody` must come first and its `illeggibili` be found empty, because the
 * write methods send the body they are given without looking at it.
 */
#include "core/registro_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/formatting.h"
#include "core/records_away.h"
#include "core/session_scoped.h"
#include "kit/background_pool.h"
#include "models/figures.h"

#include <cmath>

namespace vellutara {

namespace {

using detail::_under;

const QString kRegistroPath = QStringLiteral("/api/webchat/registro-lavori");
const QString kRegistroTariffario = QStringLiteral("/api/webchat/tariffario");

// An entry is filed under its day; its hours, distance and rates are summed into the month and
// the invoice, each empty when not worked, real when given.
const FigureKeys kFigureKeysVoce{
    .dates = {"data"},
    .optionalAmounts = {"ore_lavoro", "tariffa_lavoro", "ore_viaggio", "tariffa_viaggio", "km",
                        "rimborso_km_unitario"}};

QString _registroVoce(qint64 id) {
    return kRegistroPath + QLatin1Char('/') + QString::number(id);
}

// The entries of a period's answer, each checked; the answer's tree is freed on the pool.
std::vector<Rec> _vociOf(Json&& answer) {
    // Reads from the inside out: the list is taken from the answer, then the three ids are checked
    // on each record, then the figures.
    return expectFiguresOfEach(
        expectEach(
            Rec::list(documentFreedAway(_under(std::move(answer), "voci", "registro-lavori"))),
            {"id", "cliente_id", "cantiere_id"}),
        kFigureKeysVoce);
}

}  // namespace

// Month and day are padded to two digits, the year is not. A null date does not fail; it gives
// "0-00-00".
QString isoDay(QDate day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString _keyOf(QDate month) {
    // The last day follows the month's length, leap years included: 2025-02-01 gives
    // "2025-02-01|2025-02-28". A day such as 2025-02-10 makes a different key, and so a separate,
    // shorter period for the provider.
    const QDate last(month.year(), month.month(), month.daysInMonth());
    return isoDay(month) + QLatin1Char('|') + isoDay(last);
}

std::pair<QString, QString> keyRange(const QString& key) {
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {};
    // In "2025-03-01|2025-03-31" the bar is at 10, so the halves are the first 10 characters and
    // everything from 11 on.
    return {key.left(bar), key.mid(bar + 1)};
}

const QStringList& statiFatturazione() {
    static const QStringList stati{QStringLiteral("Da fatturare"), QStringLiteral("Fatturato"),
                                   QStringLiteral("Non fatturabile")};
    return stati;
}

// Goes through the items once, and for each rate the first matching item in list order wins. The
// tests are independent of each other, so one item may fill more than one rate.
SuggestedRates resolveSuggestedRates(const std::vector<Rec>& items) {
    std::optional<double> orario;
    std::optional<double> viaggio;
    std::optional<double> percentuale;
    std::optional<double> km;
    for (const Rec& item : items) {
        const std::optional<double> prezzo = item.dblN("prezzo");
        // An item without a price is skipped before any matching, so it cannot take the place of a
        // later one that has a price.
        if (!prezzo)
            continue;
        const QString voce = item.s("voce").toLower();
        const QString unita = item.s("unita").toLower();
        const bool perCento = unita.contains(QLatin1Char('%'));
        const bool diViaggio = voce.contains(QLatin1String("viaggio"));
        // Names are compared in lower case and by part, so "Tariffa oraria" matches. One that also
        // mentions "viaggio" is left to the travel rate.
        if (!orario && voce.contains(QLatin1String("orari")) && !diViaggio && !perCento)
            orario = prezzo;
        if (!viaggio && diViaggio && !perCento)
            viaggio = prezzo;
        if (!percentuale && diViaggio && perCento)
            percentuale = prezzo;
        if (!km && (voce.contains(QLatin1String("km")) || unita.contains(QLatin1String("km"))) &&
            !perCento)
            km = prezzo;
    }
    // A travel price given directly takes precedence; the percentage is used only when there is
    // none and the hourly rate is known.
    if (!viaggio && orario && percentuale) {
        // A surcharge over the hourly rate, kept to whole cents as the price list shows them.
        const double cents = *orario * (*percentuale / 100.0 + 1.0) * 100.0;
        // With 33.33 an hour and 15 percent, `cents` is about 3832.95, rounded to 3833, which
        // gives 38.33.
        viaggio = double(std::llround(cents)) / 100.0;
    }
    // The order is that of the `SuggestedRates` fields: hourly, travel, kilometre. The percentage
    // is not returned on its own.
    return {orario, viaggio, km};
}

const std::vector<CampoImporto>& campiImporto() {
    // One row ties a body key to its form field and its label, and `voceBody` handles amounts only
    // through this table. A new amount field needs a row here to be sent at all.
    static const std::vector<CampoImporto> campi{
        {"oreLavoro", &VoceCampi::oreLavoro, QStringLiteral("Ore lavoro")},
        {"tariffaLavoro", &VoceCampi::tariffaLavoro, QStringLiteral("Tariffa lavoro €/h")},
        {"oreViaggio", &VoceCampi::oreViaggio, QStringLiteral("Ore viaggio")},
        {"tariffaViaggio", &VoceCampi::tariffaViaggio, QStringLiteral("Tariffa viaggio €/h")},
        {"km", &VoceCampi::km, QStringLiteral("Km")},
        {"rimborsoKmUnitario", &VoceCampi::rimborsoKmUnitario, QStringLiteral("Rimborso €/km")},
    };
    return campi;
}

VoceBody voceBody(const VoceCampi& campi) {
    VoceBody out;
    out.body["clienteId"] = campi.clienteId;
    out.body["data"] = campi.data.toStdString();
    for (const CampoImporto& campo : campiImporto()) {
        const QString& typed = campi.*campo.campo;
        // Three outcomes: "8" is sent as 8, a blank or space-only text as null, and "abc" adds its
        // label to `illeggibili` and leaves its key out of the body.
        if (typed.trimmed().isEmpty()) {
            out.body[campo.key] = nullptr;
        } else if (const std::optional<double> value = parseDecimal(typed)) {
            out.body[campo.key] = *value;
        } else {
            out.illeggibili << campo.label;
        }
    }
    out.body["tipoLuogo"] = campi.tipoLuogo.toStdString();
    out.body["pagato"] = campi.pagato;
    out.body["statoFatturazione"] = campi.statoFatturazione.toStdString();
    out.body["note"] = campi.note.toStdString();
    return out;
}

QString messaggioIlleggibili(const QStringList& labels) {
    if (labels.isEmpty())
        return {};
    QStringList quoted;
    for (const QString& label : labels) quoted << QStringLiteral("«") + label + QStringLiteral("»");
    // One label takes the singular sentence, as in «Km»; several are listed with commas in the
    // plural one.
    if (quoted.size() == 1)
        return QStringLiteral("Il campo ") + quoted.first() +
               QStringLiteral(" non contiene un numero valido.");
    return QStringLiteral("I campi ") + quoted.join(QStringLiteral(", ")) +
           QStringLiteral(" non contengono numeri validi.");
}

QCoro::Task<std::vector<Rec>> RegistroApi::voci(QString dataInizio, QString dataFine) const {
    // A period's entries are read, checked and freed on the pool when there are many.
    return readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), kRegistroPath,
        {{QStringLiteral("dataInizio"), dataInizio}, {QStringLiteral("dataFine"), dataFine}},
        _vociOf);
}

QCoro::Task<std::shared_ptr<const MeseLavori>> RegistroApi::mese(QString dataInizio,
                                                                 QString dataFine) const {
    return readAnswerAway<std::shared_ptr<const MeseLavori>>(
        ref_.read(apiClientProvider), kRegistroPath,
        {{QStringLiteral("dataInizio"), dataInizio}, {QStringLiteral("dataFine"), dataFine}},
        [](Json&& answer) {
            // Grouping happens inside the reader so that it runs where the answer is decoded; done
            // after the await, it would fall on the caller's thread.
            return kit::sharedFreedAway(MeseLavori::of(_vociOf(std::move(answer))));
        });
}

QCoro::Task<> RegistroApi::creaVoce(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kRegistroPath, std::move(body));
    co_await std::move(request);
}

QCoro::Task<> RegistroApi::aggiornaVoce(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_registroVoce(id), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> RegistroApi::eliminaVoce(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_registroVoce(id));
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> RegistroApi::tariffe(qint64 clienteId,
                                                   std::optional<qint64> cantiereId) const {
    ApiQuery query{{QStringLiteral("clienteId"), QString::number(clienteId)}};
    // Without a site the parameter is left out of the query altogether, not sent empty.
    if (cantiereId)
        query.emplace_back(QStringLiteral("cantiereId"), QString::number(*cantiereId));
    // The rates come from a price list, which runs to tens of thousands of items.
    return readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), kRegistroTariffario, std::move(query), [](Json&& answer) {
            return expectFiguresOfEach(
                Rec::list(documentFreedAway(_under(std::move(answer), "voci", "tariffario"))),
                {.optionalAmounts = {"prezzo"}});
        });
}

const kit::Provider<std::shared_ptr<const RegistroApi>> registroApiProvider(
    [](kit::Ref ref) { return std::make_shared<const RegistroApi>(ref); }, {.keepAlive = true});

const kit::FutureProviderFamily<QString, std::shared_ptr<const MeseLavori>> registroLavoriProvider(
    [](kit::Ref ref, QString key) -> QCoro::Task<std::shared_ptr<const MeseLavori>> {
        const auto api = ref.read(registroApiProvider);
        // A key without "|" gives two empty dates here, and the request is still sent with them.
        const auto [inizio, fine] = keyRange(key);
        QCoro::Task<std::shared_ptr<const MeseLavori>> task = api->mese(inizio, fine);
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
