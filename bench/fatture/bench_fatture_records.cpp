// Decoding 10 000 invoices as the service lists them into Fattura records, whose totals are
// exact Money values read from each number's shortest text, beside the same decode with the
// totals kept as the doubles the JSON parser gives. Both parse the same answer and read the
// same seventeen keys by the same rules; only the money differs, so the gap between the two
// is what exactness costs.

#include "models/fatture.h"
#include "models/fatture_reading.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using vellutara::Json;

std::string _invoicesAnswer(int count) {
    Json fatture = Json::array();
    for (int i = 0; i < count; ++i) {
        const bool acquisto = i % 3 == 0;
        fatture.push_back(
            {{"id", 1000 + i},
             {"numero", "FV 2026/" + std::to_string(i) + (i % 7 ? "" : " (Rata 1 di 2)")},
             {"anno", 2026},
             {"tipo", acquisto ? "acquisto" : "vendita"},
             {"importo", 12.34 * (i % 500) + 0.01 * (i % 97)},
             {"stato", acquisto ? "ricevuta" : "emessa"},
             {"cliente_nome", acquisto ? Json() : Json("Impresa Edile " + std::to_string(i))},
             {"cliente_id", acquisto ? Json() : Json(i % 40)},
             {"fornitore_id", acquisto ? Json(i % 20) : Json()},
             {"fornitore_nome", acquisto ? Json("Fornitore " + std::to_string(i)) : Json()},
             {"data_emissione", "2026-12-01"},
             {"data_scadenza", "2026-12-31"},
             {"periodo_lavori", "novembre 2026"},
             {"periodo_inizio", "2026-11-01"},
             {"periodo_fine", "2026-11-30"},
             {"note", nullptr},
             {"openapi_id", "oa-" + std::to_string(i)},
             {"sdi_state", "DONE"},
             {"sdi_status", nullptr},
             {"sdi_state_at", 1788000000000LL + i},
             {"updated_at", 1788000000000LL + i},
             {"created_at", 1788000000000LL},
             {"righe_json", "[]"},
             {"extra_fields_json", nullptr}});
    }
    // The nested braces make an object with the single key "fatture", which is the key both decode
    // loops look up.
    return Json{{"fatture", fatture}}.dump();
}

// The invoice with its total as a double: the same fields and rules as Fattura.
struct FatturaDouble {
    qint64 id = 0;
    QString numero;
    qint64 anno = 0;
    QString tipo;
    double importo = 0;
    QString stato;
    std::optional<QString> clienteNome;
    std::optional<qint64> clienteId;
    std::optional<QString> fornitoreNome, dataEmissione, dataScadenza, periodoLavori, periodoInizio,
        sdiState;
    std::optional<qint64> sdiStateAt;
    qint64 updatedAt = 0;
    std::optional<QString> righeJson;

    static FatturaDouble fromJson(const Json& value) {
        using namespace vellutara::detail;
        constexpr const char* kRecord = "fattura";
        // A reference, so the record isn't copied before its keys are read.
        const Json& o = recordObject(value, kRecord);
        FatturaDouble f;
        f.id = lenientWhole(o, "id");
        f.numero = textOr(o, "numero");
        f.anno = lenientWhole(o, "anno");
        f.tipo = textOr(o, "tipo", QStringLiteral("vendita"));
        const Json& importo = valueAt(o, "importo");
        // Whole and fractional JSON numbers both pass the check and convert to double; a null or a
        // text counts as 0.0.
        f.importo = importo.is_number() ? importo.get<double>() : 0.0;
        f.stato = textOr(o, "stato");
        f.clienteNome = optionalText(o, "cliente_nome", kRecord);
        f.clienteId = optionalWhole(o, "cliente_id", kRecord);
        f.fornitoreNome = optionalText(o, "fornitore_nome", kRecord);
        f.dataEmissione = optionalText(o, "data_emissione", kRecord);
        f.dataScadenza = optionalText(o, "data_scadenza", kRecord);
        f.periodoLavori = optionalText(o, "periodo_lavori", kRecord);
        f.periodoInizio = optionalText(o, "periodo_inizio", kRecord);
        f.sdiState = optionalText(o, "sdi_state", kRecord);
        f.sdiStateAt = optionalWhole(o, "sdi_state_at", kRecord);
        f.updatedAt = lenientWhole(o, "updated_at");
        f.righeJson = optionalText(o, "righe_json", kRecord);
        return f;
    }
};

// The text is made before the loop and isn't timed. Each iteration covers the parse, the records,
// the sum and the freeing of both the JSON tree and the vector, since they are declared inside the
// loop.
void BM_DecodeFattureMoney(benchmark::State& state) {
    const std::string body = _invoicesAnswer(int(state.range(0)));
    for (auto _ : state) {
        const Json answer = Json::parse(body);
        std::vector<vellutara::Fattura> fatture;
        // Room for all the records up front keeps vector regrowth, and the moves it brings, out of
        // the figure. The tree is const, so the key must exist: the lookup can't add it.
        fatture.reserve(answer["fatture"].size());
        for (const Json& element : answer["fatture"])
            fatture.push_back(vellutara::Fattura::fromJson(element));
        vellutara::Money totale;
        for (const vellutara::Fattura& fattura : fatture) totale += fattura.importo;
        // Marks the sum as used, so the compiler can't drop the additions that lead to it.
        benchmark::DoNotOptimize(totale);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Step for step the same loop as the Money one, with only the record type and the sum's type
// changed. Change both together, or their difference stops being the cost of the money type.
void BM_DecodeFattureDouble(benchmark::State& state) {
    const std::string body = _invoicesAnswer(int(state.range(0)));
    for (auto _ : state) {
        const Json answer = Json::parse(body);
        std::vector<FatturaDouble> fatture;
        fatture.reserve(answer["fatture"].size());
        for (const Json& element : answer["fatture"])
            fatture.push_back(FatturaDouble::fromJson(element));
        double totale = 0;
        for (const FatturaDouble& fattura : fatture) totale += fattura.importo;
        benchmark::DoNotOptimize(totale);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The money values alone: reading 10 000 totals from their JSON numbers and summing them.
void BM_MoneyFromJsonOnly(benchmark::State& state) {
    // Parsed values made ahead of the timing, by the same amount formula as the answer's rows, so
    // no text parsing of the document is counted here.
    std::vector<Json> numbers;
    for (int i = 0; i < state.range(0); ++i)
        numbers.emplace_back(12.34 * (i % 500) + 0.01 * (i % 97));
    for (auto _ : state) {
        vellutara::Money totale;
        // The result is dereferenced without a check, which relies on the vector holding nothing
        // but JSON numbers.
        for (const Json& number : numbers) totale += *vellutara::Money::fromJson(number);
        benchmark::DoNotOptimize(totale);
    }
    // Iterations times the range gives a rate per amount, comparable with the rate per invoice of
    // the two decoders.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The argument is what state.range(0) returns: the number of invoices built and the items counted
// per iteration.
BENCHMARK(BM_DecodeFattureMoney)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFattureDouble)->Arg(10000)->Unit(benchmark::kMillisecond);
// Reported in microseconds, unlike the two above: divide by 1000 before setting it beside them.
BENCHMARK(BM_MoneyFromJsonOnly)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
