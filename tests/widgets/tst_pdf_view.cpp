/*
 * Builds PDF documents in memory, opens each in a PDF view inside a themed window, and checks what
 * the view then shows: page geometry, failure messages, zoom, touch, held images and saved
 * pictures. Pages are rendered on a worker pool and reach the view through the event loop, so most
 * tests put a rasteriser in place first, open the window, wait for loading to end and only then
 * read page rectangles, scroll bars or controls. The tests share the process's fonts, animation
 * clock, worker pool and shadow cache, while windows and documents belong to a single test.
 * Expected sizes come from the window width less a gap of 14 on each side, multiplied by the zoom.
 */
#include "suite_main.h"
#include "widgets/pdf_view.h"

#include "controls/hoverable.h"
#include "controls/tone_text.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/zoom_controls.h"
#include "core/app_fonts.h"
#include "core/box_shadow.h"
#include "core/theme.h"
#include "hostile_pdfs.h"
#include "kit/animation_driver.h"
#include "kit/pdf_pool.h"
#include "kit/platform_channels.h"
#include "plugins/printing_plugin.h"
#include "real_printing.h"
#include "sample_pdf.h"
#include "shots.h"
#include "test_wait.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace vellutara;
namespace hostile = test::hostile_pdf;

namespace {

// A document of plain pages, each of its own size, numbered in large print.
QByteArray _pdf(const QList<QPageSize>& sizes) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page's size has to be set before the painter starts, because starting it opens
    // that page. `sizes` must hold at least one entry, so _a4Pages() needs a count of 1 or more.
    writer.setPageSize(sizes.front());
    QPainter painter(&writer);
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            // A new size takes effect with the page opened next, so it is set before newPage();
            // the other way round, each page would get the size of the one before it.
            writer.setPageSize(sizes[i]);
            writer.newPage();
        }
        // The blue band across the top eighth marks a rendered page by colour:
        // onlyPagesNearTheViewHoldImages() samples a point inside it to tell that the first page
        // really came back.
        painter.fillRect(0, 0, writer.width(), writer.height() / 8, QColor(40, 70, 160));
        QFont font(QStringLiteral("Arimo"));
        // The pixel size is in the writer's dots and follows the page height, so the number fills
        // the same share of an A6 page as of an A4 one.
        font.setPixelSize(writer.height() / 10);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter,
                         QString::number(i + 1));
    }
    // Ending the painter writes the closing part of the PDF. Done here, it lands in `bytes` before
    // they are returned, instead of depending on when the painter is destroyed.
    painter.end();
    return bytes;
}

QByteArray _a4Pages(int count) {
    return _pdf(QList<QPageSize>(count, QPageSize(QPageSize::A4)));
}

