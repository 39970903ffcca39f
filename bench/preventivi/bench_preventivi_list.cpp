// The quotes page with two thousand quotes, in the whole App over the stand-in service: from
// the list's answer to the first painted list, and from a search keystroke to the filtered
// list, with the rows built only for the part on show.

#include "../app/signed_in_app.h"
#include "core/app_fonts.h"
#include "kit/lazy_list.h"
#include "layout/module_scaffold.h"
#include "screens/preventivi/preventivi_screen.h"
#include "state/preventivi_lists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace vellutara;

constexpr int kQuotes = 2'000;
constexpr qint64 kWaitMs = 20000;

const char* const kClients[] = {"Condominio Le Betulle",   "Rossi Marco",
                                "Immobiliare Adda S.r.l.", "Parrocchia San Martino",
                                "Bianchi Costruzioni",     "Ferrosud S.p.A."};
const char* const kStatuses[] = {"bozza", "inviato", "accettato", "rifiutato"};

void fillQuotes(service::Json& area) {
    service::Json quotes = service::Json::array();
    for (int i = 0; i < kQuotes; ++i) {
        quotes.push_back(
            {{"id", 10'000 + i},
             {"numero", QStringLiteral("2026/%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
             {"anno", 2026},
             {"cliente_nome", kClients[i % 6]},
             {"titolo", "Lavori di manutenzione straordinaria, lotto " + std::to_string(i % 37)},
             {"status", kStatuses[i % 4]},
             {"importo", 1000.0 + i * 13.5}});
    }
    area["preventivi"] = std::move(quotes);
}

// Counts the paints of the quote list's viewport and notes when the first came.
class PaintClock : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    qint64 firstNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && firstNs < 0 && clock && clock->isValid() &&
            isListViewport(watched))
            firstNs = clock->nsecsElapsed();
        return false;
    }

private:
    static bool isListViewport(QObject* watched) {
        for (QObject* at = watched; at && at->parent(); at = at->parent()) {
            if (at->parent()->objectName() == u"preventivi-list")
                return static_cast<kit::LazyList*>(at->parent())->viewport() == at;
        }
        return false;
    }
};

struct QuotesApp : bench::SignedInApp {
    bool start() {
        fillQuotes(service.service().store().area(QStringLiteral("preventivi")));
        return SignedInApp::start(kWaitMs);
    }
    PreventiviScreen* screen() const {
        return app->router() ? app->router()->findChild<PreventiviScreen*>() : nullptr;
    }
    kit::LazyList* openList() {
        app->router()->go(QStringLiteral("/preventivi"));
        if (!bench::until(
                [&] {
                    return screen() && screen()->list() && screen()->list()->rowCount() == kQuotes;
                },
                kWaitMs))
            return nullptr;
        bench::settle(500);
        return screen()->list();
    }
};

QuotesApp* _app() {
    static QuotesApp* app = [] {
        auto* made = new QuotesApp;
        return made->start() ? made : nullptr;
    }();
    return app;
}

// From the list's answer (the shared list taking its value) to the list's first paint.
void BM_OpenAfterAnswer(benchmark::State& state) {
    QuotesApp* app = _app();
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    kit::ProviderContainer& container = kit::ProviderScope::of(&app->view);
    std::vector<double> frames;
    for (auto _ : state) {
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(400);
        container.invalidate(preventiviProvider);
        QElapsedTimer clock;
        bool answered = false;
        kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> answer;
        answer = container.watch(preventiviProvider, [&] {
            if (!answered && answer.read().value()) {
                answered = true;
                clock.start();
            }
        });
        PaintClock paints;
        paints.clock = &clock;
        qApp->installEventFilter(&paints);
        app->app->router()->go(QStringLiteral("/preventivi"));
        const bool painted = bench::until([&] { return answered && paints.firstNs >= 0; }, kWaitMs);
        qApp->removeEventFilter(&paints);
        if (!painted) {
            state.SkipWithError("the list was never painted");
            break;
        }
        frames.push_back(double(paints.firstNs) / 1e6);
        state.SetIterationTime(frames.back() / 1e3);
        state.counters["rows"] = app->screen()->list()->rowCount();
    }
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        state.counters["max_ms"] = frames.back();
    }
}

// A key in the search box to the filtered list laid out, the events it posted delivered.
void BM_SearchKeystroke(benchmark::State& state) {
    QuotesApp* app = _app();
    kit::LazyList* list = app ? app->openList() : nullptr;
    if (!list) {
        state.SkipWithError("the list did not open");
        return;
    }
    QWidget* editor = app->screen()->scaffold()->searchBox()->editor();
    editor->setFocus();
    // Narrowing the search key by key, then widening it again.
    const QList<int> keys{Qt::Key_R,         Qt::Key_O,         Qt::Key_S,
                          Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace};
    const QString texts = QStringLiteral("ros");
    std::vector<double> frames;
    int next = 0;
    for (auto _ : state) {
        const int key = keys[next % keys.size()];
        const QString text = key == Qt::Key_Backspace ? QString() : texts.mid(next % 3, 1);
        ++next;
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
        QCoreApplication::sendPostedEvents();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(frames.back() / 1e3);
        bench::settle(30);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["max_ms"] = frames.back();
    state.counters["listed"] = app->screen()->list() ? app->screen()->list()->rowCount() : 0;
}

BENCHMARK(BM_OpenAfterAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
