// Pictures of the receipts sheet's panel, light and dark, desktop and phone, previewed by the
// host's own rasteriser: the sheet drawn in its preview, the page in its theme, and the warning
// for the receipt whose picture is missing legible on it. The sheet's file is saved beside the
// pictures, for its pages to be looked at.

#include "controls/tone_text.h"
#include "core/app_fonts.h"
#include "kit/pdf_pool.h"
#include "kit/platform_channels.h"
#include "mail_window.h"
#include "plugins/printing_plugin.h"
#include "real_printing.h"
#include "screens/scontrini/modulo_scontrini_panel.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"
#include "widgets/pdf_view.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// Draws twelve dark bars on a paper-coloured ground, one every 95 pixels; the last starts at 120 +
// 11 × 95 = 1165 and ends at 1199, well inside the 1400. The length is 380 plus 0 to 4 steps of
// 80, so at most 700 from x 90. `n` shifts the pattern of lengths: the first bar is 380 wide for
// slip 0 and 460 for slip 1.
QByteArray slip(int n) {
    QImage image(QSize(900, 1400), QImage::Format_RGB32);
    image.fill(QColor(246, 244, 236));
    QPainter painter(&image);
    for (int line = 0; line < 12; ++line)
        painter.fillRect(QRect(90, 120 + line * 95, 380 + (line * 3 + n) % 5 * 80, 34),
                         QColor(40, 40, 40));
    // The painter must let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Four receipts with ids 1 to 4, dated 4, 7, 10 and 13 March and costing 18.4, 29.4, 40.4 and
// 51.4. Client 1, site 9 and connector 3 must agree with what shots() builds, and the first three
// paths with the files it puts on the drive.
std::vector<Rec> pictureReceipts() {
    std::vector<Rec> list;
    const char* const descriptions[] = {"Gasolio furgone", "Viti e tasselli", "Parcheggio cantiere",
                                        "Pranzo squadra"};
    for (int n = 0; n < 4; ++n) {
        Json object{
            {"id", n + 1},
            {"data",
             QStringLiteral("2025-03-%1").arg(4 + n * 3, 2, 10, QLatin1Char('0')).toStdString()},
            {"importo", 18.4 + n * 11},
            {"categoria", n % 2 ? "Materiali" : "Carburante"},
            {"descrizione", descriptions[n]},
            {"rimborsabile", n % 2 == 0},
            {"clienteId", 1},
            {"cantiereId", 9},
            {"connectorId", 3},
            {"fileName", "scontrino.jpg"}};
        // The last one's file has gone from the drive.
        object["onedrivePath"] =
            n == 3 ? "Scontrini Prova/sparito.jpg"
                   : QStringLiteral("Scontrini Prova/scontrino-%1.jpg").arg(n).toStdString();
        // Moving is fine here: the object is built anew on each round.
        list.push_back(Rec::of(std::move(object)));
    }
    return list;
}

}  // namespace

// One test run once per row of size and theme, each with its own window and its own service data,
// so that no row sees what another left.
class TestModuloScontriniShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addSizedThemeRows(QSize(1240, 860), QSize(390, 844)); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // The row's tag names the picture and, at the end, decides which row saves the sheet.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // Declared before the window, so it is destroyed after it and outlives the panel.
        test::RealPrinting printing;
        test::MailWindow window;
        QVERIFY(window.start(size, dark ? VTokens::darkTokens() : VTokens::light()));
        // Only scontrino-0 to scontrino-2 exist. The fourth receipt points to sparito.jpg, which
        // is never added, and that is what raises the warning.
        Json files = Json::array();
        for (int n = 0; n < 3; ++n)
            files.push_back({{"id", "sc" + std::to_string(n)},
                             {"name", "scontrino-" + std::to_string(n) + ".jpg"},
                             {"file", {{"mimeType", "image/jpeg"}}},
                             {"contentBase64", slip(n).toBase64().toStdString()}});
        // Drive "3" is the receipts' connectorId, and the folder's name is the first part of their
        // onedrivePath.
        window.service.service().store().area(QStringLiteral("onedrive"))["drives"]["3"].push_back(
            {{"id", "scontrini-prova"}, {"name", "Scontrini Prova"}, {"children", files}});

        auto* panel = window.add(new ModuloScontriniPanel(
            Cliente::of(Json{{"id", 1},
                             {"nome_ragione_sociale", "Edilizia Rossi S.p.A."},
                             {"email", "amministrazione@ediliziarossi.it"}}),
            Cantiere::of(Json{{"id", 9}, {"cliente_id", 1}, {"nome", "villa rossi"}}),
            pictureReceipts(), QDate(2025, 3, 1)));
        // Stops on an error too, so a failed sheet is reported by the next line at once and not
        // after the whole wait.
        QVERIFY(waitUntil([&] { return panel->pdfBytes().has_value() || panel->error(); }));
        QVERIFY(panel->pdfBytes());
        // The bytes come before the preview is drawn. Each turn advances one frame and looks the
        // view up again, since it may not exist yet, until over a fifth of its area is painted.
        QVERIFY(waitUntil([&] {
            window.advance(window.kFrame);
            const QImage now = window.scope->grab().toImage();
            PdfView* view = panel->findChild<PdfView*>();
            return view && view->isVisible() &&
                   test::paintedShare(now, test::placeIn(view, window.scope.get())) > 0.2;
        }));
        window.playOut();
        const QImage shot = window.scope->grab().toImage();
        // Saved before the checks, so a failing one still leaves its picture to look at.
        QVERIFY(test::saveShot(shot, QStringLiteral("modulo-scontrini-") + name + ".png"));
        // The page's own ground, above the sheet (the sheet is white in either theme).
        VERIFY_SHOT(test::themeFault(shot, dark, QRect(0, 0, size.width(), 60)));
        VERIFY_SHOT(test::blankFault(
            shot, test::placeIn(panel->findChild<PdfView*>(), window.scope.get())));
        ToneText* warning = panel->missingWarning();
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), QStringLiteral("1 scontrino senza immagine nel modulo."));
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(warning, window.scope.get()), 3));

        const QString folder = qEnvironmentVariable("VELLUTARA_SHOTS");
        // One row is enough for the sheet. With the variable unset nothing is written.
        if (!folder.isEmpty() && name == QStringLiteral("desktop-light")) {
            QFile file(QDir(folder).filePath(QStringLiteral("modulo-scontrini.pdf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*panel->pdfBytes());
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included here or the
// test does not link.
VELLUTARA_TEST_MAIN(TestModuloScontriniShots)
#include "tst_modulo_scontrini_shots.moc"