// A builder's quote as the App's own documents look: a logo box and the firm's details, the
// client, a table of works over two pages, the totals, the terms and the signatures.
QByteArray _quote() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The mm, text and right helpers all convert with 300 dots to the inch, so this value and
    // theirs must change together, or the layout no longer fits the A4 page.
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    // Millimetres to the writer's dots.
    const auto mm = [](double value) {
        // An inch is 25.4 mm and 300 dots, so the left margin of 18 mm falls at about 212.6 dots.
        return value * 300.0 / 25.4;
    };
    const QColor ink(34, 36, 42);
    const QColor soft(96, 100, 110);
    const QColor brand(28, 92, 74);
    const QColor band(232, 238, 235);
    // `y` is the baseline of the line, not its top, because the text is drawn at a point. Points
    // become dots at 72 to the inch, cut to a whole number: 9 pt gives 37.5, so 37. An invalid
    // colour, the default, stands for the ink. The painter keeps the font and pen set here, so
    // later drawing has to set its own.
    const auto text = [&](double x, double y, const QString& line, double points,
                          QFont::Weight weight = QFont::Normal, QColor colour = QColor()) {
        QFont font(QStringLiteral("Arimo"));
        font.setPixelSize(int(points * 300.0 / 72.0));
        font.setWeight(weight);
        painter.setFont(font);
        painter.setPen(colour.isValid() ? colour : ink);
        painter.drawText(QPointF(mm(x), mm(y)), line);
    };
    // Here `x` is where the line ends. The width is measured against the writer itself, so it
    // comes out in the same dots as the position; metrics for the screen would misplace the
    // columns of figures.
    const auto right = [&](double x, double y, const QString& line, double points,
                           QFont::Weight weight = QFont::Normal) {
        QFont font(QStringLiteral("Arimo"));
        font.setPixelSize(int(points * 300.0 / 72.0));
        font.setWeight(weight);
        painter.setFont(font);
        painter.setPen(ink);
        const double width = QFontMetricsF(font, &writer).horizontalAdvance(line);
        painter.drawText(QPointF(mm(x) - width, mm(y)), line);
    };
    struct Row {
        const char* description;
        const char* unit;
        double quantity;
        double price;
    };
    // The first page prints rows 0 to 9 and the second rows 10 to 13. A row added or removed means
    // changing those loop bounds, otherwise it goes unprinted and uncounted, or the loop reads
    // past the array.
    const Row rows[] = {
        {"Allestimento cantiere e ponteggi", "a corpo", 1, 1850.00},
        {"Demolizione tramezzi interni, spess. 8-12 cm", "m²", 46.5, 18.50},
        {"Rimozione pavimenti esistenti e sottofondo", "m²", 92.0, 14.00},
        {"Smaltimento macerie in discarica autorizzata", "m³", 12.0, 65.00},
        {"Massetto sabbia e cemento, spess. 5 cm", "m²", 92.0, 22.00},
        {"Posa piastrelle gres porcellanato 60×60", "m²", 92.0, 38.00},
        {"Fornitura gres porcellanato 60×60 effetto pietra", "m²", 98.0, 29.50},
        {"Rifacimento impianto elettrico cucina e bagno", "a corpo", 1, 2180.00},
        {"Impianto idrico-sanitario bagno completo", "a corpo", 1, 2640.00},
        {"Rasatura e tinteggiatura pareti e soffitti", "m²", 310.0, 9.80},
        {"Sostituzione porte interne in laminato", "cad.", 6, 420.00},
        {"Controsoffitto in cartongesso corridoio", "m²", 14.0, 48.00},
        {"Battiscopa in legno laccato bianco", "m", 86.0, 11.50},
        {"Pulizia finale di cantiere", "a corpo", 1, 380.00},
    };
    const auto money = [](double value) {
        // The Italian locale writes a decimal comma, so 18.5 becomes "18,50". Amounts are rounded
        // only here, for print; the sums run on the full values.
        return QLocale(QLocale::Italian).toString(value, 'f', 2);
    };
    const auto header = [&](int page) {
        // Without a pen the logo box gets no outline. text() sets its own pen afterwards, and the
        // rule under the header sets another, so this one does not leak into them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(brand);
        painter.drawRoundedRect(QRectF(mm(18), mm(16), mm(22), mm(22)), mm(3), mm(3));
        text(21.2, 30.6, QStringLiteral("EN"), 20, QFont::Bold, Qt::white);
        text(45, 24, QStringLiteral("EDILNOVA S.R.L."), 16, QFont::Bold, brand);
        text(45, 30, QStringLiteral("Via dei Cantieri 14 · 20100 Milano"), 9, QFont::Normal, soft);
        text(45, 35, QStringLiteral("P. IVA 01234567890 · info@edilnova.example"), 9, QFont::Normal,
             soft);
        right(192, 24, QStringLiteral("PREVENTIVO n. 47/2026"), 13, QFont::Bold);
        right(192, 30, QStringLiteral("Milano, 12 marzo 2026"), 9);
        right(192, 35, QStringLiteral("Pagina %1 di 3").arg(page), 9);
        painter.setPen(QPen(brand, mm(0.5)));
        painter.drawLine(QPointF(mm(18), mm(43)), QPointF(mm(192), mm(43)));
    };
    // Draws the band and the column titles and returns the height where the first row starts, 9 mm
    // lower. tableRow() returns its lower edge in the same way, so callers thread `y` through
    // both.
    const auto tableHead = [&](double y) {
        painter.fillRect(QRectF(mm(18), mm(y), mm(174), mm(9)), band);
        text(21, y + 6, QStringLiteral("Descrizione"), 9, QFont::Bold);
        text(118, y + 6, QStringLiteral("U.m."), 9, QFont::Bold);
        right(150, y + 6, QStringLiteral("Quantità"), 9, QFont::Bold);
        right(170, y + 6, QStringLiteral("Prezzo €"), 9, QFont::Bold);
        right(190, y + 6, QStringLiteral("Importo €"), 9, QFont::Bold);
        return y + 9;
    };
    const auto tableRow = [&](double y, const Row& row) {
        text(21, y + 6, QString::fromUtf8(row.description), 9);
        text(118, y + 6, QString::fromUtf8(row.unit), 9, QFont::Normal, soft);
        right(150, y + 6, QLocale(QLocale::Italian).toString(row.quantity, 'f', 1), 9);
        right(170, y + 6, money(row.price), 9);
        right(190, y + 6, money(row.quantity * row.price), 9);
        painter.setPen(QPen(QColor(214, 218, 222), mm(0.2)));
        painter.drawLine(QPointF(mm(18), mm(y + 9)), QPointF(mm(192), mm(y + 9)));
        return y + 9;
    };

    header(1);
    text(18, 55, QStringLiteral("Spett.le"), 9, QFont::Normal, soft);
    text(18, 61, QStringLiteral("Rossi Costruzioni S.a.s."), 11, QFont::Bold);
    text(18, 67, QStringLiteral("Corso Italia 8 · 10121 Torino"), 9);
    text(110, 55, QStringLiteral("Cantiere"), 9, QFont::Normal, soft);
    text(110, 61, QStringLiteral("Appartamento via Po 22, int. 5"), 11, QFont::Bold);
    text(110, 67, QStringLiteral("Ristrutturazione completa, 92 m²"), 9);
    text(18, 82, QStringLiteral("Oggetto: lavori di ristrutturazione interna"), 11,
         QFont::DemiBold);
    // The first page's rows start at 99 mm and ten of them of 9 mm end at 189 mm, clear of the
    // note at 275 mm. `total` is carried on to the second page's rows.
    double y = tableHead(90);
    double total = 0;
    for (int i = 0; i < 10; ++i) {
        y = tableRow(y, rows[i]);
        total += rows[i].quantity * rows[i].price;
    }
    text(18, 275, QStringLiteral("Segue alla pagina successiva"), 8, QFont::Normal, soft);

    writer.newPage();
    header(2);
    y = tableHead(52);
    for (int i = 10; i < 14; ++i) {
        y = tableRow(y, rows[i]);
        total += rows[i].quantity * rows[i].price;
    }
    // The fourteen rows add up to 25608.25, so the tax is 2560.825 and the total 28169.075, before
    // money() cuts each to two decimals.
    const double vat = total * 0.10;
    // The second table ends at 52 + 9 + 4 × 9 = 97 mm, which puts the totals box between 107 and
    // 139 mm.
    y += 10;
    painter.fillRect(QRectF(mm(112), mm(y), mm(80), mm(32)), band);
    text(116, y + 8, QStringLiteral("Imponibile"), 10);
    right(188, y + 8, QStringLiteral("€ ") + money(total), 10);
    text(116, y + 16, QStringLiteral("IVA 10%"), 10);
    right(188, y + 16, QStringLiteral("€ ") + money(vat), 10);
    text(116, y + 26, QStringLiteral("Totale"), 13, QFont::Bold, brand);
    right(188, y + 26, QStringLiteral("€ ") + money(total + vat), 13, QFont::Bold);
    // Steps over the box, 32 mm high, and leaves 16 mm below it before the terms.
    y += 48;
    text(18, y, QStringLiteral("Condizioni"), 11, QFont::Bold);
    const QStringList terms = {
        QStringLiteral("Acconto del 30% alla firma, 40% a metà lavori, saldo a fine lavori."),
        QStringLiteral("Durata stimata dei lavori: 45 giorni lavorativi dalla consegna."),
        QStringLiteral("Sono esclusi: arredi, sanitari di fascia superiore, pratiche edilizie."),
        QStringLiteral("I prezzi restano validi per 60 giorni dalla data del preventivo."),
        QStringLiteral("Materiali conformi alle norme UNI; garanzia di legge sui lavori."),
    };
    for (const QString& term : terms) {
        y += 7;
        text(21, y, QStringLiteral("• ") + term, 9);
    }

    writer.newPage();
    header(3);
    text(18, 60, QStringLiteral("Accettazione del preventivo"), 11, QFont::Bold);
    const QStringList lines = {
        QStringLiteral("Il committente dichiara di aver letto e accettato le condizioni indicate"),
        QStringLiteral("nel presente preventivo e autorizza l'inizio dei lavori alla data"),
        QStringLiteral("concordata con la direzione di cantiere."),
    };
    y = 60;
    for (const QString& line : lines) {
        y += 7;
        text(18, y, line, 9);
    }
    painter.setPen(QPen(soft, mm(0.25)));
    painter.drawLine(QPointF(mm(18), mm(120)), QPointF(mm(88), mm(120)));
    painter.drawLine(QPointF(mm(122), mm(120)), QPointF(mm(192), mm(120)));
    text(18, 126, QStringLiteral("Per Edilnova S.r.l."), 9, QFont::Normal, soft);
    text(122, 126, QStringLiteral("Per accettazione, il committente"), 9, QFont::Normal, soft);
    painter.end();
    return bytes;
}

