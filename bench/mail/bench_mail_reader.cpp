// One message of the reader with a 2 MB HTML body and ten inline pictures held from an earlier
// reading. "shown" is the time from making its card to the first painted frame with the body
// (cut, pictures resolved, sanitised, laid out and drawn; the goal is 200 ms); "complete" is
// when the last part of the body is on the sheet, or the last part shown before the body is cut
// with the line that offers the rest, and "longest_turn" the longest turn of the event loop
// meanwhile, which is how long the window may not answer. Then the steps of preparing
// the body apart, the whole body in one view for comparison, and a later repaint of the card.

#include "controls/safe_html_view.h"
#include "core/theme.h"
#include "screens/mail/message_card.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace vellutara;

namespace {

constexpr int kPictures = 10;
constexpr qsizetype kBodyBytes = 2 * 1024 * 1024;

QString pictureUrl(int n) {
    QImage image(480, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(n * 30 % 360, 90, 230));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkGray, 3));
    for (int x = 0; x < 480; x += 24) painter.drawLine(x, 0, 480 - x, 300);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// A newsletter-like body: paragraphs, tables and a picture every so often, then a quoted
// history the card cuts away.
QString body() {
    QString html;
    html.reserve(kBodyBytes + 4096);
    int paragraph = 0;
    while (html.size() < kBodyBytes * 9 / 10) {
        html += QStringLiteral(
                    "<p style=\"font-family:Arial;color:#333\">Paragrafo %1: avanzamento dei "
                    "lavori di rifacimento della copertura, con <b>lattonerie</b>, pluviali e "
                    "<a href=\"https://edilferri.it/cantieri/%1\">foto del cantiere</a>.</p>"
                    "<table width=\"100%\" border=\"1\"><tr><td>Voce %1</td><td>12 m²</td>"
                    "<td align=\"right\">1.240,00 €</td></tr></table>")
                    .arg(paragraph);
        if (paragraph % 400 == 0 && paragraph / 400 < kPictures)
            html += QStringLiteral("<p><img src=\"cid:foto%1\" width=\"480\" height=\"300\"></p>")
                        .arg(paragraph / 400);
        ++paragraph;
    }
    html += QStringLiteral("<div id=\"divRplyFwdMsg\"><b>Da:</b> Studio Tecnico Adda</div>");
    while (html.size() < kBodyBytes)
        html += QStringLiteral("<p>testo citato del messaggio precedente</p>");
    return html;
}

// The reader's conversation: a column in a scroll area, where a card is as tall as its body.
struct Window {
    VThemeScope scope{VTokens::light()};
    QVBoxLayout* column = nullptr;

    Window() {
        auto* page = new QWidget;
        column = new QVBoxLayout(page);
        column->setContentsMargins(16, 12, 16, 12);
        column->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        scope.setChild(scroll);
        scope.resize(1100, 800);
        scope.show();
        QCoreApplication::processEvents();
    }

    void add(QWidget* card) { column->insertWidget(column->count() - 1, card); }
};

// The sample at `fraction` of the sorted samples (0.5 the median, 1 the largest).
double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size() - 1)))];
}

struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

const QString kId = QStringLiteral("AAMkBench/Big+1=");

Rec message(const QString& html) {
    return Rec::of(Json{{"id", kId.toStdString()},
                        {"from", {{"emailAddress", {{"name", "Studio Tecnico Adda"}}}}},
                        {"hasAttachments", true},
                        {"isRead", false},
                        {"body", {{"contentType", "html"}, {"content", html.toStdString()}}}});
}

// The pictures as an earlier reading left them in the cache.
void holdPictures() {
    MailReadCache& cache = MailReadCache::instance();
    const QString key = MailReadCache::keyOf(3, kId);
    std::vector<Rec> records;
    for (int n = 0; n < kPictures; ++n) {
        records.push_back(Rec::of(Json{{"id", "att" + std::to_string(n)},
                                       {"name", "foto" + std::to_string(n) + ".png"},
                                       {"size", 40000},
                                       {"isInline", true},
                                       {"contentId", "foto" + std::to_string(n)}}));
    }
    cache.putAttachments(key, records);
    for (int n = 0; n < kPictures; ++n)
        cache.putPicture(key, QStringLiteral("foto%1").arg(n), pictureUrl(n));
}

void openCached(benchmark::State& state) {
    const QString html = body();
    const Rec mail = message(html);
    holdPictures();
    Window window;
    std::vector<double> shown;
    std::vector<double> complete;
    std::vector<double> turns;
    int painted = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* card = new MessageCard({.accountId = 3, .message = mail, .selected = true});
        PaintCounter paints;
        card->sheet()->viewport()->installEventFilter(&paints);
        window.add(card);
        // Until the body itself has been drawn once.
        while (paints.count == 0 && timer.elapsed() < 60'000) QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        shown.push_back(double(timer.nsecsElapsed()) / 1e6);
        painted += paints.count > 0 ? 1 : 0;
        double longest = 0;
        while (!card->bodyComplete() && !card->bodyCut() && timer.elapsed() < 60'000) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        }
        complete.push_back(double(timer.nsecsElapsed()) / 1e6);
        turns.push_back(longest);
        state.counters["pictures"] = card->pictures().size();
        state.counters["parts"] = double(card->sheetParts().size());
        delete card;
        QCoreApplication::processEvents();
    }
    state.counters["shown_ms"] = percentile(shown, 0.5);
    state.counters["shown_max_ms"] = percentile(shown, 1.0);
    state.counters["complete_ms"] = percentile(complete, 0.5);
    state.counters["longest_turn_ms"] = percentile(turns, 0.5);
    state.counters["painted"] = double(painted) / double(state.iterations());
}

// The steps of preparing the body apart, and the whole body in one view as it was shown before
// it came in parts.
void steps(benchmark::State& state) {
    const QString html = body();
    holdPictures();
    const QHash<QString, QString> pictures =
        MailReadCache::instance().pictures(MailReadCache::keyOf(3, kId));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QString cut = stripQuoted(html);
        state.counters["cut_ms"] = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const std::vector<QString> parts =
            htmlBodyParts(cut, MessageCard::kFirstPartChars, MessageCard::kPartChars);
        state.counters["parts_ms"] = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        SafeHtmlView first;
        first.resize(900, 600);
        first.setHtml(resolveCid(parts.front(), pictures));
        first.heightForWidth(900);
        state.counters["first_part_ms"] = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const QString shown = resolveCid(cut, pictures);
        state.counters["cid_ms"] = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        SafeHtmlView view;
        view.setHtml(shown);
        state.counters["whole_view_ms"] = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        view.resize(900, 600);
        view.heightForWidth(900);
        state.counters["whole_measure_ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
}

void repaint(benchmark::State& state) {
    const QString html = body();
    holdPictures();
    Window window;
    auto* card = new MessageCard({.accountId = 3, .message = message(html), .selected = true});
    window.add(card);
    while (!card->bodyComplete() && !card->bodyCut()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        card->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["p95_ms"] = percentile(frames, 0.95);
}

}  // namespace

BENCHMARK(openCached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(5));
BENCHMARK(steps)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(1));
BENCHMARK(repaint)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(100));

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.offscreen = true, .fonts = true});
}
