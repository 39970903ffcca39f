// Decoding a list of 10 000 clients as the service sends it, and reading five fields of each:
// through Rec over nlohmann::ordered_json, beside the same work through QJsonDocument.

#include "models/rec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Builds the answer's text, with values that depend only on the index, so both benchmarks decode
// identical bytes. Index 201 gives id 202 and "Via Roma 1", as the streets repeat after 200. The
// LL suffix keeps the tax number's sum in 64 bits.
std::string _clientsAnswer(int count) {
    vellutara::Json clienti = vellutara::Json::array();
    for (int i = 0; i < count; ++i) {
        clienti.push_back({{"id", i + 1},
                           {"nome_ragione_sociale", "Impresa Edile " + std::to_string(i)},
                           {"email", "ufficio" + std::to_string(i) + "@edile.it"},
                           {"telefono", "+39 02 " + std::to_string(1000000 + i)},
                           {"codice_fiscale_piva", "IT" + std::to_string(10000000000LL + i)},
                           {"via", "Via Roma " + std::to_string(i % 200)},
                           {"cap", "20100"},
                           {"citta", "Milano"},
                           {"provincia", "MI"},
                           {"paese", "IT"},
                           {"importo_lavori", 12500.5 + i}});
    }
    return vellutara::Json{{"clienti", clienti}}.dump();
}

void BM_DecodeClientiRec(benchmark::State& state) {
    // Built once outside the loop, so generating the text is not timed.
    const std::string body = _clientsAnswer(int(state.range(0)));
    for (auto _ : state) {
        vellutara::Json answer = vellutara::Json::parse(body);
        // The array is moved out, not copied; that leaves nothing stale, since each iteration
        // parses a fresh answer.
        const auto clienti = vellutara::Cliente::list(std::move(answer["clienti"]));
        qint64 checksum = 0;
        for (const auto& cliente : clienti) {
            // The email and tax number are dereferenced without a check, which holds because each
            // generated client carries both.
            checksum += cliente.id() + cliente.nome().size() + cliente.email()->size() +
                        cliente.piva()->size() + qint64(cliente.dbl("importo_lavori"));
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DecodeClientiQJsonDocument(benchmark::State& state) {
    const QByteArray body = QByteArray::fromStdString(_clientsAnswer(int(state.range(0))));
    for (auto _ : state) {
        // A text that fails to parse would give an empty array and a checksum of 0, not an error.
        const QJsonArray clienti = QJsonDocument::fromJson(body).object().value("clienti").toArray();
        qint64 checksum = 0;
        for (const QJsonValue& value : clienti) {
            const QJsonObject cliente = value.toObject();
            // Adds the same five fields as the Rec loop. For the first client: 1 + 15 + 17 + 13 +
            // 12500 = 12546, the amount 12500.5 losing its fraction in the cast.
            checksum += cliente.value("id").toInteger() +
                        cliente.value("nome_ragione_sociale").toString().size() +
                        cliente.value("email").toString().size() +
                        cliente.value("codice_fiscale_piva").toString().size() +
                        qint64(cliente.value("importo_lavori").toDouble());
        }
        // Keeps the compiler from dropping the field reads, whose sum is otherwise unused.
        benchmark::DoNotOptimize(checksum);
    }
    // Counts clients rather than passes, so both benchmarks report clients per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DecodeClientiRec)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeClientiQJsonDocument)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
