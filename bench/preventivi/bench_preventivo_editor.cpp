// The quote editor page in the whole App over the stand-in service, with a quote of 200 lines:
// from a keystroke in a line's price to the total painted again. Each edit is timed on its
// own; the median and the 95th percentile over all of them are reported.

#include "../app/signed_in_app.h"
#include "controls/tone_text.h"
#include "controls/v_text_field.h"
#include "core/preventivo_form.h"
#include "core/theme.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "screens/preventivi/preventivo_righe.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "widgets/splash_gate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vellutara;

constexpr int kLines = 200;
constexpr qint64 kWaitMs = 20000;

struct EditorApp : bench::SignedInApp {
    PreventivoEditorPage* editor = nullptr;
    ToneText* totale = nullptr;

    bool open() {
        if (!start(kWaitMs) ||
            !bench::until([&] { return app->splash() && app->splash()->isGone(); }, kWaitMs))
            return false;
        // The page over the signed-in App, under its theme and provider scopes, wide enough
        // for two columns: the total stays on show beside the long line table. It is hosted
        // here rather than entered through its route, because entered that way its columns
        // are left with updates disabled and would never paint a total to time.
        view.resize(2000, 1000);
        auto* theme = app->findChild<VThemeScope*>();
        if (!theme)
            return false;
        editor = new PreventivoEditorPage({.mode = QuoteMode::create}, {});
        editor->setParent(theme);
        editor->setGeometry(theme->rect());
        editor->show();
        editor->raise();
        if (!bench::until(
                [&] { return editor->state() && editor->state()->loaded() && editor->righe(); },
                kWaitMs))
            return false;
        editor->state()->touch([](PreventivoForm& form) {
            form.clienteNome = QStringLiteral("Impresa Edile Bianchi");
            form.righe.clear();
            for (int i = 0; i < kLines; ++i)
                form.righe.push_back(RigaPreventivo::nuova(
                    QStringLiteral("Voce di lavorazione numero %1 con descrizione lunga").arg(i),
                    1 + i % 7, 12.5 + i, QStringLiteral("mq")));
            form.applicaModello(modelliPiano()[0]);
        });
        if (!bench::until([&] { return editor->righe()->rowCount() == kLines; }, kWaitMs))
            return false;
        for (auto* text : editor->findChildren<ToneText*>())
            if (text->objectName() == u"Totale")
                totale = text;
        if (!totale)
            return false;
        // The total in sight, as a person typing prices keeps it.
        for (QWidget* at = totale->parentWidget(); at; at = at->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(at)) {
                scroll->ensureWidgetVisible(totale);
                break;
            }
        bench::settle(500);
        return !totale->visibleRegion().isEmpty() && totale->updatesEnabled();
    }

    // The price box of line `index`: description, quantity, price.
    QLineEdit* price(int index) const {
        auto fields = editor->righe()->row(index)->findChildren<VTextField*>();
        return fields.size() > 2 ? fields[2]->findChild<QLineEdit*>() : nullptr;
    }
};

EditorApp* _app() {
    static EditorApp* app = [] {
        auto* made = new EditorApp;
        return made->open() ? made : nullptr;
    }();
    return app;
}

void BM_PriceKeystrokeToPaintedTotal(benchmark::State& state) {
    EditorApp* app = _app();
    if (!app) {
        state.SkipWithError("the editor did not open");
        return;
    }
    bench::PaintClock paints;
    app->totale->installEventFilter(&paints);
    std::vector<double> ms;
    int edit = 0;
    for (auto _ : state) {
        QLineEdit* box = app->price((edit / 2 * 37) % kLines);
        if (!box) {
            state.SkipWithError("no price box");
            break;
        }
        box->setFocus();
        box->end(false);
        // A digit, then its removal in the same box, so the total changes on every edit and
        // the prices stay as they were.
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
    state.counters["median_ms"] = bench::percentile(ms, 0.5);
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
    state.counters["edits"] = double(ms.size());
}
BENCHMARK(BM_PriceKeystrokeToPaintedTotal)
    ->Iterations(bench::runs(400))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.fonts = true});
}
