// Pictures of the price-list page, light and dark, desktop and phone: the cards, the item form
// and the printed list's panel, each checked for what a fault in the drawing would break (the
// theme, legible category headings, a form and a document that are drawn at all).

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "kit/pdf_pool.h"
#include "kit/platform_channels.h"
#include "layout/module_scaffold.h"
#include "plugins/printing_plugin.h"
#include "real_printing.h"
#include "registry_screens_app.h"
#include "screens/tariffario/nuovo_scope.h"
#include "screens/tariffario/tariffario_pdf_panel.h"
#include "screens/tariffario/tariffario_screen.h"
#include "screens/tariffario/tariffario_voce_form.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/pdf_view.h"

#include <QScrollArea>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// The page drawn with its lists and the registry's names, its entrance played out; null when
// it did not come.
TariffarioScreen* shownPage(test::RegistryScreensApp& app, QSize size, bool dark) {
    if (!app.start([] { return new TariffarioScreen; }, size, demo::kOwnerEmail, demo::kTotpCode,
                   dark ? VTokens::darkTokens() : VTokens::light()))
        return nullptr;
    auto* screen = static_cast<TariffarioScreen*>(app.page);
    // The content state alone is not enough: clienti and cantieri are waited for as well, because
    // the scope dialog further down chooses among them. An empty list counts as not yet loaded, so
    // a store without clienti or cantieri would end in null.
    const bool shown = waitUntil([&] {
        app.settle();
        return screen->body()->shown() == StatusViewBase::Shown::content &&
               !screen->clienti().empty() && !screen->cantieri().empty();
    });
    app.playOut();
    return shown ? screen : nullptr;
}

}  // namespace

