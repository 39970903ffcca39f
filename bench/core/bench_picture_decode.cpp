// Pictures cheap to send and dear to decode: a progressive JPEG followed by thousands of empty
// scans, each sending the decoder over every block of the picture again (some 170 kB at
// 4096 × 4096 and 3 000 scans). Decoded as each place of the App decodes it: a mail's picture
// (fitted to the reader's column, within three seconds), a drive row's thumbnail (2048 × 2048 and
// 12 000 scans, within five seconds) and a company logo (the same, shown by the logo widget,
// timed on the UI thread under the stall watch). Reported: the time to the picture or its
// refusal (decode_ms), the CPU time of the decoding thread (cpu_ms), whether a picture came
// (shown), and for the logo the longest UI-thread task. Then the zoom viewer's decode of the
// mail's picture cancelled 100 ms after it began, as when its viewer closes: the time from the
// cancel to the decode's end (stop_ms). Last, a mail of eight large pictures whose column is
// narrowed and widened: the longest UI-thread task and the pictures' memory at each width.
//
//   bench_picture_decode --benchmark_filter=logo

#include "controls/embedded_pictures.h"
#include "controls/safe_html_view.h"
#include "core/picture_decode.h"
#include "hostile_pictures.h"
#include "kit/background_pool.h"
#include "kit/stall_watch.h"
#include "screens/drive/drive_thumbnails.h"
#include "support/bench_main.h"
#include "widgets/company_logo.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFuture>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

using namespace vellutara;

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

const QByteArray& mailPicture() {
    static const QByteArray bytes = test::progressiveJpegWithEmptyScans(4096, 3000);
    return bytes;
}

const QByteArray& smallerPicture() {
    static const QByteArray bytes = test::progressiveJpegWithEmptyScans(2048, 12000);
    return bytes;
}

void report(benchmark::State& state, const char* what, double wallMs, double cpuMs, bool shown) {
    state.SetIterationTime(wallMs / 1e3);
    state.counters["decode_ms"] = wallMs;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["shown"] = shown ? 1 : 0;
    std::printf("%s: %s after %.0f ms (%.0f ms of CPU)\n", what, shown ? "shown" : "refused",
                wallMs, cpuMs);
}

// Decoded on this thread with `decode`, timed.
template <typename Decode>
void decodeHere(benchmark::State& state, const char* what, Decode decode) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        const bool shown = decode();
        report(state, what, double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore, shown);
    }
}

void mailPictureDecode(benchmark::State& state) {
    // As the mail reader decodes a picture for a column of 760 pixels.
    decodeHere(state, "mail picture", [] {
        return !decodePicture(mailPicture(), {.maxBytes = qint64(64) << 20,
                                              .fitWithin = QSize(760, 4096),
                                              .timeoutMs = 3000})
                    .image.isNull();
    });
}

void driveThumbnail(benchmark::State& state) {
    decodeHere(state, "drive thumbnail",
               [] { return !DriveThumbnails::decode(smallerPicture()).isNull(); });
}

void companyLogo(benchmark::State& state) {
    const QString reference = QStringLiteral("data:image/jpeg;base64,") +
                              QString::fromLatin1(smallerPicture().toBase64());
    for (auto _ : state) {
        LogoCache::instance().clear();
        kit::StallWatch::takeLongest();
        QElapsedTimer clock;
        clock.start();
        CompanyLogo logo(UserCompany{.slug = QStringLiteral("edil-ferri"),
                                     .name = QStringLiteral("Edil Ferri"),
                                     .logoUrl = reference},
                         72, true);
        while (logo.shown() == CompanyLogo::Shown::nothing && clock.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        const double wallMs = double(clock.nsecsElapsed()) / 1e6;
        const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
        state.SetIterationTime(wallMs / 1e3);
        state.counters["decode_ms"] = wallMs;
        state.counters["longest_ui_ms"] = longest ? longest->ms : 0.0;
        state.counters["shown"] = logo.shown() == CompanyLogo::Shown::image ? 1 : 0;
        std::printf("company logo: %s after %.0f ms, longest UI-thread task %s\n",
                    logo.shown() == CompanyLogo::Shown::image ? "shown" : "placeholder", wallMs,
                    longest ? qPrintable(longest->summary()) : "none");
    }
}

void zoomViewerClosed(benchmark::State& state) {
    for (auto _ : state) {
        auto cancel = std::make_shared<std::atomic_bool>(false);
        QFuture<bool> decode = QtConcurrent::run(&kit::backgroundPool(), [cancel] {
            return !decodePicture(mailPicture(), {.timeoutMs = 8000}, cancel.get()).image.isNull();
        });
        QThread::msleep(100);
        QElapsedTimer clock;
        clock.start();
        cancel->store(true);
        decode.waitForFinished();
        const double stopMs = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(stopMs / 1e3);
        state.counters["stop_ms"] = stopMs;
        std::printf("zoom viewer closed: decode ended %.0f ms after the cancel\n", stopMs);
    }
}

// Eight data: PNGs of 4 000 × 4 000 in one mail, shown in a column of 900 pixels, which is then
// narrowed to 600 and 420 and widened to 1 400: for each width, the longest UI-thread task until
// the pictures are fitted again and what they take of the mail's budget, and for the widening the
// time until the sharper copies are shown.
void mailColumnResized(benchmark::State& state) {
    QString html;
    for (int picture = 0; picture < 8; ++picture) {
        QImage image(4000, 4000, QImage::Format_RGB32);
        image.fill(QColor(20 * picture, 90, 160));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        html += QStringLiteral("<p>Foto %1</p><img src=\"data:image/png;base64,%2\">")
                    .arg(picture)
                    .arg(QString::fromLatin1(bytes.toBase64()));
    }
    const auto turn = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (auto _ : state) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* view = new SafeHtmlView;
        column->addWidget(view);
        window.resize(900, 700);
        window.show();
        view->setHtml(html);
        turn(60'000, [&] { return view->pictures()->settled(); });
        double total = 0;
        for (const int width : {600, 420, 1400}) {
            kit::StallWatch::takeLongest();
            QElapsedTimer clock;
            clock.start();
            window.resize(width, 700);
            // Past the column's rest before its pictures are fitted, then until they are.
            turn(1000, [] { return false; });
            turn(60'000, [&] { return view->pictures()->settled(); });
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            total += ms;
            const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
            const std::string at = std::to_string(width);
            state.counters["longest_ui_ms_" + at] = longest ? longest->ms : 0.0;
            state.counters["taken_mb_" + at] = double(view->pictures()->bytesTaken() >> 20);
            std::printf(
                "column at %d: fitted after %.0f ms, longest UI-thread task %s, "
                "pictures take %lld MB\n",
                width, ms, longest ? qPrintable(longest->summary()) : "none",
                static_cast<long long>(view->pictures()->bytesTaken() >> 20));
        }
        state.SetIterationTime(total / 1e3);
    }
}

}  // namespace

BENCHMARK(mailPictureDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(driveThumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(companyLogo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(zoomViewerClosed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(mailColumnResized)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return bench::runBenchmarks(
        argc, argv,
        {.application = bench::Application::Watched, .offscreen = true, .stallMs = 50.0});
}
