/*
 * Reads the parts of a quote that arrive as JSON text inside string fields, checks its figures,
 * and holds the word lists and the number rule for forms. decodedText is the way into those texts:
 * jsonListAt and workingDraft add the shape they expect, and the lists of lines, instalments and
 * extra fields build on jsonListAt. A text of the wrong shape gives an empty result, so
 * expectFiguresAperto checks only lines and instalments that could be decoded. Nothing is cached:
 * each call decodes again.
 */
#include "models/preventivo.h"

#include "kit/number_text.h"
#include "models/app_error.h"
#include "models/json_decode.h"

#include <cmath>

namespace vellutara {

namespace {

// A JSON text field decoded; nothing when absent, empty or not JSON.
std::optional<Json> decodedText(const Rec& record, const char* key) {
    const Json& raw = record.raw(key);
    if (!raw.is_string())
        return std::nullopt;
    const std::string& text = raw.get_ref<const std::string&>();
    if (text.empty())
        return std::nullopt;
    try {
        return decodeJson(QByteArrayView(text.data(), qsizetype(text.size())));
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// True and the number 1 pass; 2, null and the text "1" do not, so a boolean extra field without a
// value reads "No".
bool truthy(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    return value.is_number() && value.get<double>() == 1.0;
}

QString extraValue(const Json& type, const Json& value) {
    const QString kind =
        type.is_string() ? QString::fromStdString(type.get<std::string>()) : QString();
    if (kind == QLatin1String("boolean"))
        return truthy(value) ? QStringLiteral("Sì") : QStringLiteral("No");
    if (kind == QLatin1String("number")) {
        std::optional<double> number;
        if (value.is_number())
            number = value.get<double>();
        else if (value.is_string())
            number = parseDotDecimal(QString::fromStdString(value.get<std::string>()));
        // Text that parses as a number is formatted like one; what does not parse, or is not
        // finite, falls through to its plain text and stays visible.
        if (number && std::isfinite(*number))
            return italianDigits(decimalParts(*number, 3, 0), /*groupFourDigits=*/false);
        return value.is_null() ? QString() : jsonText(value);
    }
    return value.is_null() ? QString() : jsonText(value);
}

}  // namespace

bool Preventivo::mostraSconto() const {
    return !has("mostra_sconto") || truthy(raw("mostra_sconto"));
}

std::vector<Json> Preventivo::jsonListAt(const char* key) const {
    std::optional<Json> decoded = decodedText(*this, key);
    if (!decoded || !decoded->is_array())
        return {};
    return std::vector<Json>(decoded->begin(), decoded->end());
}

std::optional<Json> Preventivo::workingDraft() const {
    std::optional<Json> decoded = decodedText(*this, "working_draft");
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return decoded;
}

std::vector<Preventivo::CampoExtra> Preventivo::campiExtra() const {
    std::vector<CampoExtra> fields;
    for (const Json& entry : jsonListAt("extra_fields_json")) {
        // value() throws on anything but an object, so other entries are skipped and positions
        // here may differ from those in the stored list.
        if (!entry.is_object())
            continue;
        // A missing key and an explicit null both read as null and give an empty label.
        const Json label = entry.value("label", Json());
        fields.push_back({label.is_null() ? QString() : jsonText(label),
                          extraValue(entry.value("type", Json()), entry.value("value", Json()))});
    }
    return fields;
}

const Preventivo& expectFiguresAperto(const Preventivo& quote) {
    // The quote's own figures are checked first, then lines, then instalments. The returned
    // reference is the argument itself, so it is valid only as long as the quote passed in.
    expectFigures(quote, kFigureKeysPreventivo);
    for (const Json& line : quote.righe())
        expectFiguresOfObject(line, {.optionalAmounts = {"quantita", "prezzoUnitario"}});
    for (const Json& rata : quote.pianoPagamenti()) {
        expectFiguresOfObject(
            rata, {.optionalAmounts = {"percentuale", "importo"}, .optionalDates = {"scadenza"}});
    }
    return quote;
}

std::initializer_list<const char*> interiPreventivo() {
    // An initializer_list does not own its array; being static keeps that array alive for the
    // copies returned, where a local one would leave them dangling.
    static const std::initializer_list<const char*> keys = {"id", "anno", "cliente_id",
                                                            "working_draft_updated_at"};
    return keys;
}

std::optional<LockPreventivo> lockPreventivo(const Json& lockStatus) {
    if (!lockStatus.is_array())
        return std::nullopt;
    for (const Json& entry : lockStatus) {
        if (!entry.is_object() || entry.value("type", Json()) != "preventivo")
            continue;
        // The first matching entry settles the answer: when its "lock" is null or missing the
        // result is nothing, and later entries are not searched.
        return lockDaRifiuto(entry);
    }
    return std::nullopt;
}

std::optional<LockPreventivo> lockDaRifiuto(const Json& body) {
    if (!body.is_object())
        return std::nullopt;
    const auto found = body.find("lock");
    if (found == body.end() || !found->is_object())
        return std::nullopt;
    const Rec lock = Rec::of(*found);
    return LockPreventivo{lock.i("locked_by_user_id"), lock.s("locked_by_email")};
}

QString numeroInCampo(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return QString();
    // The bound keeps the cast inside qint64 and below 2^53, where whole doubles are exact. A
    // whole value from 1e15 up takes the decimal-text path instead.
    if (*value == std::round(*value) && std::abs(*value) < 1e15)
        return QString::number(qint64(*value));
    QString text = doubleText(*value);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

const QStringList& unitaMisura() {
    static const QStringList units{
        QStringLiteral("pz"),      QStringLiteral("h"),       QStringLiteral("gg"),
        QStringLiteral("mq"),      QStringLiteral("mc"),      QStringLiteral("ml"),
        QStringLiteral("m"),       QStringLiteral("kg"),      QStringLiteral("q.li"),
        QStringLiteral("t"),       QStringLiteral("l"),       QStringLiteral("kWh"),
        QStringLiteral("cad."),    QStringLiteral("a corpo"), QStringLiteral("confezione"),
        QStringLiteral("servizio")};
    return units;
}

bool unitaLibera(const QString& unita) {
    // The match is exact and case counts, so "KG" is a free unit although "kg" is listed. An empty
    // unit is not free.
    return !unita.isEmpty() && !unitaMisura().contains(unita);
}

const QStringList& modalitaPagamentoPreset() {
    // Rewording an entry makes a quote saved with the old wording count as custom text.
    static const QStringList presets{
        QStringLiteral("Bonifico bancario a 30 giorni data fattura"),
        QStringLiteral("Bonifico bancario a 60 giorni data fattura"),
        QStringLiteral("50% di acconto alla conferma, saldo a fine lavori"),
        QStringLiteral("Pagamento secondo il piano rate qui sopra"),
        QStringLiteral("Contanti alla consegna"),
        QStringLiteral("RID / SDD"),
        QStringLiteral("Assegno bancario")};
    return presets;
}

const std::vector<ModelloPiano>& modelliPiano() {
    // The shares of each template add up to 100.
    static const std::vector<ModelloPiano> templates{
        {QStringLiteral("Acconto 30% + saldo 70%"),
         {{QStringLiteral("Acconto"), 30}, {QStringLiteral("Saldo"), 70}}},
        {QStringLiteral("Acconto 50% + saldo 50%"),
         {{QStringLiteral("Acconto"), 50}, {QStringLiteral("Saldo"), 50}}},
        {QStringLiteral("Unica soluzione"), {{QStringLiteral("Saldo"), 100}}}};
    return templates;
}

const QStringList& statiPreventivo() {
    // A status added here needs a branch in statoLabel too, or its raw word is shown.
    static const QStringList states{QStringLiteral("bozza"), QStringLiteral("inviato"),
                                    QStringLiteral("accettato"), QStringLiteral("rifiutato")};
    return states;
}

QString statoLabel(const QString& status) {
    if (status == QLatin1String("bozza"))
        return QStringLiteral("Bozza");
    if (status == QLatin1String("inviato"))
        return QStringLiteral("Inviato");
    if (status == QLatin1String("accettato"))
        return QStringLiteral("Accettato");
    if (status == QLatin1String("rifiutato"))
        return QStringLiteral("Rifiutato");
    return status;
}

}  // namespace vellutara
