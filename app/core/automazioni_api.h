#pragma once

// The client of the company's automations: the list, a change of status or schedule, a run
// started at once, a deletion, and the history of an automation's runs.
//
//   automazioni_ = kit::ProviderScope::of(this).watch(automationsProvider, [this] { update(); });
//   const auto api = kit::ProviderScope::of(this).read(automazioniApiProvider);
//   co_await api->aggiorna(id, Json{{"status", "attiva"}});

#include "kit/providers.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class AutomazioniApi {
public:
    explicit AutomazioniApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The answer's "automations", none when absent.
    QCoro::Task<std::vector<Rec>> automazioni() const;
    // Sends `body` as given (a status, a planned time, or both planned times cleared); the
    // answer is not read.
    QCoro::Task<> aggiorna(qint64 id, Json body) const;
    // The whole answer: "status" ("in_corso" when a run was already going) and "message".
    QCoro::Task<Rec> eseguiOra(qint64 id) const;
    QCoro::Task<> elimina(qint64 id) const;
    // The answer's "runs", newest first as the service gives them; none when absent.
    QCoro::Task<std::vector<Rec>> esecuzioni(qint64 id) const;

private:
    kit::Ref ref_;
};

// The one AutomazioniApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const AutomazioniApi>> automazioniApiProvider;

// The company's automations in the service's order; released when no screen watches it.
extern const kit::FutureProvider<std::vector<Rec>> automationsProvider;

}  // namespace vellutara
