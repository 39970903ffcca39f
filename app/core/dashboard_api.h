#pragma once

// The client of the home page: the summary of the active company, the user's choice of
// sections, and the chart cards the assistant made for the user, with their reorder and
// removal. The answers stay the service's JSON objects, read as Rec.
//
//   auto summary = kit::ProviderScope::of(this).watch(dashboardSummaryProvider, [this] { ... });
//   co_await kit::ProviderScope::of(this).read(dashboardApiProvider)->rimuoviWidget(id);

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class DashboardApi {
public:
    explicit DashboardApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The figures of the active company: "fatturato", "preventivi", "commesse",
    // "salvadanaio", "commercialista", "pendingForMe".
    QCoro::Task<Rec> riepilogo() const;
    // "sections" (key to {"visible"}) and "sectionDefs" (key to {"label"}, in the service's
    // order).
    QCoro::Task<Rec> preferenzeSezioni() const;
    // Saves one section's choice: {"section": section} with the entries of `extra` added
    // ("visible", or "params").
    QCoro::Task<> salvaSezione(QString section, Json extra) const;
    // The chart cards in the service's order, which is the order they are shown in.
    QCoro::Task<std::vector<Rec>> widgets() const;
    QCoro::Task<> riordinaWidgets(std::vector<qint64> orderedIds) const;
    QCoro::Task<> rimuoviWidget(qint64 id) const;

private:
    kit::Ref ref_;
};

// The one DashboardApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const DashboardApi>> dashboardApiProvider;

// DashboardApi::riepilogo. It belongs to the session, so a change of the active company (or of
// user) reads it again for the new one; released when nothing watches it.
extern const kit::FutureProvider<Rec> dashboardSummaryProvider;
// DashboardApi::preferenzeSezioni; released when nothing watches it.
extern const kit::FutureProvider<Rec> dashboardSectionPrefsProvider;
// DashboardApi::widgets; released when nothing watches it, so every visit asks again.
extern const kit::FutureProvider<std::vector<Rec>> dashboardWidgetsProvider;

}  // namespace vellutara
