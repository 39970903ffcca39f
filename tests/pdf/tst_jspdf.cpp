// The drawing layer: what each operation records (placement of lines of text, alignment,
// pages revisited, styles, rectangles), line splitting, and the PDF file it writes read back
// with QtPdf: pages and their size, the text, the fonts embedded as subsets, and the pixels
// where measuring and drawing must agree.

#include "core/app_fonts.h"
#include "core/jspdf.h"
#include "models/app_error.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

using namespace vellutara;

namespace {

constexpr double k = kPdfPointsPerMm;

const PdfTextOp& textOpAt(const JsPdf& pdf, int page, int index) {
    return std::get<PdfTextOp>(pdf.operations(page).at(std::size_t(index)));
}

// The bytes read back by QtPdf; the buffer lives as long as the document reads it.
struct ReadBack {
    explicit ReadBack(const QByteArray& bytes) : buffer(new QBuffer) {
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        document.load(buffer.get());
    }
    QString text(int page) { return document.getAllText(page).text(); }
    // The page at `dpi`, white where nothing is drawn.
    QImage render(int page, int dpi) {
        const QSize size = (document.pagePointSize(page) * dpi / 72).toSize();
        QImage white(size, QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter painter(&white);
        painter.drawImage(0, 0, document.render(page, size));
        return white;
    }
    std::unique_ptr<QBuffer> buffer;
    QPdfDocument document;
};

// The leftmost and rightmost columns holding a dark pixel in rows [top, bottom).
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom) {
    int left = image.width();
    int right = -1;
    for (int y = qMax(0, top); y < qMin(image.height(), bottom); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(row[x]) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    return {left, right};
}

QByteArray png(const QColor& colour, QSize size = QSize(8, 4)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class TestJsPdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newDocument_data() {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("portrait") << false << 210.0 << 297.0;
        QTest::newRow("landscape") << true << 297.0 << 210.0;
    }
    void newDocument() {
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);
        auto pdf = test::runTask(JsPdf::create(landscape));
        QCOMPARE(pdf->getNumberOfPages(), 1);
        QCOMPARE(pdf->currentPage(), 0);
        QCOMPARE(pdf->pageWidth(), width);
        QCOMPARE(pdf->pageHeight(), height);
        QCOMPARE(pdf->fontSize(), 12.0);
        QCOMPARE(pdf->lineWidth(), 0.2);
        QCOMPARE(pdf->font(), QStringLiteral("normal"));

        pdf->addPage();
        ReadBack back(test::runTask(pdf->output()));
        QCOMPARE(back.document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(back.document.pageCount(), 2);
        for (int page = 0; page < 2; ++page) {
            // The writer keeps page boxes in whole points: 595 × 842 for 595.28 × 841.89.
            const QSizeF size = back.document.pagePointSize(page);
            QVERIFY2(qAbs(size.width() - width * k) < 1 && qAbs(size.height() - height * k) < 1,
                     qPrintable(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())));
        }
    }

    void linesOfText() {
        auto pdf = JsPdf::createNow();
        pdf->setFontSize(10);
        pdf->text(QStringList{QStringLiteral("uno"), QStringLiteral("due"), QStringLiteral("tre")},
                  20, 50);
        QCOMPARE(pdf->operations(0).size(), std::size_t(3));
        const double baselines[] = {50, 50 + 11.5 / k, 50 + 23 / k};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(textOpAt(*pdf, 0, i).y, baselines[i]);
            QCOMPARE(textOpAt(*pdf, 0, i).x, 20.0);
        }
        QVERIFY(qAbs(baselines[1] - 54.06) < 0.005 && qAbs(baselines[2] - 58.11) < 0.005);

        // A line break inside a line is no line of its own; an empty list draws nothing; a
        // number is its shortest text.
        pdf->text(QStringList(), 20, 80);
        pdf->text(QStringLiteral("a\nb"), 20, 90);
        pdf->text(30.0, 20, 100);
        pdf->text(27.5, 20, 110);
        QCOMPARE(pdf->operations(0).size(), std::size_t(6));
        QCOMPARE(textOpAt(*pdf, 0, 3).text, QStringLiteral("a\nb"));
        QCOMPARE(textOpAt(*pdf, 0, 4).text, QStringLiteral("30"));
        QCOMPARE(textOpAt(*pdf, 0, 5).text, QStringLiteral("27.5"));
    }

