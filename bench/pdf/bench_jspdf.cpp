// The documents' drawing layer:
// - the first document of the process (the faces registered and measured) and later ones;
// - getTextWidth of a table cell, splitTextToSize of 5 000 characters at 8.5 pt;
// - a 24-page table document (45 rows a page, zebra fills, rules, right-aligned amounts,
//   page numbers written at the end by going back to each page) from the first call to its
//   bytes, the same content that compare-jspdf.mjs draws with jsPDF.
// With --table-pdf=<file> it writes that document and prints nothing else; with
// --table-times=<runs>[,<warm-ups>] it draws the document <warm-ups> times untimed, then
// <runs> times, and prints each time in ms as JSON, as compare-jspdf.mjs does for jsPDF.

#include "core/jspdf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--table-pdf=", 12) == 0) {
            QFile file(QString::fromLocal8Bit(argv[i] + 12));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(tableDocument());
            return 0;
        }
        if (std::strncmp(argv[i], "--table-times=", 14) == 0) {
            const QStringList counts = QString::fromLocal8Bit(argv[i] + 14).split(QLatin1Char(','));
            const int runs = counts.value(0).toInt();
            const int warmUps = counts.size() > 1 ? counts[1].toInt() : 3;
            if (runs < 1 || warmUps < 0)
                return 1;
            for (int n = 0; n < warmUps; ++n) benchmark::DoNotOptimize(tableDocument());
            QStringList times;
            for (int n = 0; n < runs; ++n) {
                QElapsedTimer timer;
                timer.start();
                benchmark::DoNotOptimize(tableDocument());
                times.append(QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3));
            }
            std::printf("{\"times\": [%s]}\n", qPrintable(times.join(QStringLiteral(", "))));
            return 0;
        }
    }

    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(JsPdf::createNow());
    std::fprintf(stderr, "first document of the process: %.2f ms\n",
                 double(first.nsecsElapsed()) / 1e6);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
