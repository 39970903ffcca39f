// A month's receipts sheet of 30 receipts, as the panel makes it: 25 photos of 12 megapixels
// (4000 × 3000 JPEG) and 5 PDF scans, fetched from the stand-in's OneDrive (in a process of its
// own, so the resident memory read here is the App's alone), the PDFs rasterised by the host's
// own rasteriser. Reported: the time from the call to the bytes (iteration time), the longest
// UI-thread task meanwhile under the stall watch (longest_ui_ms; goal under 50 ms), the peak
// resident memory of the process (peak_rss_mb, from VmHWM) and the resident memory after the
// sheet (rss_mb), the file's size (kB), and the receipts without a picture (missing; 0 expected).

#include "app/forked_stand_in.h"
#include "core/api_client.h"
#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "kit/platform_channels.h"
#include "kit/stall_watch.h"
#include "plugins/printing_plugin.h"
#include "routes/drive_samples.h"
#include "screens/scontrini/modulo_scontrini_pdf.h"
#include "stand_in_service.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace vellutara;

constexpr int kReceipts = 30;
constexpr int kPdfEvery = 6;
constexpr int kDistinctPhotos = 5;
constexpr QSize kPhoto(4000, 3000);
constexpr qint64 kOneDriveAccount = 5;
// The stand-in's office user, who has no drive accounts of its own in the demo data.
const char* const kUserKey = "4";
const char* const kUserEmail = "ufficio@vellutara.it";
const char* const kUserPassword = "Cantiere2026!";

// A phone photo's worth of detail: a gradient, the slip and sensor noise, so the JPEG is as large
// and as slow to decode as a real one.
QByteArray photo(int seed) {
    QImage image(kPhoto, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(18));
            line[x] = qRgb((x / 16 + noise + seed * 30) & 0xFF, (y / 12 + noise) & 0xFF,
                           (x + y) / 28 & 0xFF);
        }
    }
    // The printed lines of the slip (the stand-in has no fonts to write with).
    QPainter painter(&image);
    painter.fillRect(QRect(1200, 300, 1600, 2400), QColor(250, 250, 244));
    for (int line = 0; line < 14; ++line)
        painter.fillRect(QRect(1320, 420 + line * 160, 600 + ((line * 7 + seed) % 5) * 160, 60),
                         Qt::black);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

QString fileName(int n) {
    return n % kPdfEvery == kPdfEvery - 1 ? QStringLiteral("scansione-%1.pdf").arg(n)
                                          : QStringLiteral("foto-%1.jpg").arg(n);
}

// The receipts' files in "Scontrini" on the office user's OneDrive.
void fill(service::Store& store) {
    std::vector<QByteArray> photos;
    for (int seed = 0; seed < kDistinctPhotos; ++seed) {
        photos.push_back(photo(seed));
        std::fprintf(stderr, "photo %d: %lld kB\n", seed, qint64(photos.back().size() / 1024));
    }
    service::Json files = service::Json::array();
    for (int n = 0; n < kReceipts; ++n) {
        const QString name = fileName(n);
        const bool pdf = name.endsWith(QStringLiteral(".pdf"));
        const QByteArray bytes = pdf ? service::simplePdf({QStringLiteral("Fattura n. %1").arg(n),
                                                           QStringLiteral("Totale: 42,50 EUR")})
                                     : photos[std::size_t(n % kDistinctPhotos)];
        files.push_back({{"id", ("f" + std::to_string(n)).c_str()},
                         {"name", name.toStdString()},
                         {"file", {{"mimeType", pdf ? "application/pdf" : "image/jpeg"}}},
                         {"contentBase64", bytes.toBase64().toStdString()}});
    }
    store.area(QStringLiteral("onedrive"))["drives"][std::to_string(kOneDriveAccount)] =
        service::Json::array({{{"id", "d1"}, {"name", "Scontrini"}, {"children", files}}});
    store.area(QStringLiteral("connectors"))["microsoft365"]["accounts"][kUserKey] =
        service::Json::array({{{"id", kOneDriveAccount}, {"status", "attivo"}}});
}