// Each data row builds its own application, takes pictures of the whole scope and then measures
// them. A picture is saved before the checks on it run, so a failing check leaves the file behind
// to look at.
class TestTariffarioShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addSizedThemeRows(QSize(1240, 860), QSize(390, 844)); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // The row's tag ends the file names, which keeps the pictures of one theme and size from
        // overwriting those of another.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // Declared before the application, so it is already in place when the page is built and,
        // locals being destroyed in reverse, still there while the page is torn down.
        test::RealPrinting printing;
        test::RegistryScreensApp app;
        auto* screen = shownPage(app, size, dark);
        QVERIFY(screen);
        const QImage page = app.scope->grab().toImage();
        QVERIFY(test::saveShot(page, QStringLiteral("tariffario-page-") + name + ".png"));
        VERIFY_SHOT(test::themeFault(page, dark));
        // The first category heading reads on its card.
        ToneText* heading = nullptr;
        // The text must match exactly and the widget be visible: a hidden one would have a place
        // but no pixels of its own in the picture.
        for (ToneText* text : screen->findChildren<ToneText*>()) {
            if (text->text() == u"Montaggio in sede" && text->isVisible()) {
                heading = text;
                break;
            }
        }
        QVERIFY(heading);
        // placeIn maps the heading into app.scope, the widget that was grabbed, so the rectangle
        // and the picture share their coordinates.
        VERIFY_SHOT(test::contrastFault(page, test::placeIn(heading, app.scope.get()), 3));

        // Kept for the print button near the end, so this card has to outlive both dialogs opened
        // in between.
        QWidget* card = screen->findChild<QWidget*>(QStringLiteral("lista-generale"));
        app.click(test::labelled<VButton>(card, QStringLiteral("Voce")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog && dialog->findChild<TariffarioVoceForm*>());
        app.playOut();
        const QImage form = app.scope->grab().toImage();
        QVERIFY(test::saveShot(form, QStringLiteral("tariffario-form-") + name + ".png"));
        VERIFY_SHOT(test::blankFault(form, test::placeIn(dialog, app.scope.get())));
        // Popped with an empty QVariant, that is without a result, and seen closed before the next
        // click, which opens another dialog that app.dialog() must find.
        app.openDialog()->pop(QVariant());
        QVERIFY(app.dialogClosed());

        app.click(
            test::labelled<VButton>(screen, {QStringLiteral("Tariffario per cliente/commessa"),
                                             QStringLiteral("Tariffario cliente/commessa")}));
        QWidget* nuovo = app.dialog();
        QVERIFY(nuovo && nuovo->findChild<NuovoScope*>());
        nuovo->findChild<NuovoScope*>()->clienteSelect()->chooseByText(QStringLiteral("3"));
        // The sites depend on the cliente chosen above, so their select is looked up afresh in
        // each poll and may still be null. Three options mark the list as arrived; a change to the
        // demo data for this cliente changes that number.
        QVERIFY(waitUntil([&] {
            app.settle();
            VSelect* sites = nuovo->findChild<NuovoScope*>()->cantiereSelect();
            return sites && sites->options().items.size() == 3;
        }));
        app.playOut();
        const QImage list = app.scope->grab().toImage();
        QVERIFY(test::saveShot(list, QStringLiteral("tariffario-nuovo-") + name + ".png"));
        VERIFY_SHOT(test::blankFault(list, test::placeIn(nuovo, app.scope.get())));
        app.openDialog()->pop(QVariant());
        QVERIFY(app.dialogClosed());

        app.click(test::labelled<VButton>(card, QStringLiteral("Stampa")));
        app.playOut();
        auto* panel = screen->scaffold()->panel()->findChild<TariffarioPdfPanel*>();
        QVERIFY(panel);
        // The printed list comes in stages, awaited in order: the document's bytes, then a visible
        // view, then pixels in it. The later two advance the application by a frame per poll.
        QVERIFY(waitUntil([&] { return panel->pdfBytes().has_value(); }));
        QVERIFY(waitUntil([&] {
            app.advance(app.kFrame);
            PdfView* view = panel->findChild<PdfView*>();
            return view && view->isVisible();
        }));
        // The first page drawn: the preview holds more than its frame and the spinner.
        QVERIFY(waitUntil([&] {
            app.advance(app.kFrame);
            const QImage now = app.scope->grab().toImage();
            return test::paintedShare(
                       now, test::placeIn(panel->findChild<PdfView*>(), app.scope.get())) > 0.2;
        }));
        app.playOut();
        const QImage pdf = app.scope->grab().toImage();
        QVERIFY(test::saveShot(pdf, QStringLiteral("tariffario-pdf-") + name + ".png"));
        VERIFY_SHOT(
            test::blankFault(pdf, test::placeIn(panel->findChild<PdfView*>(), app.scope.get())));
    }

    // A long list: the button under a card's first fifty rows and the one under the first
    // cards, each drawn legibly in the theme.
    void longList_data() { test::addSizedThemeRows(QSize(1440, 900), QSize(390, 844)); }
    void longList() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        Json voci = Json::array();
        // Rows 0 to 119 have no cliente and fill the general card: 50 are shown and 70 left, as
        // the first label says. The other 180 go to clienti 1 to 6, 30 apiece, too few for a
        // button of their own. That makes seven cards, and the second label leaves one of them
        // hidden.
        for (int index = 0; index < 300; ++index) {
            voci.push_back(Json{{"id", 1'000 + index},
                                {"cliente_id", index < 120 ? Json() : Json(1 + index % 6)},
                                {"categoria", index % 3 ? "Manodopera" : "Trasferta Italia"},
                                {"voce", "Voce di listino " + std::to_string(index)},
                                {"unita", "€/ora"},
                                {"prezzo", 20 + index % 30}});
        }
        test::RegistryScreensApp app;
        // Put into the store before the page starts, so its first load already reads the 300 rows.
        app.service.service().store().area(QStringLiteral("tariffario"))["voci"] = voci;
        auto* screen = shownPage(app, size, dark);
        QVERIFY(screen);
        for (const char* label :
             {"Mostra altre 50 voci (ne restano 70)", "Mostra un altro tariffario (ne resta 1)"}) {
            auto* more = test::labelled<VButton>(screen, QString::fromUtf8(label));
            QVERIFY2(more, label);
            // The grab holds what is scrolled into view, so the nearest scroll area above the
            // button is moved first; the margin of 120 keeps the button off the upper and lower
            // edges.
            for (QWidget* at = more->parentWidget(); at; at = at->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(at)) {
                    scroll->ensureWidgetVisible(more, 0, 120);
                    break;
                }
            }
            app.playOut();
            const QImage page = app.scope->grab().toImage();
            const bool cards = QByteArray(label).contains("tariffari");
            QVERIFY(test::saveShot(
                page, QStringLiteral("tariffario-altre-") +
                          (cards ? QStringLiteral("liste-") : QStringLiteral("voci-")) + name +
                          ".png"));
            VERIFY_SHOT(test::themeFault(page, dark));
            const QRect place = test::placeIn(more, app.scope.get());
            // Checked before the contrast, which would mean nothing for a button lying partly
            // outside the picture.
            QVERIFY2(QRect(QPoint(), page.size()).contains(place), label);
            VERIFY_SHOT(test::contrastFault(page, place, 3));
        }
    }
};

VELLUTARA_TEST_MAIN(TestTariffarioShots)
#include "tst_tariffario_shots.moc"
