// The client list of 10 000 generated clients, from the stand-in service in process through
// ApiClient and AnagraficheApi::clienti(): request, transfer, decoding and records.

#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "routes/clienti_generator.h"
#include "stand_in_service.h"
#include "support/bench_main.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace vellutara;

// Runs the event loop until the task has finished; rethrows what it threw.
template <class T>
T _run(QCoro::Task<T> task) {
    // Optional, so T needs no default constructor; it stays empty when the task throws.
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // The task comes in as a parameter, so the coroutine's frame owns it across suspensions. The
    // captures belong to the lambda object, which must therefore outlive the run: the loop below
    // sees to that.
    auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(inner));
        } catch (...) {
            error = std::current_exception();
        }
        // Set after a result and after an exception alike; otherwise a failing task would leave
        // the loop waiting forever.
        done = true;
    };
    // QCoro starts a task at once, so one that never suspends is done before the loop is reached.
    QCoro::Task<> running = runner(std::move(task));
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void BM_ClientiThroughTheService(benchmark::State& state) {
    service::StandInService service(service::StandInOptions{.quiet = true});
    // Filled before the timed loop, as is the login, so neither counts in the figures.
    service::fillClienti(service.store(), int(state.range(0)));
    if (!service.listen(0)) {
        state.SkipWithError("the stand-in service cannot listen");
        return;
    }
    QTemporaryDir folder;
    ApiClientConfig config;
    config.baseUrl = service.baseUrl();
    config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
    // Declared after the folder and before the container: the container, which holds its address,
    // goes first, and the cookie folder last.
    ApiClient client(config);
    kit::ProviderContainer container({apiClientProvider.overrideWithValue(&client)});
    _run(client.post(QStringLiteral("/api/webchat/auth/login"),
                     Json{{"email", "ufficio@vellutara.it"}, {"password", "Cantiere2026!"}}));
    const auto api = container.read(anagraficheApiProvider);
    for (auto _ : state) {
        const std::vector<Cliente> clienti = _run(api->clienti());
        // back() needs a non-empty list, so the benchmark's argument must stay above zero.
        benchmark::DoNotOptimize(clienti.back().nome());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ClientiThroughTheService)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.application = bench::Application::Core});
}