// The view alone in a window of `size`, with the light tokens above it.
struct PdfWindow {
    VThemeScope scope{VTokens::light()};
    QPointer<PdfView> view;

    PdfWindow(const QByteArray& pdf, QSize size) {
        view = new PdfView(pdf);
        scope.setChild(view);
        scope.resize(size);
        scope.show();
    }

    // True means that loading ended, not that it went well: a refused document ends it too, so
    // callers look at errorText() next. False means 20 seconds went by.
    bool loaded() const {
        return test::waitUntil([this] { return !view->isLoading(); }, 20000);
    }
    // Both scroll bars belong to the page area, which is missing until the first page arrives and
    // after a failure. Call these only once pages are there.
    QScrollBar* across() const { return view->pageArea()->horizontalScrollBar(); }
    QScrollBar* down() const { return view->pageArea()->verticalScrollBar(); }
};

void _click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Sends the wheel event straight to the target, with Ctrl held and the pointer at its centre. It
// is handled before the call returns, so the zoom can be read at once. The angle is in eighths of
// a degree: 120 is one notch.
void _ctrlWheel(QWidget* target, int angle) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

// Every page holding its image lies within one viewport's height of the viewport.
QString _farPageHeld(const PdfWindow& window) {
    const double height = window.view->pageArea()->viewport()->height();
    const double top = window.down()->value() - height;
    const double bottom = window.down()->value() + 2 * height;
    for (int i = 0; i < window.view->pageCount(); ++i) {
        const QRectF page = window.view->pageRect(i);
        if (window.view->holdsImage(i) && (page.bottom() < top || page.top() > bottom))
            return QStringLiteral("page %1 holds its image far from the view").arg(i + 1);
    }
    return {};
}

