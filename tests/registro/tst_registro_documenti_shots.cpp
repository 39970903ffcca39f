// Pictures of the register's document panels, light and dark, desktop and phone: the monthly
// register with its save status, and the hour sheet's e-mail view with the receipts offer over
// the composer, each checked for what a fault in the drawing would break (the theme, a
// document drawn at all, a legible offer and status).

#include "controls/common_blocks.h"
#include "controls/safe_html_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "kit/pdf_pool.h"
#include "kit/platform_channels.h"
#include "layout/module_scaffold.h"
#include "plugins/printing_plugin.h"
#include "real_printing.h"
#include "registro_app.h"
#include "screens/registro_lavori/registro_documenti.h"
#include "screens/registro_lavori/registro_parts.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/pdf_view.h"

#include <QTest>

using namespace vellutara;
using service::Json;
using test::waitUntil;

namespace {

// Both entries fall in November 2026, the month the test opens, and belong to client 1 on two
// different sites. The test waits until the page holds as many entries as this array, so an entry
// added here needs no count changed elsewhere.
const Json kNovembreInPictures = Json::array({
    {{"id", 601},
     {"data", "2026-11-03"},
     {"cliente_id", 1},
     {"cantiere_id", 1},
     {"ore_lavoro", 8},
     {"totale_giornata", 240}},
    {{"id", 602},
     {"data", "2026-11-04"},
     {"cliente_id", 1},
     {"cantiere_id", 2},
     {"ore_lavoro", 6},
     {"ore_viaggio", 1},
     {"km", 20},
     {"totale_giornata", 205}},
});

// Builds the answer given to the app for a GET on the path: status 200 with the body as it stands.
// The body is taken by value and moved in, so callers can pass a braced literal.
Json rule(const QString& path, Json body) {
    return Json{{"method", "GET"},
                {"path", path.toStdString()},
                {"action", "status"},
                {"status", 200},
                {"body", std::move(body)}};
}

// Looks for an exact, visible match, because findChildren also returns hidden widgets. The result
// is null when nothing matches, and callers have to test it before measuring the widget's place.
ToneText* shownText(const QWidget* root, const QString& text) {
    for (ToneText* each : root->findChildren<ToneText*>()) {
        if (each->isVisible() && each->text() == text)
            return each;
    }
    return nullptr;
}

}  // namespace

class TestRegistroDocumentiShots : public QObject {
    Q_OBJECT

