// The documents' drawing layer:
// - the first document of the process (the faces registered and measured) and later ones;
// - getTextWidth of a table cell, splitTextToSize of 5 000 characters at 8.5 pt;
// - a 24-page table document (45 rows a page, zebra fills, rules, right-aligned amounts,
//   page numbers written at the end by going back to each page) from the first call to its
//   bytes, the same content that compare-jspdf.mjs draws with jsPDF.
// - a 20-page quote (355 lines of two-line descriptions, a discount folded into the prices,
//   three instalments, the logo on every page) drawn by the quote's own generator, the same
//   content that compare-jspdf.mjs draws with jsPDF when given "quote".
// With --table-pdf=<file> or --quote-pdf=<file> it writes that document, with
// --quote-logo=<file> the quote's logo, and prints nothing else; with
// --table-times=<runs>[,<warm-ups>] or --quote-times=... it draws that document <warm-ups> times
// untimed, then <runs> times, and prints each time in ms as JSON, as compare-jspdf.mjs does for
// jsPDF.

#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "core/preventivo_pdf.h"
#include "support/bench_main.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace vellutara;

namespace {

constexpr int kTablePages = 24;
constexpr int kRowsPerPage = 45;

QString description(int n) {
    return QStringLiteral(
               "Fornitura e posa in opera di materiale edile, lotto %1, "
               "compresi trasporto e smaltimento — voce %2")
        .arg(n % 17 + 1)
        .arg(n);
}

QByteArray tableDocument() {
    auto pdf = JsPdf::createNow();
    int n = 0;
    for (int page = 1; page <= kTablePages; ++page) {
        if (page > 1)
            pdf->addPage();
        pdf->setFont(QStringLiteral("bold"));
        pdf->setFontSize(14);
        pdf->text(QStringLiteral("Computo metrico — Cantiere Via Roma 12"), 14, 20);
        pdf->setFontSize(9);
        pdf->setFillColor(230, 230, 230);
        pdf->rect(14, 26, 182, 6, QStringLiteral("F"));
        pdf->text(QStringLiteral("N."), 16, 30);
        pdf->text(QStringLiteral("Descrizione"), 30, 30);
        pdf->text(QStringLiteral("Q.tà"), 130, 30, TextAlign::right);
        pdf->text(QStringLiteral("Prezzo"), 160, 30, TextAlign::right);
        pdf->text(QStringLiteral("Importo"), 194, 30, TextAlign::right);
        pdf->setFont(QStringLiteral("normal"));
        pdf->setFontSize(8.5);
        pdf->setFillColor(245, 245, 245);
        pdf->setDrawColor(200, 200, 200);
        pdf->setLineWidth(0.1);
        for (int row = 0; row < kRowsPerPage; ++row, ++n) {
            const double y = 37 + row * 5.6;
            if (row % 2 == 1)
                pdf->rect(14, y - 4, 182, 5.6, QStringLiteral("F"));
            const double quantity = (n % 23) + 0.5;
            const double price = 12.75 + (n % 41) * 3.1;
            pdf->text(QString::number(n + 1), 16, y);
            pdf->text(pdf->splitTextToSize(description(n), 80).first(), 30, y);
            pdf->text(QString::number(quantity, 'f', 2), 130, y, TextAlign::right);
            pdf->text(QString::number(price, 'f', 2), 160, y, TextAlign::right);
            pdf->text(QString::number(quantity * price, 'f', 2), 194, y, TextAlign::right);
            pdf->line(14, y + 1.6, 196, y + 1.6);
        }
    }
    pdf->setFontSize(8);
    pdf->setTextColor(100, 100, 100);
    for (int page = 1; page <= kTablePages; ++page) {
        pdf->setPage(page);
        pdf->text(QStringLiteral("Pagina %1 di %2").arg(page).arg(kTablePages), 105, 290,
                  TextAlign::center);
    }
    return pdf->outputNow();
}

constexpr int kQuoteLines = 355;

Preventivo quoteRecord() {
    Json lines = Json::array();
    for (int i = 1; i <= kQuoteLines; ++i)
        lines.push_back(
            Json{{"descrizione",
                  QStringLiteral("Fornitura e posa in opera di materiale edile, lotto %1, "
                                 "compresi trasporto e smaltimento — voce %2")
                      .arg(i % 17 + 1)
                      .arg(i)
                      .toStdString()},
                 {"unita", "m²"},
                 {"quantita", (i % 7) + 0.5},
                 {"prezzoUnitario", 12.75 + (i % 41) * 3.1}});
    const Json plan = Json::array(
        {Json{{"tipo", "Acconto"},
              {"percentuale", 30},
              {"importo", 300},
              {"scadenza", "2026-03-01"}},
         Json{{"tipo", "SAL"}, {"percentuale", 40}, {"importo", 400}, {"scadenza", "2026-05-01"}},
         Json{{"tipo", "Saldo"}, {"percentuale", 30}, {"importo", 300}}});
    return Preventivo::of(Json{{"numero", "12/2024"},
                               {"titolo", "Bagno"},
                               {"cliente_nome", "Alfa Costruzioni"},
                               {"righe_json", lines.dump()},
                               {"sconto_percentuale", 5},
                               {"mostra_sconto", false},
                               {"piano_pagamenti_json", plan.dump()}});
}

UserCompany quoteCompany() {
    return UserCompany{.slug = QStringLiteral("edil"),
                       .name = QStringLiteral("Edil Ferri S.r.l."),
                       .piva = QStringLiteral("01234567890"),
                       .sedeLegale = QStringLiteral("Via Roma 1, Bergamo"),
                       .telefono = QStringLiteral("035 123456"),
                       .email = QStringLiteral("info@edilferri.it")};
}

QByteArray quoteLogo() {
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The record as the editor holds it; the logo's bytes as the company gives them (decoded, as
// imageAssetFromDataUrl does on the pool, for every document).
QByteArray quoteDocument(const Preventivo& record, const UserCompany& company,
                         const QByteArray& logo) {
    const QImage decoded = decodeOutsideImage(logo);
    const ImageAsset asset{logo, decoded.width(), decoded.height(), 1, 0, decoded};
    auto pdf = JsPdf::createNow();
    disegnaPreventivo(*pdf, record, company, std::nullopt, asset);
    return pdf->outputNow();
}

void createDocument(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(JsPdf::createNow());
}
BENCHMARK(createDocument)->Unit(benchmark::kMicrosecond);

void getTextWidth(benchmark::State& state) {
    auto pdf = JsPdf::createNow();
    pdf->setFontSize(8.5);
    const QString cell = QStringLiteral("Impresa Edile Fratelli Bianchi & Figli S.n.c.");
    for (auto _ : state) benchmark::DoNotOptimize(pdf->getTextWidth(cell));
}
BENCHMARK(getTextWidth)->Unit(benchmark::kNanosecond);

void splitTextToSize5000(benchmark::State& state) {
    auto pdf = JsPdf::createNow();
    pdf->setFontSize(8.5);
    QString text;
    for (int n = 0; text.size() < 5000; ++n) text += description(n) + QLatin1Char(' ');
    text.truncate(5000);
    for (auto _ : state) benchmark::DoNotOptimize(pdf->splitTextToSize(text, 80));
}
BENCHMARK(splitTextToSize5000)->Unit(benchmark::kMicrosecond);

void tableDocument24Pages(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) size = tableDocument().size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(tableDocument24Pages)->Unit(benchmark::kMillisecond);

void quoteDocument20Pages(benchmark::State& state) {
    const Preventivo record = quoteRecord();
    const UserCompany company = quoteCompany();
    const QByteArray logo = quoteLogo();
    qint64 size = 0;
    for (auto _ : state) size = quoteDocument(record, company, logo).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(quoteDocument20Pages)->Unit(benchmark::kMillisecond);

// The comparison script's own runs, which end the program with their outcome, or else the
// first document of the process, timed apart from the benchmarks.
std::optional<int> runOwnOrWarmUp() {
    const auto write = [](const char* path, const QByteArray& bytes) {
        QFile file(QString::fromLocal8Bit(path));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
    };
    // Each document timed on its own, after untimed warm-ups, for the comparison script.
    const auto times = [](const char* counts, const std::function<QByteArray()>& draw) {
        const QStringList parts = QString::fromLocal8Bit(counts).split(QLatin1Char(','));
        const int runs = parts.value(0).toInt();
        const int warmUps = parts.size() > 1 ? parts[1].toInt() : 3;
        if (runs < 1 || warmUps < 0)
            return 1;
        for (int n = 0; n < warmUps; ++n) benchmark::DoNotOptimize(draw());
        QStringList taken;
        for (int n = 0; n < runs; ++n) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(draw());
            taken.append(QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3));
        }
        std::printf("{\"times\": [%s]}\n", qPrintable(taken.join(QStringLiteral(", "))));
        return 0;
    };
    const Preventivo record = quoteRecord();
    const UserCompany company = quoteCompany();
    const QByteArray logo = quoteLogo();
    const auto quote = [&] {
        return quoteDocument(record, company, logo);
    };
    // As Qt leaves them: the benchmark library, which reads them next, never sees these runs.
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& argument : arguments.sliced(1)) {
        const QByteArray given = argument.toLocal8Bit();
        const char* value = given.constData() + given.indexOf('=') + 1;
        if (given.startsWith("--table-times="))
            return times(value, tableDocument);
        if (given.startsWith("--quote-times="))
            return times(value, quote);
        if (given.startsWith("--table-pdf="))
            return write(value, tableDocument());
        if (given.startsWith("--quote-pdf="))
            return write(value, quote());
        if (given.startsWith("--quote-logo="))
            return write(value, quoteLogo());
    }

    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(JsPdf::createNow());
    std::fprintf(stderr, "first document of the process: %.2f ms\n",
                 double(first.nsecsElapsed()) / 1e6);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.offscreen = true, .before = runOwnOrWarmUp});
}