    void alignment_data() {
        QTest::addColumn<TextAlign>("align");
        QTest::addColumn<double>("anchor");  // where on the line x falls: 0 left, 1 right
        QTest::newRow("left") << TextAlign::left << 0.0;
        QTest::newRow("center") << TextAlign::center << 0.5;
        QTest::newRow("right") << TextAlign::right << 1.0;
    }
    void alignment() {
        QFETCH(TextAlign, align);
        QFETCH(double, anchor);
        auto pdf = JsPdf::createNow();
        const QStringList lines{QStringLiteral("Totale"), QStringLiteral("1.234,50 €"),
                                QStringLiteral("i")};
        pdf->text(lines, 100, 40, align);
        for (int i = 0; i < lines.size(); ++i) {
            const PdfTextOp& op = textOpAt(*pdf, 0, i);
            QCOMPARE(op.width, pdf->getTextWidth(lines[i]));
            QVERIFY(op.width > 0);
            QCOMPARE(op.x + op.width * anchor, 100.0);
        }
    }

    void stylesAndState() {
        auto pdf = JsPdf::createNow();
        const QString sample = QStringLiteral("Lavori di ristrutturazione");
        QHash<QString, double> widths;
        for (const QString& style : JsPdf::kStyles) {
            pdf->setFont(style);
            QCOMPARE(pdf->font(), style);
            widths.insert(style, pdf->getTextWidth(sample));
        }
        // Each style measures with its own face.
        QVERIFY(widths[QStringLiteral("bold")] > widths[QStringLiteral("normal")]);
        QVERIFY(widths[QStringLiteral("bolditalic")] != widths[QStringLiteral("italic")]);

        pdf->setFont(QStringLiteral("Bold"));
        QCOMPARE(pdf->font(), QStringLiteral("normal"));
        pdf->setFont(QStringLiteral("bold"));
        pdf->setFont(QStringLiteral("helvetica"));
        QCOMPARE(pdf->getTextWidth(sample), widths[QStringLiteral("normal")]);

        // Widths scale with the size, from the design advances.
        pdf->setFontSize(24);
        QCOMPARE(pdf->getTextWidth(sample), widths[QStringLiteral("normal")] * 2);
        QCOMPARE(pdf->getTextWidth(QString()), 0.0);

        // The state belongs to the document, not to a page.
        pdf->setFont(QStringLiteral("italic"));
        pdf->setTextColor(200, 10, 20);
        pdf->setLineWidth(0.7);
        pdf->addPage();
        pdf->text(sample, 10, 10);
        const PdfTextOp& op = textOpAt(*pdf, 1, 0);
        QCOMPARE(op.style, QStringLiteral("italic"));
        QCOMPARE(op.fontSize, 24.0);
        QCOMPARE(op.color, QColor(200, 10, 20));
        QCOMPARE(pdf->lineWidth(), 0.7);
    }

