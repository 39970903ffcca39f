// The work register's two documents for a busy month of 200 entries, from the call to the
// bytes, started from the event loop as the panels start them:
// - the monthly register (landscape, going on over several pages at this size);
// - a client's hour sheet (portrait, one page), without a signature and with one already
//   prepared (1400 px wide, as the lookup leaves it), whose embedding counts in the drawing.
// The stall watch times every UI-thread task meanwhile: each benchmark reports the longest
// (goal: under 50 ms; the file is written on the background pool) as the counter longest_ui_ms
// and the whole time to the bytes as the iteration time.

#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "kit/stall_watch.h"
#include "screens/registro_lavori/registro_pdf.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace vellutara;

constexpr int kEntries = 200;
const QDate kMonth(2025, 3, 1);

const NomiPerId& clienti() {
    static const NomiPerId names{{1, QStringLiteral("Zeta Costruzioni S.r.l.")},
                                 {2, QStringLiteral("alfa restauri")},
                                 {3, QStringLiteral("Impresa Edile Fratelli Bianchi & Figli")}};
    return names;
}

const NomiPerId& cantieri() {
    static const NomiPerId names{{10, QStringLiteral("Cantiere Nord")},
                                 {11, QStringLiteral("Via Roma 12 - rifacimento copertura")},
                                 {12, QStringLiteral("Sede")}};
    return names;
}

// 200 entries over the month's days, three clients and their sites in turn.
std::vector<Rec> month200() {
    std::vector<Rec> entries;
    for (int n = 0; n < kEntries; ++n) {
        const int day = 1 + n % kMonth.daysInMonth();
        entries.push_back(
            Rec::of(Json{{"id", n + 1},
                         {"data", QDate(2025, 3, day).toString(Qt::ISODate).toStdString()},
                         {"cliente_id", 1 + n % 3},
                         {"cantiere_id", 10 + n % 3},
                         {"ore_lavoro", 4 + n % 5},
                         {"tariffa_lavoro", 30},
                         {"compenso_lavoro", 30.0 * (4 + n % 5)},
                         {"ore_viaggio", 0.5},
                         {"tariffa_viaggio", 25},
                         {"compenso_viaggio", 12.5},
                         {"km", 10 + n % 17},
                         {"rimborso_km_totale", 0.4 * (10 + n % 17)},
                         {"totale_giornata", 30.0 * (4 + n % 5) + 12.5 + 0.4 * (10 + n % 17)},
                         {"tipo_luogo", n % 4 == 0 ? "Magazzino" : "Cantiere"}}));
    }
    return entries;
}

QByteArray png(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(20, 40, 120), 6));
    painter.drawLine(QPoint(40, size.height() / 2), QPoint(size.width() - 40, size.height() / 3));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

UserCompany company() {
    UserCompany company{.slug = QStringLiteral("edil"),
                        .name = QStringLiteral("Edil Ferri S.r.l."),
                        .piva = QStringLiteral("01234567890"),
                        .sedeLegale = QStringLiteral("Via Roma 1, Bergamo"),
                        .telefono = QStringLiteral("035 123456"),
                        .email = QStringLiteral("info@edilferri.it")};
    company.logoUrl =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png({480, 200}).toBase64());
    return company;
}

// Starts the document from a queued call, as a panel's opening does, and runs the event loop
// until its bytes are there; the time to them, and the longest UI-thread task meanwhile.
template <class Start>
void measure(benchmark::State& state, Start start) {
    double longest = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        kit::StallWatch::takeLongest();
        bool done = false;
        QByteArray bytes;
        std::optional<QCoro::Task<>> running;
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                running.emplace([](Start begin, bool& flag, QByteArray& out) -> QCoro::Task<> {
                    out = co_await begin();
                    flag = true;
                }(start, done, bytes));
            },
            Qt::QueuedConnection);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (const auto task = kit::StallWatch::takeLongest())
            longest = std::max(longest, task->ms);
        size = bytes.size();
    }
    state.counters["longest_ui_ms"] = longest;
    state.counters["kB"] = double(size) / 1024;
}

void BM_RegistroMensile(benchmark::State& state) {
    const std::vector<Rec> entries = month200();
    const UserCompany firm = company();
    measure(state,
            [&] { return generaRegistroMensilePdf(entries, firm, clienti(), cantieri(), kMonth); });
}

void BM_ModuloOre(benchmark::State& state) {
    const std::vector<Rec> entries = month200();
    const UserCompany firm = company();
    const Cliente client =
        Cliente::of(Json{{"id", 1}, {"nome_ragione_sociale", "Zeta Costruzioni S.r.l."}});
    // Found to be nowhere: no request is made, as for a user without a drive signature.
    auto lookup = std::make_shared<SignatureLookup>(SignatureLookup{.done = true});
    measure(state, [&] {
        return generaModuloOrePdf(nullptr, lookup, entries, firm, client, cantieri(),
                                  QStringLiteral("Marzo 2025"), kMonth.daysInMonth(), std::nullopt);
    });
}

void BM_ModuloOreWithSignature(benchmark::State& state) {
    const std::vector<Rec> entries = month200();
    const UserCompany firm = company();
    const Cliente client =
        Cliente::of(Json{{"id", 1}, {"nome_ragione_sociale", "Zeta Costruzioni S.r.l."}});
    // As the Google Drive signature comes out of its padding: a 2016 × 368 JPEG.
    QImage padded(QSize(2016, 368), QImage::Format_RGB32);
    padded.fill(Qt::white);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    padded.save(&buffer, "JPEG", 85);
    const ImageAsset signature{jpeg, 2016, 368, 1.32, 3.5, decodeOutsideImage(jpeg)};
    measure(state, [&]() -> QCoro::Task<QByteArray> {
        const auto days = aggregaModuloOre(entries, cantieri());
        const auto logo = co_await imageAssetFromDataUrl(firm.logoUrl);
        auto pdf = co_await JsPdf::create();
        drawModuloOre(*pdf, days, firm, logo, signature, client, QStringLiteral("Marzo 2025"),
                      kMonth.daysInMonth());
        co_return co_await pdf->output();
    });
}

BENCHMARK(BM_RegistroMensile)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::minTime(2));
BENCHMARK(BM_ModuloOre)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(2));
BENCHMARK(BM_ModuloOreWithSignature)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::minTime(2));

}  // namespace

int main(int argc, char** argv) {
    // The faces are loaded and measured once per process, by whichever document comes first;
    // that is the drawing layer's cost, not these documents'.
    const auto loadFaces = [] {
        JsPdf::createNow()->getTextWidth(QStringLiteral("REGISTRO LAVORO"));
        return std::optional<int>();
    };
    return bench::runBenchmarks(
        argc, argv,
        {.application = bench::Application::Watched, .stallMs = 50.0, .before = loadFaces});
}