// The test functions do not build on one another: each opens its own windows, and the data
// functions supply the rows for the tests that share their names.
class TestPdfView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The fonts have to be registered before a PDF is written or a
    // window is drawn, and the manual clock stays on for the whole run.
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        kit::AnimationDriver::instance().setManualClock(true);
    }

    // A spinner until the first page; then the pages, in the document's order (each as tall
    // as its own shape gives), and loading ends.
    void pagesArriveInOrderAndLoadingEnds() {
        // Declared before the window and therefore destroyed after it, so the rasteriser outlasts
        // the view that uses it. The other tests keep the same order.
        test::RealPrinting printing;
        // The landscape page in second place gives the order away: it is about half as tall as its
        // neighbours, while the three portrait shapes differ from one another by less than one
        // percent.
        const QList<QPageSize> sizes = {QPageSize(QPageSize::A4),
                                        QPageSize(QSizeF(297, 210), QPageSize::Millimeter),
                                        QPageSize(QPageSize::A5), QPageSize(QPageSize::A6)};
        PdfWindow window(_pdf(sizes), QSize(700, 900));
        // Checked before the event loop has turned, so no page has had a chance to arrive: there
        // is a spinner and not yet a page area.
        QVERIFY(window.view->isLoading());
        auto* spinner = window.view->findChild<VSpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        QCOMPARE(spinner->diameter(), PdfView::kSpinnerSize);
        QVERIFY(!window.view->pageArea());

        QList<int> counts;
        QVERIFY(test::waitUntil([&] {
            // Notes each new page count the polling sees. Going from 0 straight to 4 would leave
            // two entries, so the check for more than two shows that some page appeared before the
            // last one.
            if (counts.isEmpty() || counts.back() != window.view->pageCount())
                counts << window.view->pageCount();
            return !window.view->isLoading();
        }));
        QVERIFY(!spinner->isVisible());
        QVERIFY(!window.view->errorText());
        QCOMPARE(window.view->pageCount(), 4);
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QVERIFY2(counts.size() > 2, "the pages should appear while the rest still render");

        // At 1× a page takes the window's width less a gap on both sides, here 672. The A4 page is
        // then about 950 high and the landscape one about 475.
        const double width = 700 - 2 * PdfView::kGap;
        const double heights[] = {width * 297 / 210, width * 210 / 297, width * 210 / 148,
                                  width * 148 / 105};
        double top = PdfView::kGap;
        for (int i = 0; i < 4; ++i) {
            const QRectF page = window.view->pageRect(i);
            QCOMPARE(page.width(), width);
            QVERIFY2(qAbs(page.height() / heights[i] - 1.0) < 0.01, qPrintable(QString::number(i)));
            QCOMPARE(page.top(), top);
            top = page.bottom() + PdfView::kGap;
        }
        QAbstractScrollArea* area = window.view->pageArea();
        QVERIFY(area);
        QCOMPARE(area->accessibleName(), QStringLiteral("Documento PDF"));
        // After the loop `top` is the lower edge of the last page plus a gap, which is the whole
        // height of the column. What exceeds the 900 of the window is the range left to scroll.
        QCOMPARE(window.down()->maximum(), int(std::ceil(top)) - 900);
        // Only the first page reaches into the view: it ends near 964, and the second starts near
        // 978, below the window's 900. Page widgets for the others would show up in this list.
        // Sorting keeps the check free of the order of the children.
        QStringList pagesInView;
        for (QWidget* child : area->viewport()->findChildren<QWidget*>())
            pagesInView << child->accessibleName();
        pagesInView.sort();
        QCOMPARE(pagesInView, (QStringList{"Pagina 1"}));
    }

    void failuresReplaceThePages_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("withRasteriser");
        QTest::addColumn<bool>("fails");
        // The failure said when it matters which: empty when any will do.
        QTest::addColumn<QString>("says");
        const QString unreadable = QStringLiteral("Il documento PDF non si può leggere");
        QTest::newRow("not a pdf")
            << QByteArrayLiteral("PK\x03\x04 non un documento") << true << true << unreadable;
        QTest::newRow("empty bytes") << QByteArray() << true << true << unreadable;
        // A readable document with no rasteriser to render it must still end in a failure, but the
        // wording is left open.
        QTest::newRow("no rasteriser") << _a4Pages(1) << false << true << QString();
        // The one row that is not a failure: the document opens and simply has nothing to show.
        QTest::newRow("no pages") << test::pdfWithoutPages() << true << false << QString();
        QTest::newRow("password")
            << test::pdfWithPassword() << true << true
            << QStringLiteral(
                   "Il documento PDF è protetto da password; aprilo con un programma "
                   "che la chieda");
        // Documents the PDF library would never finish reading, or unpack to a gigabyte.
        const QString loop = QStringLiteral(
            "Il documento PDF ha una struttura non valida (l’albero delle pagine rimanda a se "
            "stesso)");
        QTest::newRow("tree of itself") << hostile::selfChild() << true << true << loop;
        QTest::newRow("kids of each other") << hostile::mutualKids() << true << true << loop;
        QTest::newRow("tree 1025 deep")
            << hostile::deepTree(1025) << true << true
            << QStringLiteral(
                   "Il documento PDF ha una struttura non valida (l’albero delle "
                   "pagine è troppo profondo)");
        QTest::newRow("page of a gigabyte")
            << hostile::pageUnpackingTo(qint64(1) << 30) << true << true
            << QStringLiteral("La pagina 1 del documento PDF è troppo grande per essere mostrata");
    }

    // A failure shows "Anteprima non disponibile: " and the failure in the danger colour, and
    // nothing else; a document without pages ends in an empty area with the zoom at 100%.
    void failuresReplaceThePages() {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, withRasteriser);
        QFETCH(bool, fails);
        QFETCH(QString, says);
        // Filled in only for the rows that want a rasteriser, and declared outside the `if` so
        // that it lasts until the windows are gone.
        std::optional<test::RealPrinting> printing;
        if (withRasteriser)
            printing.emplace();
        PdfWindow window(pdf, QSize(600, 500));
        QVERIFY(window.loaded());
        QCOMPARE(window.view->pageCount(), 0);
        // Null when the view holds no such text. The failure branch needs it and the other branch
        // needs its absence, so the view may use this type for nothing but the failure message.
        auto* text = window.view->findChild<ToneText*>();
        if (fails) {
            QVERIFY(window.view->errorText());
            QVERIFY(!window.view->errorText()->isEmpty());
            if (!says.isEmpty())
                QCOMPARE(*window.view->errorText(), says);
            QVERIFY(text && text->isVisible());
            QCOMPARE(text->text(),
                     QStringLiteral("Anteprima non disponibile: ") + *window.view->errorText());
            QCOMPARE(text->inkColor(), tone::destructive(VTokens::light()));
            QVERIFY(!window.view->pageArea());
            QVERIFY(!window.view->controls()->isVisible());
            // The row's name becomes part of the file name, so "not a pdf" is saved as
            // pdf-view-error-not-a-pdf.png.
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
            QVERIFY(test::saveShot(window.scope.grab().toImage(),
                                   QStringLiteral("pdf-view-error-%1.png").arg(tag)));
            // On the dark page's ground, in the dark theme's danger colour.
            VThemeScope dark(VTokens::darkTokens());
            // The same bytes are loaded again by a second view, which needs its own wait, and it
            // sits on a painted ground so that the picture shows the danger colour against the
            // dark page.
            auto* ground = new test::Backdrop;
            auto* column = new QVBoxLayout(ground);
            auto* darkView = new PdfView(pdf);
            column->addWidget(darkView);
            dark.setChild(ground);
            dark.resize(window.scope.size());
            dark.show();
            QVERIFY(test::waitUntil([&] { return !darkView->isLoading(); }, 20000));
            test::settle();
            auto* darkText = darkView->findChild<ToneText*>();
            QVERIFY(darkText);
            QCOMPARE(darkText->inkColor(), tone::destructive(VTokens::darkTokens()));
            QVERIFY(test::saveShot(dark.grab().toImage(),
                                   QStringLiteral("pdf-view-error-%1-dark.png").arg(tag)));
        } else {
            QVERIFY(!window.view->errorText());
            QVERIFY(!text);
            QVERIFY(window.view->pageArea());
            QVERIFY(window.view->controls()->isVisible());
            QCOMPARE(window.view->controls()->percentBox()->accessibleName(),
                     QStringLiteral("100%"));
        }
        // In both outcomes the spinner is still a child of the view and merely hidden, so finding
        // it here does not give null.
        QVERIFY(!window.view->findChild<VSpinner*>()->isVisible());
    }

    // A refused document leaves the PDF library free: the next one opens. A view closed while
    // its page is still being looked at leaves nothing running.
    void aRefusedDocumentLeavesTheNextOneFree() {
        test::RealPrinting printing;
        {
            // The inner block closes the refused view before the next document is opened.
            PdfWindow refused(hostile::mutualKids(), QSize(600, 500));
            QVERIFY(refused.loaded());
            QVERIFY(refused.view->errorText());
        }
        PdfWindow next(_a4Pages(2), QSize(600, 500));
        QVERIFY(next.loaded());
        QVERIFY(!next.view->errorText());
        QCOMPARE(next.view->pageCount(), 2);
        delete next.view;
        {
            PdfWindow closed(hostile::pageUnpackingTo(qint64(1) << 30), QSize(600, 500));
            // Deleted without waiting for it to load, while the check of its page may still be
            // queued or running. The pool must then fall idle within the time allowed, or
            // waitForDone() returns false.
            delete closed.view;
        }
        QVERIFY(kit::pdfPool().waitForDone(test::kDefaultWaitMs));
    }

    void zoomStaysWithinItsRange_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<double>("zoom");
        // A button step multiplies or divides by 1.25 and a wheel notch by 1.12. Eight steps in
        // would reach about 5.96 and fourteen notches about 4.89, so both rows run into the limit
        // of 4. Two steps in and one out give 1.5625 / 1.25 = 1.25. The wheel down row zooms in
        // first, since from 1 it would have nowhere to go.
        QTest::newRow("one step in") << QStringList{"in"} << 1.25;
        QTest::newRow("out at 1 stays") << QStringList{"out"} << 1.0;
        QTest::newRow("in at 4 stays") << QStringList(8, "in") << 4.0;
        QTest::newRow("in and back out") << QStringList{"in", "in", "out"} << 1.25;
        QTest::newRow("percentage resets") << QStringList{"in", "in", "reset"} << 1.0;
        QTest::newRow("ctrl wheel up") << QStringList{"wheel up"} << 1.12;
        QTest::newRow("ctrl wheel down") << QStringList{"in", "wheel down"} << 1.25 / 1.12;
        QTest::newRow("ctrl wheel at 4") << QStringList(14, "wheel up") << 4.0;
    }

    // The zoom changes through the pill and Ctrl+wheel, always within 1 to 4, and the pill
    // shows it as a percentage.
    void zoomStaysWithinItsRange() {
        QFETCH(QStringList, actions);
        QFETCH(double, zoom);
        test::RealPrinting printing;
        PdfWindow window(_a4Pages(2), QSize(800, 700));
        QVERIFY(window.loaded());
        ZoomControls* controls = window.view->controls();
        for (const QString& action : actions) {
            if (action == u"in")
                _click(controls->zoomInButton());
            else if (action == u"out")
                _click(controls->zoomOutButton());
            else if (action == u"reset")
                _click(controls->percentBox());
            else
                _ctrlWheel(window.view->pageArea()->viewport(), action == u"wheel up" ? 120 : -120);
        }
        // Compared with a tolerance, as repeated multiplying and dividing does not land exactly on
        // the expected value.
        QVERIFY2(qAbs(window.view->zoom() - zoom) < 1e-9,
                 qPrintable(QString::number(window.view->zoom())));
        QCOMPARE(controls->percentBox()->accessibleName(), ZoomControls::percentText(zoom));
        // 772 is the window's 800 less 14 on each side; one step in makes the page 965 wide.
        QVERIFY(qAbs(window.view->pageRect(0).width() - 772 * zoom) < 1e-6);
    }

    // Each zoom step casts the pages' shadow at a new size: blurred whole, some 50 MB at 4×,
    // and one kept per step. The shared cache lets the old ones go, and a page's shadow is
    // blurred with its long sides cut short.
    void zoomingInKeepsNoShadowPerStep() {
        test::RealPrinting printing;
        PdfWindow window(_a4Pages(2), QSize(800, 700));
        QVERIFY(window.loaded());
        QWidget* viewport = window.view->pageArea()->viewport();
        // Ends because the zoom is cut to exactly 4 at the top: the thirteenth notch would give
        // about 4.36.
        while (window.view->zoom() < 4.0) {
            _ctrlWheel(viewport, 120);
            // Paints at once, so every step really casts its shadow. Plain update requests could
            // be merged and leave only the last size drawn.
            viewport->repaint();
        }
        // The cache is shared by the whole process, so shadows left by earlier tests count towards
        // the 4 MB as well.
        const ShadowCache& shared = ShadowCache::shared();
        QVERIFY2(
            shared.bytes() < 4 * 1024 * 1024,
            qPrintable(
                QStringLiteral("%1 shadows, %2 bytes").arg(shared.count()).arg(shared.bytes())));
    }

    // A wide window: the pages stop at 820 and sit in the middle; at 2× they are 1640 wide and
    // the content scrolls sideways. A narrow one leaves 14 on each side.
    void pagesKeepTheirWidthAndCentre() {
        test::RealPrinting printing;
        PdfWindow window(_a4Pages(3), QSize(1400, 800));
        QVERIFY(window.loaded());
        // 1400 less the two gaps would allow 1372, so the limit of 820 decides, and centring
        // leaves 290 on the left.
        QRectF page = window.view->pageRect(0);
        QCOMPARE(page.width(), 820.0);
        QCOMPARE(page.left(), (1400 - 820) / 2.0);
        QCOMPARE(window.across()->maximum(), 0);

        // Two fingers moved twice as far apart: exactly 2×.
        QPointingDevice* screen = QTest::createTouchDevice();
        // The fingers go from 100 to 200 apart around the same middle point, which makes the
        // factor exactly 2 and adds no movement of their centre.
        const QPoint middle(700, 400);
        QTest::touchEvent(window.view->pageArea()->viewport(), screen)
            .press(0, middle - QPoint(50, 0))
            .press(1, middle + QPoint(50, 0));
        QTest::touchEvent(window.view->pageArea()->viewport(), screen)
            .move(0, middle - QPoint(100, 0))
            .move(1, middle + QPoint(100, 0));
        QTest::touchEvent(window.view->pageArea()->viewport(), screen)
            .release(0, middle)
            .release(1, middle);
        QCOMPARE(window.view->zoom(), 2.0);
        page = window.view->pageRect(0);
        QCOMPARE(page.width(), 1640.0);
        QCOMPARE(window.view->contentWidth(), 1640.0 + 28);
        // The content is 1640 plus two gaps, 1668 in all, so 268 lie beyond the 1400 of the
        // window.
        QCOMPARE(window.across()->maximum(), 1640 + 28 - 1400);
        QCOMPARE(page.left(), 14.0);

        window.scope.resize(400, 800);
        // Lets the new size reach the layout before the click, which aims at the centre of the
        // percentage box. The click then takes the zoom back from 2 to 1, where the page is 372
        // wide.
        QCoreApplication::processEvents();
        _click(window.view->controls()->percentBox());
        QCOMPARE(window.view->pageRect(0).width(), 400.0 - 28);
        QCOMPARE(window.view->pageRect(0).left(), 14.0);
    }

    // Destroyed while a long document renders: the rasteriser stops, and nothing it had on
    // its way reaches the view.
    void destroyedWhileRendering() {
        test::RealPrinting printing;
        PdfWindow window(_a4Pages(60), QSize(600, 800));
        // Waits for the first page only. With sixty to render, the view is still loading when it
        // is deleted, as the next check confirms.
        QVERIFY(test::waitUntil([&] { return window.view->pageCount() > 0; }));
        QVERIFY(window.view->isLoading());
        delete window.view;
        // Without the event loop turning, a worker still delivering would wait for it for
        // ever: it ends because it was told to stop.
        QVERIFY(kit::pdfPool().waitForDone(10000));
        // Now the event loop turns, so anything still queued for the deleted view would be
        // delivered here and show itself.
        test::settle();
        QVERIFY(!window.view);
    }

    // Scrolling through a long document keeps only the images of the pages near the view;
    // a page that comes back is rendered again.
    void onlyPagesNearTheViewHoldImages() {
        test::RealPrinting printing;
        PdfWindow window(_a4Pages(40), QSize(600, 700));
        int mostHeld = 0;
        QVERIFY(test::waitUntil(
            [&] {
                mostHeld = std::max(mostHeld, window.view->heldImageCount());
                return !window.view->isLoading();
            },
            30000));
        QCOMPARE(window.view->pageCount(), 40);
        // 572 × 809 pages in a 700 high view: the page in view, and those within 700 above or
        // below it.
        QVERIFY2(mostHeld <= 3, qPrintable(QString::number(mostHeld)));
        QVERIFY(window.view->holdsImage(0));

        // Moves by half a viewport at a time, so each page in turn comes into view and leaves it
        // again.
        for (int value = 0; value < window.down()->maximum(); value += 350) {
            window.down()->setValue(value);
            // Rendering is asynchronous, so after a scroll the pages in view may lack their images
            // for a moment. The held count and the distance are checked only once these have
            // arrived.
            QVERIFY(test::waitUntil([&] {
                const int top = int(window.down()->value());
                for (int i = 0; i < 40; ++i) {
                    const QRectF page = window.view->pageRect(i);
                    if (page.bottom() >= top && page.top() <= top + 700 &&
                        !window.view->holdsImage(i))
                        return false;
                }
                return true;
            }));
            mostHeld = std::max(mostHeld, window.view->heldImageCount());
            VERIFY_SHOT(_farPageHeld(window));
        }
        window.down()->setValue(window.down()->maximum());
        QVERIFY(test::waitUntil([&] { return window.view->holdsImage(39); }));
        // Pages follow one another every 823 or so, and images may be held over a stretch of 2100,
        // three viewports. At most four pages can touch such a stretch; at the top of the
        // document, where loading ran, there are fewer.
        QVERIFY2(mostHeld <= 4, qPrintable(QString::number(mostHeld)));
        QVERIFY(!window.view->holdsImage(0));

        // The first page was just seen without its image, so holding one again means that it was
        // rendered anew, and the last page must have let go of its own.
        window.down()->setValue(0);
        QVERIFY(test::waitUntil([&] { return window.view->holdsImage(0); }));
        QVERIFY(!window.view->holdsImage(39));
        VERIFY_SHOT(_farPageHeld(window));
        // Rendered again, it is the first page: the top band of the document's first page.
        const QImage shown = window.view->pageArea()->viewport()->grab().toImage();
        const QRectF first = window.view->pageRect(0);
        // Scrolled to 0, page coordinates match those of the viewport. The page starts at 14 and
        // its band is about 101 high, so 20 below the edge lies inside the blue, well above the
        // number in the middle.
        const QColor band = shown.pixelColor(int(first.center().x()), int(first.top() + 20));
        QVERIFY2(band.blue() > 120 && band.red() < 90, qPrintable(band.name()));
    }

    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("desktop light") << false << QSize(1100, 800) << "desktop-light";
        QTest::newRow("desktop dark") << true << QSize(1100, 800) << "desktop-dark";
        QTest::newRow("phone light") << false << QSize(390, 780) << "phone-light";
        QTest::newRow("phone dark") << true << QSize(390, 780) << "phone-dark";
    }

    // A three-page quote on the page's ground, at 1× and zoomed in, saved for a look when
    // VELLUTARA_SHOTS names a folder. Checked: the first page is white paper with ink on it,
    // the pill sits in its corner, and zoomed in the page is wider than the view.
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, name);
        test::RealPrinting printing;
        VThemeScope scope(test::paletteTokens(u"indaco", dark));
        auto* page = new test::Backdrop;
        auto* column = new QVBoxLayout(page);
        // These margins of 12 come back in the checks below: they leave a strip of bare ground on
        // the left, and the pill's distance from the window's edge includes them.
        column->setContentsMargins(12, 12, 12, 12);
        auto* view = new PdfView(_quote());
        column->addWidget(view);
        scope.setChild(page);
        scope.resize(size);
        scope.show();
        // Grabbed before any waiting, to picture the view while it still loads.
        const QImage loading = scope.grab().toImage();
        QVERIFY(test::saveShot(loading, QStringLiteral("pdf-view-loading-%1.png").arg(name)));
        QVERIFY(test::waitUntil([&] { return !view->isLoading(); }, 20000));
        QCOMPARE(view->pageCount(), 3);
        QVERIFY(!view->errorText());
        test::settle();

        const QImage shown = scope.grab().toImage();
        QVERIFY(test::saveShot(shown, QStringLiteral("pdf-view-%1.png").arg(name)));
        // The strip is 10 wide, inside the left margin of 12, so it holds only the ground and
        // neither the view nor a page.
        VERIFY_SHOT(test::themeFault(shown, dark, QRect(0, 0, 10, size.height())));
        // The page's rectangle is in the column's coordinates. The column is unscrolled, so moving
        // it by the view's place in the window gives its position in the grabbed picture.
        const QRect first =
            view->pageRect(0).toAlignedRect().translated(view->mapTo(&scope, QPoint()));
        // The page can be taller than the window, so only the visible part is searched for ink.
        const QRect inView = first.intersected(QRect(QPoint(), size));
        // The quote's blank top margin.
        QCOMPARE(shown.pixelColor(first.left() + first.width() / 20, first.top() + 4),
                 QColor(Qt::white));
        VERIFY_SHOT(test::blankFault(shown, inView));
        const QRect pill = test::placeIn(view->controls(), &scope);
        // QRect::right() and bottom() name the last pixel inside, one short of the edge, hence the
        // + 1.
        QCOMPARE(pill.right() + 1, size.width() - 12 - PdfView::kControlsInset);
        QCOMPARE(pill.bottom() + 1, size.height() - 12 - PdfView::kControlsInset);

        // Three steps give 1.25³ = 1.953, shown as 195%. Even on the phone, where the page is 338
        // wide at 1×, it becomes about 660 and overflows the view.
        for (int press = 0; press < 3; ++press) _click(view->controls()->zoomInButton());
        test::settle();
        const QImage zoomed = scope.grab().toImage();
        QVERIFY(test::saveShot(zoomed, QStringLiteral("pdf-view-zoomed-%1.png").arg(name)));
        QVERIFY(view->pageArea()->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(view->controls()->percentBox()->accessibleName(), QStringLiteral("195%"));
    }

    // One finger scrolls the column at 1×; zoomed in it pans both ways, and the column does
    // not scroll by itself as well. Two fingers pinch; a third does nothing.
    void touchPansWhenZoomedAndScrollsOtherwise() {
        test::RealPrinting printing;
        PdfWindow window(_a4Pages(6), QSize(800, 700));
        QVERIFY(window.loaded());
        QWidget* viewport = window.view->pageArea()->viewport();
        QPointingDevice* screen = QTest::createTouchDevice();
        const QPoint start(400, 500);

        QTest::touchEvent(viewport, screen).press(0, start);
        QVERIFY(!window.view->isPanning());
        QTest::touchEvent(viewport, screen).move(0, start + QPoint(-60, -100));
        // The content follows the finger, so moving it up by 100 scrolls down by 100. The 60
        // sideways change nothing, since at 1× the page fits the width.
        QCOMPARE(window.down()->value(), 100);
        QCOMPARE(window.across()->value(), 0);
        QTest::touchEvent(viewport, screen).release(0, start + QPoint(-60, -100));

        _click(window.view->controls()->zoomInButton());
        _click(window.view->controls()->zoomInButton());
        // Zooming may itself shift the scroll position, so the pan is measured from here. At
        // 1.5625 the page is about 1206 wide and leaves room to move sideways.
        const QPoint across(window.across()->value(), window.down()->value());
        QTest::touchEvent(viewport, screen).press(0, start);
        QVERIFY(window.view->isPanning());
        QTest::touchEvent(viewport, screen).move(0, start + QPoint(-60, -80));
        // Exact amounts matter: if the area scrolled by itself on top of the pan, the bars would
        // move further than the finger.
        QCOMPARE(window.across()->value(), across.x() + 60);
        QCOMPARE(window.down()->value(), across.y() + 80);
        // Past the left edge the pan stops at 0.
        QTest::touchEvent(viewport, screen).move(0, start + QPoint(2000, -80));
        QCOMPARE(window.across()->value(), 0);
        QTest::touchEvent(viewport, screen).release(0, start + QPoint(2000, -80));
        QVERIFY(!window.view->isPanning());

        // Two fingers 100 apart, then 150: the zoom grows by half.
        const double before = window.view->zoom();
        QTest::touchEvent(viewport, screen).press(0, start).press(1, start + QPoint(100, 0));
        QTest::touchEvent(viewport, screen).stationary(0).move(1, start + QPoint(150, 0));
        // The result, 1.5625 × 1.5 = 2.34, stays below the limit of 4, so the bare ratio can be
        // compared.
        QVERIFY(qAbs(window.view->zoom() - before * 1.5) < 1e-9);
        // A third finger: neither pan nor zoom.
        const QPoint scrolled(window.across()->value(), window.down()->value());
        QTest::touchEvent(viewport, screen)
            .stationary(0)
            .stationary(1)
            .press(2, start + QPoint(0, 100));
        // The first two fingers end up far more than 150 apart, which would change the zoom if the
        // pair still counted as a pinch. All three move, so a pan would show in the scroll bars
        // too.
        QTest::touchEvent(viewport, screen)
            .move(0, start + QPoint(-40, -40))
            .move(1, start + QPoint(300, 0))
            .move(2, start + QPoint(0, 300));
        QVERIFY(qAbs(window.view->zoom() - before * 1.5) < 1e-9);
        QCOMPARE(QPoint(window.across()->value(), window.down()->value()), scrolled);
        // With every finger lifted, no pan may be left over from the gesture.
        QTest::touchEvent(viewport, screen).release(0, start).release(1, start).release(2, start);
        QVERIFY(!window.view->isPanning());
    }
};

}  // namespace

// The test class is declared in a source file rather than a header, so the code moc generates for
// it is included right after this line; without it the class's meta-object would be undefined at
// link time.
VELLUTARA_TEST_MAIN(TestPdfView)
#include "tst_pdf_view.moc"