    void pagesRevisited() {
        auto pdf = JsPdf::createNow();
        pdf->addPage();
        pdf->addPage();
        QCOMPARE(pdf->getNumberOfPages(), 3);
        QCOMPARE(pdf->currentPage(), 2);
        const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {99, 2}, {-5, 0}};
        for (const auto& [asked, current] : cases) {
            pdf->setPage(asked);
            QCOMPARE(pdf->currentPage(), current);
        }
        // Page numbers written at the end, on every page, as a quote does.
        for (int page = 1; page <= 3; ++page) {
            pdf->setPage(page);
            pdf->text(QStringLiteral("Pagina %1 di 3").arg(page), 105, 290, TextAlign::center);
        }
        for (int page = 0; page < 3; ++page) {
            QCOMPARE(pdf->operations(page).size(), std::size_t(1));
            QCOMPARE(textOpAt(*pdf, page, 0).text, QStringLiteral("Pagina %1 di 3").arg(page + 1));
        }
        ReadBack back(pdf->outputNow());
        QCOMPARE(back.document.pageCount(), 3);
        for (int page = 0; page < 3; ++page)
            QVERIFY2(back.text(page).contains(QStringLiteral("Pagina %1 di 3").arg(page + 1)),
                     qPrintable(back.text(page)));
    }

    void rectStyles_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<bool>("stroke");
        QTest::addColumn<QColor>("strokeColour");
        const QColor drawn(0, 0, 255);
        const QColor lastStroked(255, 0, 0);
        QTest::newRow("S") << "S" << false << true << drawn;
        QTest::newRow("D") << "D" << false << true << drawn;
        QTest::newRow("F") << "F" << true << false << QColor();
        QTest::newRow("FD") << "FD" << true << true << drawn;
        QTest::newRow("DF") << "DF" << true << true << drawn;
        QTest::newRow("other, no F: the page's last stroke") << "X" << false << true << lastStroked;
        QTest::newRow("empty: the page's last stroke") << "" << false << true << lastStroked;
    }
    void rectStyles() {
        QFETCH(QString, style);
        QFETCH(bool, fill);
        QFETCH(bool, stroke);
        QFETCH(QColor, strokeColour);
        auto pdf = JsPdf::createNow();
        pdf->setDrawColor(255, 0, 0);
        pdf->line(0, 0, 1, 1);
        pdf->setDrawColor(0, 0, 255);
        pdf->setFillColor(10, 20, 30);
        pdf->setLineWidth(0.3);
        pdf->rect(10, 20, 30, 40, style);
        const auto& op = std::get<PdfRectOp>(pdf->operations(0).back());
        QCOMPARE(op.box, QRectF(10, 20, 30, 40));
        QCOMPARE(op.fill, fill);
        QCOMPARE(op.stroke, stroke);
        if (fill)
            QCOMPARE(op.fillColor, QColor(10, 20, 30));
        if (stroke)
            QCOMPARE(op.strokeColor, strokeColour);
        QCOMPARE(op.lineWidth, 0.3);
    }

    void splitTextToSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxWidth");  // mm; negative: the width of that many "alfa beta"
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << 50.0 << QStringList{""};
        QTest::newRow("empty paragraph between two")
            << "alfa\n\nbeta" << 50.0 << QStringList{"alfa", "", "beta"};
        QTest::newRow("word wider than the maximum stays whole")
            << "precipitevolissimevolmente" << 5.0 << QStringList{"precipitevolissimevolmente"};
        QTest::newRow("long word between short ones")
            << "a precipitevolissimevolmente b" << 5.0
            << QStringList{"a", "precipitevolissimevolmente", "b"};
        QTest::newRow("candidate exactly as wide fits")
            << "alfa beta" << -1.0 << QStringList{"alfa beta"};
        QTest::newRow("greedy fill") << "uno due tre quattro cinque" << 20.0
                                     << QStringList{"uno due tre", "quattro", "cinque"};
        QTest::newRow("two spaces keep a space")
            << "alfa  beta" << 50.0 << QStringList{"alfa  beta"};
        QTest::newRow("spaces at a line start vanish") << "  alfa" << 50.0 << QStringList{"alfa"};
        QTest::newRow("trailing line break gives an empty line") << "alfa\n"
                                                                 << 50.0 << QStringList{"alfa", ""};
    }
    void splitTextToSize() {
        QFETCH(QString, text);
        QFETCH(double, maxWidth);
        QFETCH(QStringList, lines);
        auto pdf = JsPdf::createNow();
        pdf->setFontSize(10);
        if (maxWidth < 0)
            maxWidth = pdf->getTextWidth(QStringLiteral("alfa beta"));
        QCOMPARE(pdf->splitTextToSize(text, maxWidth), lines);
        if (text == QStringLiteral("alfa beta"))
            QCOMPARE(pdf->splitTextToSize(text, std::nextafter(maxWidth, 0.0)),
                     (QStringList{"alfa", "beta"}));
    }

    void splitMatchesMeasuring() {
        // Lines built by adding widths must be the lines a re-measuring split would give.
        auto pdf = JsPdf::createNow();
        pdf->setFontSize(8.5);
        QString text;
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("Città%1 €,perché— ").arg(i * 37 % 1000);
        const double maxWidth = 47.3;
        const QStringList lines = pdf->splitTextToSize(text, maxWidth);
        QVERIFY(lines.size() > 10);
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY(pdf->getTextWidth(lines[i]) <= maxWidth || !lines[i].contains(' '));
            const QString nextWord = lines[i + 1].section(QLatin1Char(' '), 0, 0);
            QVERIFY2(pdf->getTextWidth(lines[i] + QLatin1Char(' ') + nextWord) > maxWidth,
                     qPrintable(lines[i]));
        }
        QCOMPARE(lines.join(QLatin1Char(' ')), text);
    }

    void images() {
        auto pdf = JsPdf::createNow();
        QVERIFY_THROWS_EXCEPTION(AppError, pdf->addImage(QImage(), 0, 0, 10, 10));
        QVERIFY(pdf->operations(0).empty());
        // Stretched to the box, whatever its own proportions (8 × 4 pixels into a square).
        pdf->addImage(decodeOutsideImage(png(QColor(220, 0, 0))), 50, 100, 40, 40);
        const auto& op = std::get<PdfImageOp>(pdf->operations(0).back());
        QCOMPARE(op.box, QRectF(50, 100, 40, 40));

        ReadBack back(pdf->outputNow());
        const QImage page = back.render(0, 72);
        const double px = 72 / 25.4;
        const QRgb inside = page.pixel(int(70 * px), int(120 * px));
        QVERIFY2(qRed(inside) > 180 && qGreen(inside) < 60,
                 qPrintable(QString::number(inside, 16)));
        QCOMPARE(page.pixel(int(70 * px), int(145 * px)), qRgb(255, 255, 255));
    }

    // A logo on every page is one picture, embedded once; another picture is embedded apart.
    void repeatedImagesAreOnePicture() {
        const auto embedded = [](const QByteArray& bytes) {
            return int(bytes.count("/Subtype /Image") + bytes.count("/Subtype/Image"));
        };
        const QImage logo = decodeOutsideImage(png(QColor(20, 90, 160)));
        auto pdf = JsPdf::createNow();
        for (int page = 0; page < 3; ++page) {
            if (page > 0)
                pdf->addPage();
            pdf->addImage(logo, 10, 10, 30, 15);
        }
        const auto key = [&](int page) {
            return std::get<PdfImageOp>(pdf->operations(page).back()).image.cacheKey();
        };
        QCOMPARE(key(1), key(0));
        QCOMPARE(key(2), key(0));
        QCOMPARE(embedded(pdf->outputNow()), 1);

        auto mixed = JsPdf::createNow();
        mixed->addImage(logo, 10, 10, 30, 15);
        mixed->addImage(decodeOutsideImage(png(QColor(220, 0, 0))), 50, 10, 30, 15);
        QCOMPARE(embedded(mixed->outputNow()), 2);
    }

    void pdfTextAndFonts() {
        auto pdf = JsPdf::createNow();
        const QString sample = QStringLiteral("Città €1.234,50 — perché… Łódź");
        double y = 30;
        for (const QString& style : JsPdf::kStyles) {
            pdf->setFont(style);
            pdf->text(style + QLatin1Char(' ') + sample, 20, y);
            y += 10;
        }
        const QByteArray bytes = test::runTask(pdf->output());
        ReadBack back(bytes);
        const QString text = back.text(0);
        for (const QString& style : JsPdf::kStyles)
            QVERIFY2(text.contains(style + QLatin1Char(' ') + sample), qPrintable(text));

        // Four embedded TrueType faces, each cut to the glyphs used: a face's file is some
        // 480 KB, its embedded program (its /Length1, before compression) a few.
        QCOMPARE(bytes.count("/FontFile2"), 4);
        const QRegularExpression programLength(QStringLiteral("/Length1 (\\d+)"));
        int programs = 0;
        for (const auto& match : programLength.globalMatch(QString::fromLatin1(bytes))) {
            ++programs;
            QVERIFY2(match.captured(1).toInt() < 20'000, qPrintable(match.captured(1)));
        }
        QCOMPARE(programs, 4);
        for (const char* name :
             {"/Arimo\n", "/Arimo-Bold\n", "/Arimo-Italic\n", "/Arimo-BoldItalic\n"})
            QVERIFY2(bytes.contains(QByteArray("/BaseFont ") + name), name);
        QVERIFY2(bytes.size() < 60'000, qPrintable(QString::number(bytes.size())));
    }

    void measuredIsDrawn() {
        // A long run of one glyph ends, ink included, where the measurement says: the drawing
        // does not drift from the advances it was measured with.
        auto pdf = JsPdf::createNow();
        pdf->setFontSize(12);
        const QString run = QString(40, QLatin1Char('M'));
        const double left = 10;
        pdf->text(run, left, 60);
        const double width = pdf->getTextWidth(run);
        QVERIFY(width > 130);

        QFont font(QStringLiteral("Arimo"));
        font.setKerning(false);
        QRawFont raw = QRawFont::fromFont(font);
        raw.setPixelSize(raw.unitsPerEm());
        const quint32 glyph = raw.glyphIndexesForString(QStringLiteral("M")).first();
        const double advance =
            raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics)
                .first()
                .x();
        const double bearingMm =
            (advance - raw.boundingRect(glyph).right()) / raw.unitsPerEm() * 12 / k;
        const QRectF firstInk = raw.boundingRect(glyph);
        const double leftBearingMm = firstInk.left() / raw.unitsPerEm() * 12 / k;

        // A thick rule with flat caps covers exactly its length.
        pdf->setLineWidth(4);
        pdf->line(50, 150, 100, 150);

        ReadBack back(pdf->outputNow());
        const int dpi = 300;
        const double px = dpi / 25.4;
        const QImage page = back.render(0, dpi);
        const auto [inkLeft, inkRight] = inkColumns(page, int(50 * px), int(61 * px));
        const double tolerance = 0.12;  // mm, about a pixel and a half
        QVERIFY2(qAbs((inkRight + 1) / px - (left + width - bearingMm)) < tolerance,
                 qPrintable(QStringLiteral("ink ends at %1 mm, expected %2 mm")
                                .arg((inkRight + 1) / px)
                                .arg(left + width - bearingMm)));
        QVERIFY2(qAbs(inkLeft / px - (left + leftBearingMm)) < tolerance,
                 qPrintable(QString::number(inkLeft / px)));

        const auto [ruleLeft, ruleRight] = inkColumns(page, int(149 * px), int(151 * px));
        QVERIFY2(
            qAbs(ruleLeft / px - 50) < tolerance && qAbs((ruleRight + 1) / px - 100) < tolerance,
            qPrintable(QStringLiteral("%1 .. %2").arg(ruleLeft / px).arg((ruleRight + 1) / px)));
    }

    void runsOfText() {
        // Lines next to each other are drawn as they were recorded: each in its own colour,
        // each on its own baseline, and never moved across a shape drawn between them.
        auto pdf = JsPdf::createNow();
        pdf->setFontSize(24);
        pdf->text(QStringLiteral("Uno"), 20, 40);
        pdf->setTextColor(220, 0, 0);
        pdf->text(QStringLiteral("Due"), 100, 40);
        pdf->setTextColor(0, 0, 0);
        const double step = 24 * 1.15 / k;
        pdf->text(QStringList{QStringLiteral("Tre"), QStringLiteral("Quattro")}, 20, 70);
        const double quattro = pdf->getTextWidth(QStringLiteral("Quattro"));
        pdf->setTextColor(255, 255, 255);
        pdf->text(QStringLiteral("HHHH"), 25, 130);  // under the box drawn next
        pdf->setFillColor(0, 0, 0);
        pdf->rect(20, 115, 150, 20, QStringLiteral("F"));
        pdf->text(QStringLiteral("HHHH"), 110, 130);  // on the box

        ReadBack back(pdf->outputNow());
        const int dpi = 150;
        const double px = dpi / 25.4;
        const QImage page = back.render(0, dpi);
        const auto pixelsIn = [&](QRectF mm, auto&& counted) {
            int count = 0;
            for (int y = int(mm.top() * px); y < int(mm.bottom() * px); ++y)
                for (int x = int(mm.left() * px); x < int(mm.right() * px); ++x)
                    count += counted(page.pixel(x, y)) ? 1 : 0;
            return count;
        };
        const auto black = [](QRgb c) {
            return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
        };
        const auto red = [](QRgb c) {
            return qRed(c) > 150 && qGreen(c) < 100;
        };
        const auto light = [](QRgb c) {
            return qGray(c) > 200;
        };

        QVERIFY(pixelsIn(QRectF(18, 32, 40, 9), black) > 50);
        QCOMPARE(pixelsIn(QRectF(18, 32, 40, 9), red), 0);
        QVERIFY(pixelsIn(QRectF(98, 32, 40, 9), red) > 50);
        QCOMPARE(pixelsIn(QRectF(98, 32, 40, 9), black), 0);

        // The second line's ink lies above its own baseline, below the first line's, and is
        // as wide as the second line ("Tre" is some 15 mm narrower).
        const auto [left, right] =
            inkColumns(page, int((70 + step - 7) * px), int((70 + step + 0.5) * px));
        const double inkWidth = (right + 1 - left) / px;
        QVERIFY2(qAbs(inkWidth - quattro) < 2,
                 qPrintable(QStringLiteral("%1 mm, expected %2").arg(inkWidth).arg(quattro)));
        const QString text = back.text(0);
        QVERIFY2(text.contains(QStringLiteral("Tre")) && text.contains(QStringLiteral("Quattro")),
                 qPrintable(text));

        QCOMPARE(pixelsIn(QRectF(22, 117, 80, 16), light), 0);
        QVERIFY(pixelsIn(QRectF(108, 117, 60, 16), light) > 50);
    }

    void documentFacesMatchTheBundledOnes() {
        // The faces are registered for documents rewritten (their hinting taken out, a lookup
        // table added to their character map): every character must still find the glyph it
        // finds in the bundled file, and every glyph keep its outline and advance.
        const QString family = JsPdf::fontFamily();
        QVERIFY(!family.isEmpty());
        QVERIFY2(family != QStringLiteral("Arimo"), "the faces were not rewritten");
        QString everyCharacter;
        for (char16_t c = 1; c < 0xFFFF; ++c) {
            if (!QChar::isSurrogate(c))
                everyCharacter.append(QChar(c));
        }
        const QString sample = QStringLiteral("AgÀé€Łńż…—ﬁ%&@Ω");
        const struct {
            const char* file;
            QFont::Weight weight;
            bool italic;
        } faces[] = {{"Arimo-400-normal.ttf", QFont::Normal, false},
                     {"Arimo-700-normal.ttf", QFont::Bold, false},
                     {"Arimo-400-italic.ttf", QFont::Normal, true},
                     {"Arimo-700-italic.ttf", QFont::Bold, true}};
        for (const auto& face : faces) {
            QFile file(QStringLiteral(":/assets/fonts/") + QLatin1String(face.file));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QRawFont bundled(file.readAll(), 2048, QFont::PreferNoHinting);
            QFont font(family);
            font.setWeight(face.weight);
            font.setItalic(face.italic);
            font.setHintingPreference(QFont::PreferNoHinting);
            QRawFont drawn = QRawFont::fromFont(font);
            QVERIFY(bundled.isValid() && drawn.isValid());
            drawn.setPixelSize(2048);
            QCOMPARE(drawn.styleName(), bundled.styleName());

            QCOMPARE(drawn.glyphIndexesForString(everyCharacter),
                     bundled.glyphIndexesForString(everyCharacter));
            const QList<quint32> glyphs = bundled.glyphIndexesForString(sample);
            QCOMPARE(drawn.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics),
                     bundled.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics));
            for (const quint32 glyph : glyphs) {
                const QPainterPath want = bundled.pathForGlyph(glyph);
                const QPainterPath got = drawn.pathForGlyph(glyph);
                QVERIFY(!want.isEmpty());
                QCOMPARE(got.elementCount(), want.elementCount());
                for (int i = 0; i < want.elementCount(); ++i) {
                    const QPointF a = want.elementAt(i);
                    const QPointF b = got.elementAt(i);
                    QVERIFY2(qAbs(a.x() - b.x()) < 0.01 && qAbs(a.y() - b.y()) < 0.01,
                             qPrintable(QStringLiteral("%1, glyph %2").arg(face.file).arg(glyph)));
                }
            }
        }
    }

    void overlapsKeepTheirOrder() {
        // Lines may be drawn later than recorded, gathered with others of their kind, but never
        // past anything that lands on them: a line over another of another colour, a line over a
        // shape, a shape over a line, and a thin rule through a line all keep their order.
        auto pdf = JsPdf::createNow();
        pdf->setFontSize(24);
        pdf->text(QStringLiteral("HHHH"), 20, 160);  // the black kind comes first
        pdf->setTextColor(220, 0, 0);
        pdf->text(QStringLiteral("HHHH"), 20, 40);
        pdf->setFillColor(0, 0, 220);
        pdf->rect(150, 200, 10, 10, QStringLiteral("F"));  // lands on nothing
        pdf->setTextColor(0, 0, 0);
        pdf->text(QStringLiteral("HHHH"), 20, 40);  // covers the red one exactly
        pdf->setTextColor(220, 0, 0);
        pdf->text(QStringLiteral("HHHH"), 20, 80);  // the red kind again, over a box drawn next
        pdf->setFillColor(0, 0, 0);
        pdf->rect(18, 70, 60, 12, QStringLiteral("F"));
        pdf->setTextColor(255, 255, 255);
        pdf->text(QStringLiteral("HHHH"), 20, 120);  // white on nothing, then a black rule on it
        pdf->setDrawColor(0, 0, 0);
        pdf->setLineWidth(0);
        pdf->line(10, 115, 90, 115);

        ReadBack back(pdf->outputNow());
        const int dpi = 150;
        const double px = dpi / 25.4;
        const QImage page = back.render(0, dpi);
        const auto count = [&](QRectF mm, auto&& counted) {
            int n = 0;
            for (int y = int(mm.top() * px); y < int(mm.bottom() * px); ++y)
                for (int x = int(mm.left() * px); x < int(mm.right() * px); ++x)
                    n += counted(page.pixel(x, y)) ? 1 : 0;
            return n;
        };
        const auto red = [](QRgb c) {
            return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
        };
        const auto black = [](QRgb c) {
            return qGray(c) < 60;
        };
        const auto blue = [](QRgb c) {
            return qBlue(c) > 150 && qRed(c) < 100;
        };
        QVERIFY(count(QRectF(18, 30, 60, 11), black) > 50);
        QCOMPARE(count(QRectF(18, 30, 60, 11), red), 0);
        QCOMPARE(count(QRectF(18, 70, 60, 12), red), 0);
        QVERIFY(count(QRectF(150, 200, 10, 10), blue) > 50);
        // The hairline crosses the white letters, which only show on the white page as gaps
        // in nothing: the rule is whole.
        const int ruleRow = int(115 * px);
        int ruleInk = 0;
        for (int x = int(12 * px); x < int(88 * px); ++x)
            ruleInk +=
                qGray(page.pixel(x, ruleRow)) < 160 || qGray(page.pixel(x, ruleRow + 1)) < 160;
        QCOMPARE(ruleInk, int(88 * px) - int(12 * px));
    }

    void coordinates() {
        // y = 0 is the top edge, a box at pageHeight − h touches the bottom edge.
        auto pdf = JsPdf::createNow(true);
        pdf->setFillColor(0, 0, 0);
        pdf->rect(0, 0, 20, 10, QStringLiteral("F"));
        pdf->rect(pdf->pageWidth() - 20, pdf->pageHeight() - 10, 20, 10, QStringLiteral("F"));
        ReadBack back(pdf->outputNow());
        const QImage page = back.render(0, 72);
        QCOMPARE(qGray(page.pixel(2, 2)), 0);
        QCOMPARE(qGray(page.pixel(page.width() - 3, page.height() - 3)), 0);
        QCOMPARE(qGray(page.pixel(2, page.height() - 3)), 255);
        QCOMPARE(qGray(page.pixel(page.width() - 3, 2)), 255);
    }
};

VELLUTARA_TEST_MAIN(TestJsPdf)
#include "tst_jspdf.moc"
