/*
 * Holds the content of an invoice or credit note being edited, works out what the page shows from
 * it, and carries its requests to the invoicing service. start() loads the lists, then an existing
 * draft or the defaults, then the client's data and the draft's checks. Later edits go through
 * touch() or modificaRiga(), which mark the form unsaved, drop the last verification and schedule
 * a new reading of the instalments. Check, preview and transmission first pass through salva(), so
 * the service works on a saved draft. Coroutines test a QPointer after a wait, because the editor
 * may be gone by then, and serial counters discard answers overtaken by a newer request.
 */
#include "state/fattura_editor_state.h"

#include "core/api_client.h"
#include "core/formatting.h"
#include "models/app_error.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

namespace vellutara {

const QString kTestoArt15 =
    QStringLiteral("X15 - Operazioni escluse IVA ai sensi dell'art.15  del DPR n.633/72");

namespace {

// Indexed by month number minus one, so generaIntro() must check the range 1 to 12 before reading
// it.
const QStringList kMesi = {
    QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
    QStringLiteral("aprile"),  QStringLiteral("maggio"),   QStringLiteral("giugno"),
    QStringLiteral("luglio"),  QStringLiteral("agosto"),   QStringLiteral("settembre"),
    QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre")};

// An AppError carries a text meant for the user; any other exception gives its what(), read as
// UTF-8.
QString testoDi(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromUtf8(error.what());
}

// A request that got no answer at all: the service may have done the work.
bool senzaRisposta(const std::exception& error) {
    const auto* apiError = dynamic_cast<const ApiError*>(&error);
    return apiError && !apiError->status();
}

// The fixed closing line of an invoice. The edit methods recognise it by its "art15" type and
// refuse to change or remove it.
FatturaRiga rigaArt15() {
    FatturaRiga riga;
    riga.tipo = QStringLiteral("art15");
    riga.descrizione = kTestoArt15;
    return riga;
}

// An empty field goes to the service as JSON null, not as an empty string.
Json nullable(const QString& text) {
    return text.isEmpty() ? Json() : Json(text.toStdString());
}

template <typename T>
Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
}

// Hours as the import's toast writes them: 8 as 8.0, seven and a half as 7.5.
QString ore(double value) {
    // QString::number writes a point in every locale, which the test below relies on. Fifteen
    // significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3. A value long enough to
    // be written with an exponent is left without ".0".
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

// Brings the payment terms, as typed, to the one spelling sent to the service: "30, 60" becomes
// "30/60" and "60 fm + 10" becomes "60FM+10". The field itself keeps what the user typed, since
// termini_ is normalised only when a request is built.
QString normTermini(const QString& text) {
    static const QRegularExpression kSpazi(QStringLiteral("\\s+"));
    QString norm = text.toUpper();
    norm.remove(kSpazi);
    norm.replace(QLatin1Char(','), QLatin1Char('/'));
    norm.replace(QLatin1Char(';'), QLatin1Char('/'));
    return norm;
}

// The opening sentence names the site and the month of the work, taken from the period's start or,
// without one, from the issue date. "2024-03-05" gives "03", hence kMesi[2], "marzo". With no
// site, or a date that holds no usable month, the result is empty, and the callers then leave the
// present intro as it is.
std::optional<QString> generaIntro(const std::optional<QString>& cantiere,
                                   const QString& periodoInizio, const QString& dataEmissione) {
    const QString riferimento = periodoInizio.isEmpty() ? dataEmissione : periodoInizio;
    // Seven characters, as in "2024-03", are the least that hold both digits of the month.
    if (!cantiere || cantiere->isEmpty() || riferimento.size() < 7)
        return std::nullopt;
    bool ok = false;
    const int mese = riferimento.mid(5, 2).toInt(&ok);
    if (!ok || mese < 1 || mese > 12)
        return std::nullopt;
    return QStringLiteral(
               "Si emette fattura per prestazioni eseguite presso Vostro cliente "
               "finale ") +
           cantiere->toUpper() + QStringLiteral(" svolte nel mese di ") + kMesi[mese - 1];
}

// The payment methods offered until the client's own list is known, or when that list is empty.
// The order here is the order of the returned list.
const std::vector<std::pair<QString, QString>>& modalitaPredefinite() {
    static const std::vector<std::pair<QString, QString>> kModalita = {
        {QStringLiteral("MP05"), QStringLiteral("Bonifico")},
        {QStringLiteral("MP01"), QStringLiteral("Contanti")},
        {QStringLiteral("MP02"), QStringLiteral("Assegno")},
        {QStringLiteral("MP08"), QStringLiteral("Carta di pagamento")},
        {QStringLiteral("MP12"), QStringLiteral("RIBA")},
        {QStringLiteral("MP19"), QStringLiteral("SEPA Direct Debit")}};
    return kModalita;
}

// Any document type other than TD04 is taken as TD01. The issue date starts as today by the
// editor's clock, in local time; applyBozza() replaces it when a draft is opened.
FatturaEditorState::FatturaEditorState(kit::ProviderContainer& container, Options options,
                                       QObject* parent)
    : QObject(parent),
      container_(container),
      clock_(options.clock ? *options.clock : EditorClock::system()),
      bozzaIdIniziale_(options.bozzaId),
      tipoDoc_(options.tipoDoc == QLatin1String("TD04") ? QStringLiteral("TD04")
                                                        : QStringLiteral("TD01")) {
    dataEmissione_ = QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).date().toString(Qt::ISODate);
}

FatturaEditorState::~FatturaEditorState() = default;

std::shared_ptr<const FattureApi> FatturaEditorState::api() const {
    return container_.read(fattureApiProvider);
}

// The one place that hands out row keys. The counter is not reset when the rows are cleared, so a
// key from before a refill cannot reach a new line by chance.
FatturaEditorRow FatturaEditorState::newRow(FatturaRiga riga) {
    return FatturaEditorRow{nextKey_++, std::move(riga)};
}

// Runs once: a second call returns at once, even if the first is still loading. A failure ends in
// errore_ rather than in an exception, and loading_ is cleared in either case, so the page can
// show the form or the error.
QCoro::Task<> FatturaEditorState::start() {
    if (started_)
        co_return;
    started_ = true;
    const QPointer<FatturaEditorState> self(this);
    const auto api = this->api();
    try {
        // The three are asked together; each is awaited so none is left running unowned.
        QCoro::Task<std::vector<ClienteMini>> clienti = api->clienti();
        QCoro::Task<Rec> stato = api->stato();
        QCoro::Task<QString> prossimo = api->prossimoNumero();
        // The first failure is kept and the others are dropped, but it is raised only after all
        // three answers are in. Nothing is stored unless all three succeeded.
        std::optional<QString> failure;
        std::vector<ClienteMini> clientiLetti;
        std::optional<Rec> statoLetto;
        QString prossimoLetto;
        try {
            clientiLetti = co_await std::move(clienti);
        } catch (const std::exception& error) {
            failure = testoDi(error);
        }
        try {
            statoLetto = co_await std::move(stato);
        } catch (const std::exception& error) {
            failure = failure.value_or(testoDi(error));
        }
        try {
            prossimoLetto = co_await std::move(prossimo);
        } catch (const std::exception& error) {
            failure = failure.value_or(testoDi(error));
        }
        if (!self)
            co_return;
        if (failure)
            throw AppError(*failure);
        clienti_ = std::move(clientiLetti);
        stato_ = std::move(statoLetto);
        if (!prossimoLetto.isEmpty())
            prossimo_ = prossimoLetto;

        // A new invoice starts with terms "30" and the art15 line; a new credit note starts with
        // terms "0" and no lines. These defaults do not go through touch(), so they do not count
        // as edits of the user.
        if (!bozzaIdIniziale_) {
            termini_ = td04() ? QStringLiteral("0") : QStringLiteral("30");
            rows_.clear();
            if (!td04())
                rows_.push_back(newRow(rigaArt15()));
        } else {
            QCoro::Task<FatturaBozza> request = api->bozza(*bozzaIdIniziale_);
            const FatturaBozza letta = co_await std::move(request);
            if (!self)
                co_return;
            applyBozza(letta);
        }
        // Follows the draft, which supplies the client and site to ask about. A failure here skips
        // the checks and the instalments and fills errore_, but not erroreApertura_, because the
        // draft itself was applied.
        QCoro::Task<> cliente = loadCliente();
        co_await std::move(cliente);
        if (!self)
            co_return;
        QCoro::Task<> controlli = loadControlli();
        co_await std::move(controlli);
        if (!self)
            co_return;
        scheduleRate();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        errore_ = testoDi(error);
        // The draft asked for was never applied: a form of defaults saved now would become a
        // second document beside the one that failed to open.
        if (bozzaIdIniziale_ && !bozza_)
            erroreApertura_ = errore_;
    }
    if (!self)
        co_return;
    loading_ = false;
    Q_EMIT changed();
}

// Replaces the whole form with what the service holds. The document type is set before
// refillRows(), which decides by it whether to add the art15 line, and dirty_ is cleared at the
// end because form and saved draft now agree; loadControlli() asks nothing while it is set.
void FatturaEditorState::applyBozza(const FatturaBozza& bozza) {
    bozza_ = bozza;
    id_ = bozza.id;
    tipoDoc_ = bozza.notaDiCredito() ? QStringLiteral("TD04") : QStringLiteral("TD01");
    collegataNumero_ = bozza.collegataNumero.value_or(QString());
    collegataData_ = bozza.collegataData.value_or(QString());
    periodoInizio_ = bozza.periodoInizio.value_or(QString());
    periodoFine_ = bozza.periodoFine.value_or(QString());
    dataEmissione_ = bozza.dataEmissione.value_or(QString());
    rifOrdine_ = bozza.riferimentoOrdine.value_or(QString());
    clienteId_ = bozza.clienteId;
    cantiereId_ = bozza.cantiereId;
    modalita_ = bozza.modalitaPagamento.value_or(QStringLiteral("MP05"));
    if (bozza.terminiPagamento) {
        termini_ = *bozza.terminiPagamento;
    } else {
        // A draft without a terms text gets one built from its days: 30 and 60 become "30/60", and
        // an empty list gives an empty text.
        QStringList giorni;
        for (const qint64 g : bozza.rateGiorni) giorni << QString::number(g);
        termini_ = giorni.join(QLatin1Char('/'));
    }
    aiNote_ = bozza.aiNote;
    errore_ = bozza.errore;
    refillRows(bozza.righe, true);
    dirty_ = false;
}

// Splits the service's flat list into the intro and the table's rows; payload() puts them together
// again. The first "testo" line is the intro and later ones stay ordinary rows. So "testo" A, an
// item, "testo" B and "art15" give intro A and the rows item, B and a new art15 line. Art15 lines
// received are dropped and one is appended for an invoice, which keeps exactly one, in last place.
// All rows get new keys.
void FatturaEditorState::refillRows(const std::vector<FatturaRiga>& righe, bool takeIntro) {
    std::optional<QString> intro;
    bool introPresa = false;
    rows_.clear();
    for (const FatturaRiga& riga : righe) {
        if (riga.tipo == QLatin1String("art15"))
            continue;
        if (!introPresa && riga.tipo == QLatin1String("testo")) {
            introPresa = true;
            intro = riga.descrizione;
            continue;
        }
        rows_.push_back(newRow(riga));
    }
    // With takeIntro set, a list without a "testo" line clears the intro. Without it the present
    // intro stays, though the list's first "testo" line is still left out of the rows.
    if (takeIntro)
        intro_ = intro;
    if (!td04())
        rows_.push_back(newRow(rigaArt15()));
}

// Reads the client's sites, rates and billing data together and stores them only if all three
// arrive. Errors are thrown to the caller, which decides whether to show them. It does not touch
// the form's own fields, so a reload leaves the draft unedited.
QCoro::Task<> FatturaEditorState::loadCliente() {
    if (!clienteId_)
        co_return;
    const QPointer<FatturaEditorState> self(this);
    // This load owns the new serial; a later load raises it again and makes this one stale. The
    // rates have a serial of their own, noted here, because scegliCantiere() can ask for them
    // while this load is waiting.
    const quint64 serial = ++clienteSerial_;
    const qint64 cliente = *clienteId_;
    const quint64 tariffaSerial = tariffaSerial_;
    const auto api = this->api();
    QCoro::Task<std::vector<CantiereMini>> cantieri = api->cantieri(cliente);
    QCoro::Task<Tariffa> tariffa = api->tariffa(cliente, cantiereId_);
    QCoro::Task<DatiFatturazioneCliente> dati = api->datiCliente(cliente);
    std::optional<QString> failure;
    std::vector<CantiereMini> cantieriLetti;
    std::optional<Tariffa> tariffaLetta;
    std::optional<DatiFatturazioneCliente> datiLetti;
    try {
        cantieriLetti = co_await std::move(cantieri);
    } catch (const std::exception& error) {
        failure = testoDi(error);
    }
    try {
        tariffaLetta = co_await std::move(tariffa);
    } catch (const std::exception& error) {
        failure = failure.value_or(testoDi(error));
    }
    try {
        datiLetti = co_await std::move(dati);
    } catch (const std::exception& error) {
        failure = failure.value_or(testoDi(error));
    }
    // The user chose another client meanwhile: these describe the one before.
    if (!self || serial != clienteSerial_)
        co_return;
    if (failure)
        throw AppError(*failure);
    cantieri_ = std::move(cantieriLetti);
    // A site's own rates asked after this load started are newer than these.
    if (tariffaSerial == tariffaSerial_)
        tariffa_ = std::move(tariffaLetta);
    dati_ = std::move(datiLetti);
    Q_EMIT changed();
}

// The checks describe the draft as the service saved it, so nothing is asked for a form that was
// never saved or has unsaved edits.
QCoro::Task<> FatturaEditorState::loadControlli() {
    if (!id_ || dirty_)
        co_return;
    const QPointer<FatturaEditorState> self(this);
    try {
        QCoro::Task<ControlliBozza> request = api()->controlli(*id_);
        ControlliBozza letti = co_await std::move(request);
        if (!self)
            co_return;
        controlli_ = std::move(letti);
        Q_EMIT changed();
    } catch (const std::exception&) {
        // The previous checks stay shown.
    }
}

// ---- Derived ----

std::vector<FatturaRiga> FatturaEditorState::righe() const {
    // The intro is not in this list; payload() sends it separately, ahead of these lines.
    std::vector<FatturaRiga> list;
    list.reserve(rows_.size());
    for (const FatturaEditorRow& row : rows_) list.push_back(row.riga);
    return list;
}

// Added up again from the rows at each call, so there is no stored total to keep in step with the
// edits.
Money FatturaEditorState::totale() const {
    Money sum;
    for (const FatturaEditorRow& row : rows_) sum += row.riga.importoCalcolato();
    return sum;
}

int FatturaEditorState::numeroVoci() const {
    int count = 0;
    for (const FatturaEditorRow& row : rows_) count += row.riga.isVoce() ? 1 : 0;
    return count;
}

QString FatturaEditorState::numeroMostrato() const {
    // A sent draft has left the queue: the next free number is not its own.
    if (inviata() && bozza_->numeroAssegnato)
        return *bozza_->numeroAssegnato;
    if (bozza_ && bozza_->numeroProvvisorio)
        return *bozza_->numeroProvvisorio;
    return prossimo_;
}

// Before transmission the title depends on whether the draft has an id, so it changes from "Nuova"
// to "Bozza" at the first save.
QString FatturaEditorState::titolo() const {
    if (inviata())
        return (td04() ? QStringLiteral("Nota di credito") : QStringLiteral("Fattura")) +
               QLatin1Char(' ') + bozza_->numeroAssegnato.value_or(QString()) +
               QStringLiteral(" (inviata)");
    if (td04())
        return id_ ? QStringLiteral("Bozza di nota di credito")
                   : QStringLiteral("Nuova nota di credito");
    return id_ ? QStringLiteral("Bozza di fattura") : QStringLiteral("Nuova fattura");
}

// The total must exceed the threshold: one equal to kSogliaBollo does not count, nor does a credit
// note of any amount.
bool FatturaEditorState::bolloVirtuale() const {
    return !td04() && totale() > kSogliaBollo;
}

// The reference may point into dati_, which loadCliente() replaces; callers should use it at once
// and not keep it across a wait.
const std::vector<std::pair<QString, QString>>& FatturaEditorState::modalitaMap() const {
    if (dati_ && !dati_->modalita.empty())
        return dati_->modalita;
    return modalitaPredefinite();
}

// Empty when the chosen code is not in the list in use, which can happen after a change of client.
QString FatturaEditorState::modalitaLabel() const {
    for (const auto& [code, label] : modalitaMap())
        if (code == modalita_)
            return label;
    return QString();
}

// The generic word stands in when no client is chosen or the id is not in the loaded list, so file
// names and the confirmation always have something to show.
QString FatturaEditorState::nomeCliente() const {
    if (clienteId_)
        for (const ClienteMini& cliente : clienti_)
            if (cliente.id == *clienteId_)
                return cliente.nome;
    return QStringLiteral("cliente");
}

// With unsaved edits the last checks no longer describe the form, so the list is empty. Empty
// therefore means "none known", not "none": preparaInvio() saves an edited draft before it trusts
// this answer.
QStringList FatturaEditorState::bloccanti() const {
    if (dirty_ || !controlli_)
        return {};
    return controlli_->bloccanti;
}

QStringList FatturaEditorState::problemi() const {
    QStringList list;
    if (stato_) {
        const QStringList mancanti = stato_->strs("impostazioniMancanti");
        if (!mancanti.isEmpty())
            list << QStringLiteral("Impostazioni di fatturazione incomplete: ") +
                        mancanti.join(QStringLiteral(", "));
        // Only an explicit false counts as not connected; a missing or null field raises no
        // problem.
        if (stato_->raw("collegata") == Json(false))
            list << QStringLiteral("Openapi non collegato");
    }
    // The draft's stored error stops being shown once the draft is sent. The errors of the checks,
    // added below, stay listed even while there are unsaved edits, unlike the blocking ones.
    if (errore_ && !errore_->isEmpty() && !inviata())
        list << *errore_;
    if (controlli_)
        list << controlli_->errori;
    return list;
}

QStringList FatturaEditorState::avvisiControlli() const {
    return controlli_ ? controlli_->avvisi : QStringList();
}

QStringList FatturaEditorState::note() const {
    QStringList list;
    if (controlli_)
        for (const QString& correzione : controlli_->correzioni)
            list << QStringLiteral("Corretto: ") + correzione;
    if (aiNote_ && !aiNote_->isEmpty())
        list << *aiNote_;
    return list;
}

// Stricter than inviaAbilitato(): it needs a saved form and checks already read, and a mere
// warning is enough to make it false.
bool FatturaEditorState::pronta() const {
    return !dirty_ && controlli_ && bloccanti().isEmpty() && problemi().isEmpty() &&
           avvisiControlli().isEmpty() && !inviata();
}

// Unsaved edits do not disable sending, since the send path saves first. Problems and warnings do
// not either; only the blocking checks do.
bool FatturaEditorState::inviaAbilitato() const {
    return !busy_ && bloccanti().isEmpty() && salvabile();
}

InfoInvio FatturaEditorState::infoInvio() const {
    InfoInvio info;
    info.numero = numeroMostrato();
    info.cliente = nomeCliente();
    info.totale = totale();
    info.notaDiCredito = td04();
    if (!td04() && !dataEmissione_.isEmpty()) {
        // Cutting to ten characters also accepts a full timestamp: "2024-03-05T10:00:00" is read
        // as "2024-03-05".
        const QDate data = QDate::fromString(dataEmissione_.left(10), Qt::ISODate);
        if (data.isValid()) {
            // Late means that more than kGiorniRitardo days of 24 hours have passed since local
            // midnight at the start of the issue date. At exactly that moment it is not late yet.
            const qint64 mezzanotte = data.startOfDay().toMSecsSinceEpoch();
            info.tardiva = mezzanotte + kGiorniRitardo * 24 * 3600 * 1000 < clock_.nowMs();
        }
    }
    // Without the client's data the flag keeps its default: the warning needs proof that both the
    // recipient code and the certified e-mail are empty.
    if (dati_)
        info.senzaDestinatario =
            dati_->cliente.codiceDestinatario.isEmpty() && dati_->cliente.pec.isEmpty();
    return info;
}

QString FatturaEditorState::nomeFileAnteprima() const {
    // The slash of a number such as "12/2024" would be read as a folder separator in a file name,
    // so it becomes "12-2024".
    QString numero = numeroMostrato();
    numero.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("Anteprima fattura ") + numero + QStringLiteral(" - ") + nomeCliente() +
           QStringLiteral(".pdf");
}

// The body sent by salva() for both a new and an existing draft. It describes the whole form, so a
// field left empty goes as null rather than being left out.
Json FatturaEditorState::payload() const {
    Json righe = Json::array();
    // The intro goes first because refillRows() takes the first "testo" line back as the intro
    // when the draft is read again.
    if (intro_ && !intro_->isEmpty())
        righe.push_back(Json{{"tipo", "testo"}, {"descrizione", intro_->toStdString()}});
    for (const FatturaEditorRow& row : rows_) {
        // The art15 line goes with its type and text alone, without quantity or price.
        if (row.riga.tipo == QLatin1String("art15"))
            righe.push_back(
                Json{{"tipo", "art15"}, {"descrizione", row.riga.descrizione.toStdString()}});
        else
            righe.push_back(row.riga.toJson());
    }
    Json body = Json::object();
    body["clienteId"] = nullable(clienteId_);
    body["cantiereId"] = nullable(cantiereId_);
    body["modalitaPagamento"] = modalita_.toStdString();
    body["dataEmissione"] = nullable(dataEmissione_);
    body["periodoInizio"] = nullable(periodoInizio_);
    body["periodoFine"] = nullable(periodoFine_);
    body["righe"] = std::move(righe);
    body["terminiPagamento"] = nullable(normTermini(termini_));
    body["tipoDocumento"] = tipoDoc_.toStdString();
    // The linked invoice belongs to credit notes. For an invoice both fields go as null, even if
    // they hold something.
    body["collegataNumero"] = td04() ? nullable(collegataNumero_.trimmed()) : Json();
    body["collegataData"] = td04() ? nullable(collegataData_) : Json();
    body["riferimentoOrdine"] = nullable(rifOrdine_);
    // Unlike the other texts, an empty note goes as "" and only an absent one as null.
    body["aiNote"] = aiNote_ ? Json(aiNote_->toStdString()) : Json();
    return body;
}

// Guesses the rate from words in the line's description, in lower case. The order of the tests
// decides when several match: "Viaggio 120 km" takes the travel rate, not the one per kilometre,
// and "120 km per lavoro" takes the kilometre rate. No loaded rates, a line that is not an item,
// or no known word gives nothing, and the callers then keep the line's price.
std::optional<Money> FatturaEditorState::prezzoTariffa(const FatturaRiga& riga) const {
    if (!tariffa_ || !riga.isVoce())
        return std::nullopt;
    // "km" must stand as a word of its own, so letters that merely occur inside another word do
    // not match.
    static const QRegularExpression kKm(QStringLiteral("kilomet|chilomet|\\bkm\\b"));
    const QString testo = riga.descrizione.toLower();
    if (testo.contains(QStringLiteral("viagg")))
        return tariffa_->viaggio;
    if (kKm.match(testo).hasMatch())
        return tariffa_->km;
    if (testo.contains(QStringLiteral("lavoro")))
        return tariffa_->lavoro;
    return std::nullopt;
}

// ---- Edits ----

void FatturaEditorState::touch(const std::function<void()>& change) {
    // The change runs before the signal, so listeners read the new values. It is called here and
    // not stored, which is why callers may capture their locals by reference.
    change();
    // salva() compares this count before and after its request to learn whether something was
    // typed meanwhile.
    ++edits_;
    dirty_ = true;
    // The last verification spoke of the earlier content and must not stay on show beside the new
    // one.
    verifica_.reset();
    Q_EMIT changed();
    scheduleRate();
}

// Each call drops the timer still pending, so a burst of typing ends in one request,
// kRateDebounceMs after the last edit. A credit note has no instalments and asks for none.
void FatturaEditorState::scheduleRate() {
    rateTimer_.reset();
    if (td04())
        return;
    rateTimer_ = clock_.start(kRateDebounceMs, false, [this] {
        rateTimer_.reset();
        loadRate();
    });
}

QCoro::Task<> FatturaEditorState::loadRate() {
    // Without terms or an issue date there is nothing to calculate: no request is sent, and the
    // instalments on show are left alone.
    if (termini_.isEmpty() || dataEmissione_.isEmpty())
        co_return;
    const QPointer<FatturaEditorState> self(this);
    const quint64 serial = ++rateSerial_;
    ++rateRequests_;
    try {
        QCoro::Task<std::vector<RataCalcolata>> request =
            api()->scadenze(normTermini(termini_), dataEmissione_, totale());
        std::vector<RataCalcolata> rate = co_await std::move(request);
        // Answers can arrive out of order. If request 3 started while request 2 was waiting, the
        // answer to 2 is dropped, and so is its error.
        if (!self || serial != rateSerial_)
            co_return;
        rate_ = std::move(rate);
        rateErrore_.reset();
    } catch (const std::exception&) {
        if (!self || serial != rateSerial_)
            co_return;
        // The last good instalments stay in rate_ beside this message; the next success clears it.
        rateErrore_ = QStringLiteral("Scadenze non valide (es. 30, 30/60, 30+10, 60FM+10)");
    }
    Q_EMIT changed();
}

// A change of client happens in two edits: first the choice, which clears the site and the site
// list, then, once the data arrives, the client's own terms and payment method. The site is
// cleared before loadCliente() runs because it belongs to the old client and would otherwise be
// used to ask for the rates.
QCoro::Task<> FatturaEditorState::scegliCliente(std::optional<qint64> id) {
    touch([&] {
        clienteId_ = id;
        cantiereId_.reset();
        cantieri_.clear();
    });
    if (!id)
        co_return;
    const QPointer<FatturaEditorState> self(this);
    // The serial loadCliente() is about to take, since the task runs up to its first wait as soon
    // as it is called. With the counter at 4 this expects 5; if another choice makes it 6
    // meanwhile, the terms of this client are not applied. loadCliente() returns normally when it
    // is stale, so the test must be repeated here.
    const quint64 serial = clienteSerial_ + 1;
    try {
        QCoro::Task<> request = loadCliente();
        co_await std::move(request);
    } catch (const std::exception&) {
        // Nothing is shown: the site list stays empty, as the choice left it.
        co_return;
    }
    if (!self || serial != clienteSerial_ || !dati_)
        co_return;
    const ClienteFatturazione cliente = dati_->cliente;
    touch([&] {
        termini_ = cliente.terminiPagamento;
        modalita_ = cliente.modalitaPagamento;
    });
}

// Applies the site at once, then reads its rates. Lines already in the table keep their prices
// until applicaTariffario() is called. For an invoice the intro is written anew, unless there is
// no site or no usable date.
QCoro::Task<> FatturaEditorState::scegliCantiere(std::optional<qint64> id) {
    std::optional<QString> nome;
    if (id)
        for (const CantiereMini& cantiere : cantieri_)
            if (cantiere.id == *id)
                nome = cantiere.nome;
    touch([&] {
        cantiereId_ = id;
        if (!td04())
            if (std::optional<QString> intro = generaIntro(nome, periodoInizio_, dataEmissione_))
                intro_ = std::move(intro);
    });
    if (!clienteId_)
        co_return;
    const QPointer<FatturaEditorState> self(this);
    // Raising this serial also tells a loadCliente() still waiting that its rates are older than
    // these.
    const quint64 serial = ++tariffaSerial_;
    const quint64 cliente = clienteSerial_;
    try {
        QCoro::Task<Tariffa> request = api()->tariffa(*clienteId_, id);
        Tariffa tariffa = co_await std::move(request);
        // The client's serial is tested too: choosing another client does not raise
        // tariffaSerial_, so that test alone would let the old client's rates in.
        if (!self || serial != tariffaSerial_ || cliente != clienteSerial_)
            co_return;
        tariffa_ = std::move(tariffa);
        Q_EMIT changed();
    } catch (const std::exception&) {
        // The previous rates stay.
    }
}

void FatturaEditorState::setDataEmissione(const QString& iso) {
    touch([&] { dataEmissione_ = iso; });
}

// The intro names the month of this date, so on an invoice with a site it is written again, over
// any present text.
void FatturaEditorState::setPeriodoInizio(const QString& iso) {
    std::optional<QString> nome;
    if (cantiereId_)
        for (const CantiereMini& cantiere : cantieri_)
            if (cantiere.id == *cantiereId_)
                nome = cantiere.nome;
    touch([&] {
        periodoInizio_ = iso;
        if (!td04())
            if (std::optional<QString> intro = generaIntro(nome, iso, dataEmissione_))
                intro_ = std::move(intro);
    });
}

void FatturaEditorState::setPeriodoFine(const QString& iso) {
    touch([&] { periodoFine_ = iso; });
}

void FatturaEditorState::setCollegataData(const QString& iso) {
    touch([&] { collegataData_ = iso; });
}

void FatturaEditorState::setCollegataNumero(const QString& text) {
    touch([&] { collegataNumero_ = text; });
}

void FatturaEditorState::setRifOrdine(const QString& text) {
    touch([&] { rifOrdine_ = text; });
}

void FatturaEditorState::setModalita(const QString& code) {
    // A payment method can be replaced but not cleared: an empty code is not taken as an edit.
    if (code.isEmpty())
        return;
    touch([&] { modalita_ = code; });
}

void FatturaEditorState::setTermini(const QString& text) {
    touch([&] { termini_ = text; });
}

// The pointer leads into rows_ and holds only until rows are added or removed. It is null for a
// key whose row is gone.
FatturaRiga* FatturaEditorState::rigaDi(int key) {
    for (FatturaEditorRow& row : rows_)
        if (row.key == key)
            return &row.riga;
    return nullptr;
}

void FatturaEditorState::modificaRiga(int key, const std::function<void(FatturaRiga&)>& change) {
    FatturaRiga* riga = rigaDi(key);
    // A key that no longer exists, the fixed art15 line and a sent invoice are left untouched
    // without a message.
    if (!riga || riga->tipo == QLatin1String("art15") || inviata())
        return;
    // The same bookkeeping as touch(), announced as one line's change: the page redraws that
    // row and the totals, not the table.
    change(*riga);
    ++edits_;
    // Read before the two fields below change. When the form was clean or showed a verification,
    // this edit alters more than its row, so the whole page is told. The first keystroke in a
    // saved draft thus emits changed(), and the following ones rigaCambiata().
    const bool eraPulita = !dirty_ || verifica_;
    dirty_ = true;
    verifica_.reset();
    if (eraPulita)
        Q_EMIT changed();
    else
        Q_EMIT rigaCambiata(key);
    scheduleRate();
}

void FatturaEditorState::setDescrizione(int key, const QString& text) {
    modificaRiga(key, [&](FatturaRiga& riga) { riga.descrizione = text; });
}

void FatturaEditorState::setQuantita(int key, std::optional<double> value) {
    modificaRiga(key, [&](FatturaRiga& riga) { riga.quantita = value; });
}

void FatturaEditorState::setUnita(int key, const QString& text) {
    modificaRiga(key, [&](FatturaRiga& riga) {
        // A cleared unit is stored as absent, not as an empty text.
        riga.unita = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
}

void FatturaEditorState::setPrezzo(int key, Money value) {
    modificaRiga(key, [&](FatturaRiga& riga) { riga.prezzo = value; });
}

void FatturaEditorState::rimuoviRiga(int key) {
    const FatturaRiga* riga = rigaDi(key);
    if (!riga || riga->tipo == QLatin1String("art15") || inviata())
        return;
    touch([&] {
        std::erase_if(rows_, [key](const FatturaEditorRow& row) { return row.key == key; });
    });
}

// New lines go after the existing ones but before the art15 line, which must stay last: A, art15
// plus B gives A, B, art15. Rows already there are moved with their keys, so their fields survive.
void FatturaEditorState::aggiungiRighe(std::vector<FatturaRiga> nuove) {
    if (nuove.empty() || inviata())
        return;
    touch([&] {
        std::vector<FatturaEditorRow> art15;
        std::vector<FatturaEditorRow> altre;
        for (FatturaEditorRow& row : rows_)
            (row.riga.tipo == QLatin1String("art15") ? art15 : altre).push_back(std::move(row));
        rows_ = std::move(altre);
        for (FatturaRiga& riga : nuove) {
            // A matching rate replaces the price the line came with; without a match that price
            // stays.
            if (const std::optional<Money> prezzo = prezzoTariffa(riga))
                riga.prezzo = *prezzo;
            rows_.push_back(newRow(std::move(riga)));
        }
        for (FatturaEditorRow& row : art15) rows_.push_back(std::move(row));
    });
}

// Overwrites the price of each line that matches a rate, including prices typed by hand; the other
// lines keep theirs.
void FatturaEditorState::applicaTariffario() {
    touch([&] {
        for (FatturaEditorRow& row : rows_)
            if (const std::optional<Money> prezzo = prezzoTariffa(row.riga))
                row.riga.prezzo = *prezzo;
    });
    Q_EMIT avviso(QStringLiteral("Prezzi aggiornati dal tariffario."), false);
}

// Replaces the lines, the intro, the period and the issue date with the month read from the
// register. Until the answer is known to hold lines the form is not changed, so a failure or an
// empty month loses nothing. The result is an unsaved edit like any other.
QCoro::Task<> FatturaEditorState::importaMese(QString mese) {
    if (!clienteId_ || busy_)
        co_return;
    const QPointer<FatturaEditorState> self(this);
    setBusy(true);
    RigheDaRegistro risposta;
    try {
        QCoro::Task<RigheDaRegistro> request =
            api()->importaDaRegistro(*clienteId_, cantiereId_, mese);
        risposta = co_await std::move(request);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        setBusy(false);
        Q_EMIT avviso(testoDi(error), true);
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    if (risposta.righe.empty()) {
        // An empty month is announced as a failure, with the service's first warning as the reason
        // when there is one.
        Q_EMIT avviso(risposta.avvisi.isEmpty()
                          ? QStringLiteral("Nessuna giornata nel registro per questo mese.")
                          : risposta.avvisi.first(),
                      true);
        co_return;
    }
    touch([&] {
        refillRows(risposta.righe, true);
        periodoInizio_ = risposta.periodoInizio;
        periodoFine_ = risposta.periodoFine;
        // The import dates the invoice on the last day of the period it covers.
        dataEmissione_ = risposta.periodoFine;
        aiNote_ = risposta.avvisi.join(QLatin1Char(' '));
    });
    QString testo = countPhrase(risposta.giornate, QStringLiteral("Importata %1 giornata"),
                                QStringLiteral("Importate %1 giornate")) +
                    QStringLiteral(" dal Registro Lavori (") + ore(risposta.oreLavoro) +
                    QStringLiteral(" h lavoro, ") + ore(risposta.oreViaggio) +
                    QStringLiteral(" h viaggio).");
    if (!risposta.avvisi.isEmpty())
        testo += QStringLiteral(" Controlla gli avvisi.");
    Q_EMIT avviso(testo, false);
}

// Reads the client's data again, without the edit that scegliCliente() makes: the form's terms and
// payment method stay, and the draft does not become unsaved. The checks are read again after it,
// which happens only if the form has no unsaved edits. A failure leaves the old data in place
// without a message.
QCoro::Task<> FatturaEditorState::ricaricaCliente() {
    const QPointer<FatturaEditorState> self(this);
    try {
        QCoro::Task<> request = loadCliente();
        co_await std::move(request);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<> controlli = loadControlli();
    co_await std::move(controlli);
}

// ---- Actions ----

void FatturaEditorState::setBusy(bool busy) {
    busy_ = busy;
    Q_EMIT changed();
}

// Creates the draft or updates it, then reads its checks, and returns its id. On a failed request
// it has already told the user, so callers add no message of their own. It neither tests nor sets
// busy_: the actions that call it do so around it.
QCoro::Task<std::optional<qint64>> FatturaEditorState::salva() {
    if (!salvabile())
        co_return std::nullopt;
    const QPointer<FatturaEditorState> self(this);
    // The body holds the edits counted so far; later ones stay unsaved.
    const quint64 coperte = edits_;
    const Json body = payload();
    const std::optional<qint64> id = id_;
    FatturaBozza salvata;
    try {
        if (!id) {
            QCoro::Task<FatturaBozza> request = api()->creaBozza(body);
            salvata = co_await std::move(request);
        } else {
            QCoro::Task<FatturaBozza> request = api()->aggiornaBozza(*id, body);
            salvata = co_await std::move(request);
        }
    } catch (const std::exception& error) {
        if (self)
            Q_EMIT avviso(testoDi(error), true);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    // The form's fields are not refilled from the answer, which would wipe out what was typed
    // during the request. Storing the id makes the next save update this draft instead of creating
    // another.
    bozza_ = salvata;
    id_ = salvata.id;
    // If the body was built at edit 7 and the count is now 8, the form stays unsaved, and
    // loadControlli() below then asks nothing.
    dirty_ = edits_ != coperte;
    Q_EMIT changed();
    QCoro::Task<> controlli = loadControlli();
    co_await std::move(controlli);
    if (!self)
        co_return std::nullopt;
    co_return salvata.id;
}

QCoro::Task<> FatturaEditorState::salvaConAvviso() {
    if (busy_)
        co_return;
    const QPointer<FatturaEditorState> self(this);
    setBusy(true);
    QCoro::Task<std::optional<qint64>> request = salva();
    const std::optional<qint64> id = co_await std::move(request);
    if (!self)
        co_return;
    setBusy(false);
    if (id)
        Q_EMIT avviso(QStringLiteral("Bozza salvata."), false);
}

// Saves, then has the service validate the draft without sending it. The outcome goes into
// verifica_ and verificaOk_, and the final setBusy(false) makes the page show it.
QCoro::Task<> FatturaEditorState::verificaBozza() {
    if (busy_)
        co_return;
    const QPointer<FatturaEditorState> self(this);
    setBusy(true);
    QCoro::Task<std::optional<qint64>> save = salva();
    const std::optional<qint64> id = co_await std::move(save);
    if (!self)
        co_return;
    if (!id) {
        setBusy(false);
        co_return;
    }
    try {
        QCoro::Task<Rec> request = api()->valida(*id);
        const Rec risposta = co_await std::move(request);
        if (!self)
            co_return;
        // An answer passes unless "ok" is explicitly false or an "error" field is present. One
        // with just a number passes; one with "ok" true and an "error" does not.
        const bool superata = risposta.raw("ok") != Json(false) && !risposta.has("error");
        verificaOk_ = superata;
        if (superata) {
            verifica_ =
                QStringLiteral("Controllo superato: la fattura sarà emessa con il numero ") +
                risposta.n("numero").value_or(QStringLiteral("(prossimo)")) +
                QStringLiteral(". Nulla è stato ancora inviato.");
        } else if (risposta.has("message")) {
            verifica_ = jsonText(risposta.raw("message"));
        } else if (risposta.has("errori")) {
            verifica_ = jsonText(risposta.raw("errori"));
        } else if (risposta.has("error")) {
            verifica_ = jsonText(risposta.raw("error"));
        } else {
            verifica_ = QStringLiteral(
                "Il servizio non ha superato il controllo senza dire "
                "perché.");
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        verificaOk_ = false;
        verifica_ = testoDi(error);
    }
    setBusy(false);
}

// Saves first, so the PDF shows the form's content as it was when saving began. The result is
// empty when the save or the preview failed, and the preview's failure has then been announced.
QCoro::Task<std::optional<AnteprimaBozza>> FatturaEditorState::anteprima() {
    if (busy_)
        co_return std::nullopt;
    const QPointer<FatturaEditorState> self(this);
    setBusy(true);
    QCoro::Task<std::optional<qint64>> save = salva();
    const std::optional<qint64> id = co_await std::move(save);
    if (!self)
        co_return std::nullopt;
    if (!id) {
        setBusy(false);
        co_return std::nullopt;
    }
    std::optional<AnteprimaBozza> risultato;
    try {
        QCoro::Task<QByteArray> request = api()->anteprimaBozza(*id);
        QByteArray pdf = co_await std::move(request);
        if (!self)
            co_return std::nullopt;
        // An empty answer is turned into an error here, so it reaches the handler below and is
        // announced like any other failure.
        if (pdf.isEmpty())
            throw AppError(QStringLiteral("il servizio non ha mandato il PDF."));
        risultato = AnteprimaBozza{std::move(pdf), nomeFileAnteprima(), nomeCliente()};
    } catch (const std::exception& error) {
        if (!self)
            co_return std::nullopt;
        Q_EMIT avviso(QStringLiteral("Anteprima non disponibile: ") + testoDi(error), true);
    }
    setBusy(false);
    co_return risultato;
}

// Comes before the confirmation: true means the user may be asked to confirm. It settles a
// doubtful earlier transmission, then makes sure the blocking checks belong to the saved content.
QCoro::Task<bool> FatturaEditorState::preparaInvio() {
    if (busy_ || !salvabile())
        co_return false;
    const QPointer<FatturaEditorState> self(this);
    // An earlier invia() could not learn whether the invoice had left. Only a successful reading
    // of the draft lifts the doubt; if the reading fails, the flag stays and sending remains
    // closed.
    if (invioIncerto_ && id_) {
        setBusy(true);
        try {
            QCoro::Task<FatturaBozza> request = api()->bozza(*id_);
            const FatturaBozza letta = co_await std::move(request);
            if (!self)
                co_return false;
            invioIncerto_ = false;
            bozza_ = letta;
            if (letta.inviata()) {
                // Cleared before setBusy(false), whose signal redraws the page.
                errore_.reset();
                setBusy(false);
                Q_EMIT avviso(QStringLiteral("La fattura risulta già trasmessa allo SdI."), false);
                co_return false;
            }
        } catch (const std::exception& error) {
            if (!self)
                co_return false;
            setBusy(false);
            Q_EMIT avviso(
                QStringLiteral("Non so ancora se la fattura è partita: ") + testoDi(error), true);
            co_return false;
        }
        setBusy(false);
    }
    // Nothing to save, so the checks already read are valid and no request is needed.
    if (!dirty_ && id_)
        co_return bloccanti().isEmpty();
    // Unsaved edits hide the service's blocking checks: save, read them, and let the user
    // see them before any confirmation.
    setBusy(true);
    QCoro::Task<std::optional<qint64>> save = salva();
    const std::optional<qint64> id = co_await std::move(save);
    if (!self)
        co_return false;
    setBusy(false);
    co_return id.has_value() && bloccanti().isEmpty();
}

// Saves once more, sends, and on an error reads the draft back to learn what really happened. It
// refuses to start while an earlier attempt is in doubt, and preparaInvio() must clear that first.
QCoro::Task<EsitoInvio> FatturaEditorState::invia() {
    if (busy_ || !salvabile() || invioIncerto_)
        co_return EsitoInvio::fallita;
    const QPointer<FatturaEditorState> self(this);
    setBusy(true);
    QCoro::Task<std::optional<qint64>> save = salva();
    const std::optional<qint64> id = co_await std::move(save);
    if (!self)
        co_return EsitoInvio::fallita;
    // The save has just read the checks again, so a block that appeared after the confirmation
    // still stops the transmission.
    if (!id || !bloccanti().isEmpty()) {
        setBusy(false);
        co_return EsitoInvio::fallita;
    }
    bool incerto = false;
    try {
        QCoro::Task<Rec> request = api()->invia(*id);
        const Rec risposta = co_await std::move(request);
        if (!self)
            co_return EsitoInvio::fallita;
        setBusy(false);
        Q_EMIT avviso(QStringLiteral("Fattura ") + risposta.n("numero").value_or(QString()) +
                          QStringLiteral(" trasmessa allo SdI."),
                      false);
        co_return EsitoInvio::inviata;
    } catch (const std::exception& error) {
        if (!self)
            co_return EsitoInvio::fallita;
        // The error is only noted here: C++ does not allow co_await inside a catch block, so the
        // question to the service follows after it.
        errore_ = testoDi(error);
        incerto = senzaRisposta(error);
    }
    // The exchange may have taken the invoice although this request failed: an answer that was
    // lost, or a connection the network layer dropped and sent again (then the service refuses
    // the second one as already sent). Ask the service what became of the draft before anything
    // else is offered; a second transmission could duplicate the invoice.
    try {
        QCoro::Task<FatturaBozza> request = api()->bozza(*id);
        const FatturaBozza letta = co_await std::move(request);
        if (!self)
            co_return EsitoInvio::fallita;
        bozza_ = letta;
        setBusy(false);
        // The draft's own state outweighs the error: if it is marked sent, the attempt counts as a
        // success and the error is dropped.
        if (letta.inviata()) {
            errore_.reset();
            Q_EMIT avviso(QStringLiteral("Fattura ") + letta.numeroAssegnato.value_or(QString()) +
                              QStringLiteral(" trasmessa allo SdI."),
                          false);
            co_return EsitoInvio::inviata;
        }
        Q_EMIT avviso(*errore_, true);
        co_return EsitoInvio::fallita;
    } catch (const std::exception&) {
        if (!self)
            co_return EsitoInvio::fallita;
        // Reached when the draft could not be read either. Doubt remains only if the transmission
        // got no answer at all; a refusal with a status is shown as a plain failure and does not
        // close sending.
        invioIncerto_ = incerto;
        setBusy(false);
        Q_EMIT avviso(incerto ? *errore_ + QStringLiteral(" Non è chiaro se la fattura sia "
                                                          "partita: controlla prima di inviarla "
                                                          "di nuovo.")
                              : *errore_,
                      true);
        co_return EsitoInvio::fallita;
    }
}

// A form that was never saved has nothing to delete on the service and succeeds at once. If the
// service refuses, the result is false and the form is left as it was.
QCoro::Task<bool> FatturaEditorState::elimina() {
    const QPointer<FatturaEditorState> self(this);
    if (id_) {
        try {
            QCoro::Task<> request = api()->eliminaBozza(*id_);
            co_await std::move(request);
        } catch (const std::exception& error) {
            if (self)
                Q_EMIT avviso(testoDi(error), true);
            co_return false;
        }
    }
    if (self)
        Q_EMIT avviso(QStringLiteral("Bozza eliminata."), false);
    co_return true;
}

}  // namespace vellutara