std::vector<Rec> receipts() {
    std::vector<Rec> list;
    for (int n = 0; n < kReceipts; ++n) {
        const QString name = fileName(n);
        list.push_back(Rec::of(Json{
            {"id", n + 1},
            {"data",
             QStringLiteral("2025-03-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0')).toStdString()},
            {"importo", 12.5 + n},
            {"categoria", n % 2 ? "Carburante" : "Materiali"},
            {"descrizione", QStringLiteral("Spesa di cantiere %1").arg(n).toStdString()},
            {"rimborsabile", n % 3 == 0},
            {"clienteId", 1},
            {"connectorId", kOneDriveAccount},
            {"onedrivePath", (QStringLiteral("Scontrini/") + name).toStdString()},
            {"fileName", name.toStdString()}}));
    }
    return list;
}

QUrl gService;

using bench::statusMegabytes;

// Runs the task from a queued call, as a panel's opening does, with the event loop turning
// until it ends.
template <class T>
std::optional<T> run(std::function<QCoro::Task<T>()> start) {
    std::optional<T> out;
    bool done = false;
    std::optional<QCoro::Task<>> running;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            running.emplace([](std::function<QCoro::Task<T>()> begin, std::optional<T>& result,
                               bool& flag) -> QCoro::Task<> {
                try {
                    result = co_await begin();
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "failed: %s\n", error.what());
                }
                flag = true;
            }(start, out, done));
        },
        Qt::QueuedConnection);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return out;
}

struct Session {
    QTemporaryDir folder;
    std::unique_ptr<ApiClient> client;
    platform::PluginRegistry registry;

    bool start() {
        host::PrintingPlugin::registerWith(registry.registrarFor(QStringLiteral("printing")));
        platform::PluginRegistry::setCurrent(&registry);
        ApiClientConfig config;
        config.baseUrl = gService;
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        client = std::make_unique<ApiClient>(config);
        const auto answer = run<Json>([this] {
            return client->post(QStringLiteral("/api/webchat/auth/login"),
                                Json{{"email", kUserEmail}, {"password", kUserPassword}});
        });
        return answer.has_value();
    }
    ~Session() { platform::PluginRegistry::setCurrent(nullptr); }
};

void BM_ModuloScontrini30Photos(benchmark::State& state) {
    if (!gService.isValid()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    Session session;
    if (!session.start()) {
        state.SkipWithError("could not sign in");
        return;
    }
    const std::vector<Rec> list = receipts();
    const UserCompany company{.slug = QStringLiteral("edil"),
                              .name = QStringLiteral("Edil Ferri S.r.l."),
                              .piva = QStringLiteral("01234567890")};
    const Cliente cliente =
        Cliente::of(Json{{"id", 1}, {"nome_ragione_sociale", "Edilizia Rossi S.p.A."}});
    // Found to be nowhere, as for a user without a drive signature.
    auto lookup = std::make_shared<SignatureLookup>(SignatureLookup{.done = true});
    double longest = 0;
    QString longestWhat;
    qsizetype size = 0;
    int missing = -1;
    for (auto _ : state) {
        kit::StallWatch::takeLongest();
        QElapsedTimer clock;
        clock.start();
        const auto modulo = run<ModuloScontrini>([&] {
            return generaModuloScontriniPdf(session.client.get(), lookup, list, company, cliente,
                                            std::nullopt, qint64(kOneDriveAccount),
                                            QStringLiteral("Marzo 2025"));
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!modulo) {
            state.SkipWithError("the sheet failed");
            return;
        }
        if (const auto task = kit::StallWatch::takeLongest(); task && task->ms > longest) {
            longest = task->ms;
            longestWhat = task->what;
        }
        size = modulo->pdf.size();
        missing = modulo->immaginiMancanti;
    }
    state.counters["longest_ui_ms"] = longest;
    state.counters["kB"] = double(size) / 1024;
    state.counters["missing"] = missing;
    state.counters["rss_mb"] = statusMegabytes("VmRSS:");
    state.counters["peak_rss_mb"] = statusMegabytes("VmHWM:");
    std::printf("longest UI-thread task: %.1f ms (%s)\n", longest, qPrintable(longestWhat));
    for (const kit::Stall& stall : kit::StallWatch::stalls())
        std::printf("  over 50 ms: %s\n", qPrintable(stall.summary()));
    std::printf("peak resident memory: %.1f MB, resident after: %.1f MB, file: %.0f kB\n",
                statusMegabytes("VmHWM:"), statusMegabytes("VmRSS:"), double(size) / 1024);
}

BENCHMARK(BM_ModuloScontrini30Photos)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(3));

}  // namespace

int main(int argc, char** argv) {
    gService = bench::forkStandIn("bench_modulo_scontrini_service", fill);
    // The faces are loaded and measured once per process, by whichever document comes first;
    // that is the drawing layer's cost, not this document's.
    const auto loadFaces = [] {
        JsPdf::createNow()->getTextWidth(QStringLiteral("MODULO SCONTRINI"));
        std::printf("resident memory before: %.1f MB\n", statusMegabytes("VmRSS:"));
        return std::optional<int>();
    };
    return bench::runBenchmarks(
        argc, argv,
        {.application = bench::Application::Watched, .stallMs = 50.0, .before = loadFaces});
}
