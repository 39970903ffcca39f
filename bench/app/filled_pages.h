#pragma once

// What the benches of whole pages over a filled stand-in (in a process of its own) share: how
// many records each list holds, and the App that tells when a page opened from the sidebar
// has settled on what it shows.
//
//   struct ListsApp : bench::FilledPagesApp {};
//   app->settled(route, viewsBefore)

#include "controls/status_view.h"
#include "kit/router.h"
#include "signed_in_app.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace vellutara::bench {

// VELLUTARA_LIST_COUNT when set; else 10 000, or 2 000 in the test run's single pass, which
// only checks that the benchmark still starts.
inline int listCount() {
    const QByteArray given = qgetenv("VELLUTARA_LIST_COUNT");
    bool ok = false;
    const int count = given.toInt(&ok);
    if (ok && count > 0)
        return count;
    return runOnce() ? 2'000 : 10'000;
}

struct FilledPagesApp : SignedInApp {
    bool start(const QUrl& service) {
        serviceUrl = service;
        return serviceUrl.isValid() && SignedInApp::start(30000);
    }

    // The status views on show in the App.
    QList<StatusViewBase*> shownViews() const {
        QList<StatusViewBase*> shown;
        for (StatusViewBase* view : app->router()->findChildren<StatusViewBase*>()) {
            if (view->isVisible())
                shown << view;
        }
        return shown;
    }

    // The page at `route` is on show with a status view of its own (none of `before`), and
    // every status view on show has settled on what it shows (its list, its empty panel, or
    // its failure).
    bool settled(const QString& route, const QList<StatusViewBase*>& before) const {
        if (app->router()->location() != route)
            return false;
        bool own = false;
        for (const StatusViewBase* view : shownViews()) {
            own = own || !before.contains(view);
            if (view->isLoading() || view->shown() == StatusViewBase::Shown::waiting ||
                view->shown() == StatusViewBase::Shown::placeholder)
                return false;
        }
        return own;
    }

    // From a settled settings page, opens `route` and watches it to its settling (reported to
    // `state` with the list's count); `before` receives the views that were on show first, and
    // `residentMb`, when given, the resident memory on the settled settings page.
    OpeningFigures openFromSettings(benchmark::State& state, const QString& route,
                                    QList<StatusViewBase*>& before, double* residentMb = nullptr) {
        app->router()->go(QStringLiteral("/settings"));
        settle(600);
        if (residentMb)
            *residentMb = statusMegabytes("VmRSS:");
        before = shownViews();
        const OpeningFigures opened =
            watchOpening([&] { app->router()->go(route); }, [&] { return settled(route, before); },
                         kOpenLimitMs);
        opened.report(state, 0, QStringLiteral("%1 × %2").arg(route).arg(listCount()));
        if (!opened.settled)
            state.SkipWithError("the page did not settle");
        return opened;
    }

    // A page that has not settled in this long counts as never settling.
    static constexpr int kOpenLimitMs = 180'000;
};

// The one App of a bench program over the stand-in at `service`, started at its first use;
// null when it did not start.
template <typename App>
App* filledPagesApp(const QUrl& service) {
    static App* app = [&service] {
        auto* made = new App;
        return made->start(service) ? made : nullptr;
    }();
    return app;
}

}  // namespace vellutara::bench
