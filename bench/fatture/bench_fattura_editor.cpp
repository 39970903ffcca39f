// The invoice editor page in the whole App over the stand-in service, with an invoice of 200
// lines: from a keystroke in a line's quantity to the summary's total painted again. Each edit
// is timed on its own; the median and the 95th percentile over all of them are reported.

#include "../app/signed_in_app.h"
#include "controls/tone_text.h"
#include "controls/v_text_field.h"
#include "core/theme.h"
#include "screens/fatture/fattura_editor.h"
#include "screens/fatture/fattura_editor_cards.h"
#include "screens/fatture/fattura_righe.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "widgets/splash_gate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace vellutara;

constexpr int kLines = 200;
constexpr qint64 kWaitMs = 20000;

// Counts the paints of one widget.
class PaintCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

struct EditorApp : bench::SignedInApp {
    FatturaEditor* editor = nullptr;
    ToneText* totale = nullptr;

    bool open() {
        if (!start(kWaitMs) ||
            !bench::until([&] { return app->splash() && app->splash()->isGone(); }, kWaitMs))
            return false;
        // The page over the signed-in App, under its theme and provider scopes, wide enough
        // for two columns: the summary's total stays on show beside the long line table.
        view.resize(2000, 1000);
        auto* theme = app->findChild<VThemeScope*>();
        if (!theme)
            return false;
        editor = new FatturaEditor(std::nullopt, QStringLiteral("TD01"), {});
        editor->setParent(theme);
        editor->setGeometry(theme->rect());
        editor->show();
        editor->raise();
        if (!bench::until(
                [&] { return editor->state() && !editor->state()->loading() && editor->righe(); },
                kWaitMs))
            return false;
        std::vector<FatturaRiga> righe;
        for (int i = 0; i < kLines; ++i) {
            FatturaRiga riga;
            riga.descrizione =
                QStringLiteral("Voce di lavorazione numero %1 con descrizione lunga").arg(i);
            riga.quantita = 1 + i % 7;
            riga.unita = QStringLiteral("ore");
            riga.prezzo = Money::fromCents(1250 + 100 * i);
            righe.push_back(std::move(riga));
        }
        editor->state()->aggiungiRighe(std::move(righe));
        // The 200 lines and the Article 15 line.
        if (!bench::until([&] { return editor->righe()->rowCount() == kLines + 1; }, kWaitMs))
            return false;
        if (auto* riepilogo = editor->findChild<FatturaRiepilogoCard*>())
            totale = riepilogo->valore(QStringLiteral("Totale"));
        bench::settle(500);
        return totale && editor->dueColonne() && !totale->visibleRegion().isEmpty() &&
               totale->updatesEnabled();
    }

    QLineEdit* quantita(int index) const {
        const std::vector<FatturaRigaRow*> rows = editor->righe()->rows();
        if (index >= int(rows.size()) || !rows[index]->quantita())
            return nullptr;
        return qobject_cast<QLineEdit*>(rows[index]->quantita()->editor());
    }
};

EditorApp* _app() {
    static EditorApp* app = [] {
        auto* made = new EditorApp;
        return made->open() ? made : nullptr;
    }();
    return app;
}

double _percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(fraction * double(samples.size())))];
}

void BM_QuantityKeystrokeToPaintedTotal(benchmark::State& state) {
    EditorApp* app = _app();
    if (!app) {
        state.SkipWithError("the editor did not open");
        return;
    }
    PaintCount paints;
    app->totale->installEventFilter(&paints);
    std::vector<double> ms;
    int edit = 0;
    for (auto _ : state) {
        QLineEdit* box = app->quantita((edit / 2 * 37) % kLines);
        if (!box) {
            state.SkipWithError("no quantity box");
            break;
        }
        box->setFocus();
        box->end(false);
        // A digit, then its removal in the same box, so the total changes on every edit and
        // the quantities stay as they were.
        const bool add = edit % 2 == 0;
        const int key = add ? Qt::Key_1 : Qt::Key_Backspace;
        const QString text = add ? QStringLiteral("1") : QString();
        ++edit;
        const int before = paints.count;
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(box, &release);
        if (!bench::until([&] { return paints.count > before; }, 2000)) {
            state.SkipWithError("the total was not painted again");
            break;
        }
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    app->totale->removeEventFilter(&paints);
    state.counters["median_ms"] = _percentile(ms, 0.5);
    state.counters["p95_ms"] = _percentile(ms, 0.95);
    state.counters["edits"] = double(ms.size());
}
BENCHMARK(BM_QuantityKeystrokeToPaintedTotal)
    ->Iterations(bench::runs(400))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.fonts = true});
}