    // Waits until the first page of the view on show is drawn, then keeps the picture.
    static QImage documentShot(test::RegistroApp& app, QWidget* panel, const QString& file) {
        // Each pass advances one frame and looks the view up again, since the panel may not have
        // created it yet. The whole window is grabbed but only the view's rectangle is measured; a
        // share above 0.2 counts as a drawn page, so an empty view keeps the wait going.
        waitUntil([&] {
            app.advance(app.kFrame);
            PdfView* view = panel->findChild<PdfView*>();
            return view && view->isVisible() &&
                   test::paintedShare(app.scope->grab().toImage(),
                                      test::placeIn(view, app.scope.get())) > 0.2;
        });
        // The picture is grabbed anew after playOut instead of reusing the last one from the wait,
        // which may show a movement halfway.
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        test::saveShot(shot, file);
        return shot;
    }

private Q_SLOTS:
    // Runs once before the rows. If the fonts fail to register, Qt Test runs none of the pictures.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The widths lie on either side of the 600 used below to tell a phone from a desktop. Each
    // row's tag goes into the file names, so tags have to stay distinct or pictures overwrite one
    // another.
    void shots_data() { test::addSizedThemeRows(QSize(1240, 860), QSize(390, 844)); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // Declared before the app, so it is in place when the app starts and is destroyed after
        // it.
        test::RealPrinting printing;
        test::RegistroApp app;
        QVERIFY(
            app.start(registroDocumenti(), size, dark ? VTokens::darkTokens() : VTokens::light()));
        // The rule has to be added before setMonth, so that the reading of November finds these
        // entries.
        app.service.addRule(rule(test::kRegistro, {{"voci", kNovembreInPictures}}));
        app.screen()->setMonth(QDate(2026, 11, 1));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->mese().voci.size() == kNovembreInPictures.size();
        }));

        QVERIFY(app.press(app.screen()->stampaButton()));
        RegistroMensilePanel* registro = nullptr;
        // The panel appears some frames after the press, so it is looked up in each pass. Waiting
        // for the save to leave the saving state keeps the status words from changing between the
        // picture and the check on them.
        QVERIFY(waitUntil([&] {
            app.advance(app.kFrame);
            registro = app.scope->findChild<RegistroMensilePanel*>();
            return registro && registro->salvataggio() != RegistroMensilePanel::Salvataggio::saving;
        }));
        const QImage mensile =
            documentShot(app, registro, QStringLiteral("registro-mensile-") + name + ".png");
        // The document is white in both themes: the theme shows around it, in the bar.
        VERIFY_SHOT(test::themeFault(
            mensile, dark, test::placeIn(registro->findChild<PanelBar*>(), app.scope.get())));
        VERIFY_SHOT(test::blankFault(
            mensile, test::placeIn(registro->findChild<PdfView*>(), app.scope.get())));
        // Missing words are accepted only below 600 wide: the 390 row may lack them, the 1240 row
        // fails without them.
        if (ToneText* status = shownText(registro, QStringLiteral("Salvato su OneDrive")))
            VERIFY_SHOT(test::contrastFault(mensile, test::placeIn(status, app.scope.get()), 3));
        else
            QVERIFY(size.width() < 600);  // a phone's bar may leave no room for the words

        // The pictures take in the whole window, so the monthly panel has to be gone before the
        // hour sheet opens.
        ModulePanel::close(app.screen());
        app.playOut();
        // One receipt of client 1 dated in November 2026 is what the offer's text counts further
        // down; another date, client or number of receipts would call for other words there.
        app.service.addRule(rule(QStringLiteral("/api/webchat/scontrini"),
                                 {{"scontrini", Json::array({{{"id", 1},
                                                              {"data", "2026-11-03"},
                                                              {"importo", 42.5},
                                                              {"categoria", "Carburante"},
                                                              {"descrizione", "Gasolio"},
                                                              {"clienteId", 1}}})}}));
        app.screen()->_moduloOre(1, std::nullopt);
        ModuloOrePanel* modulo = nullptr;
        // Both the PDF's bytes and the loaded reading are required in the same pass, as either may
        // come first.
        QVERIFY(waitUntil([&] {
            app.advance(app.kFrame);
            modulo = app.scope->findChild<ModuloOrePanel*>();
            return modulo && modulo->pdfBytes() &&
                   modulo->lettura() == ModuloOrePanel::Lettura::loaded;
        }));
        const QImage ore = documentShot(app, modulo, QStringLiteral("modulo-ore-") + name + ".png");
        VERIFY_SHOT(test::themeFault(
            ore, dark, test::placeIn(modulo->findChild<PanelBar*>(), app.scope.get())));

        QVERIFY(app.press(modulo->mailButton()));
        app.playOut();
        // Checked before the picture is taken, because the offer is later searched for inside this
        // box.
        QWidget* box = modulo->scontriniBox();
        QVERIFY(box && box->isVisible());
        // On a phone the window is grabbed as it is, without waiting for a visible PDF view; on a
        // desktop the document stands beside the composer and has to be drawn first.
        const QImage mail = size.width() < 600
                                ? app.scope->grab().toImage()
                                : documentShot(app, modulo->split(),
                                               QStringLiteral("modulo-ore-mail-") + name + ".png");
        // For a phone this is the only save. On a desktop it writes the same file again, now with
        // the result checked.
        QVERIFY(test::saveShot(mail, QStringLiteral("modulo-ore-mail-") + name + ".png"));
        // The composer follows the theme above the signature, which sits on the mail's white
        // paper in either theme.
        MailComposer* composer = modulo->split()->composer();
        // QRect's bottom is inclusive, hence the 1 taken off: with the signature's parent starting
        // at 500, the checked area ends at 499. With the signature hidden the whole composer is
        // checked.
        QRect themed = test::placeIn(composer, app.scope.get());
        if (composer->signatureView()->isVisible())
            themed.setBottom(
                test::placeIn(composer->signatureView()->parentWidget(), app.scope.get()).top() -
                1);
        VERIFY_SHOT(test::themeFault(mail, dark, themed));
        ToneText* offer = shownText(
            box, QStringLiteral("C'è 1 scontrino di Novembre 2026 per Condominio Le Betulle "
                                "— vuoi allegare anche il modulo scontrini?"));
        // Has to come before placeIn, which needs a widget; a different count, month or client
        // name in the text ends the test here.
        QVERIFY(offer);
        VERIFY_SHOT(test::contrastFault(mail, test::placeIn(offer, app.scope.get()), 4.5));
    }
};

VELLUTARA_TEST_MAIN(TestRegistroDocumentiShots)
#include "tst_registro_documenti_shots.moc"
