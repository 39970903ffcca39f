// The work entry form over the stand-in: the price-list lookup (what it asks, what it fills,
// the hint, a late answer dropped), the site choice against a new site's name, what enables
// the save, the bodies of a creation and of a change (an emptied amount cleared, an unreadable
// one refused), a save the service refuses, and the subtitle of a change that names the site
// once the sites arrive.

#include "controls/capped_scroll.h"
#include "controls/form_blocks.h"
#include "controls/v_button.h"
#include "controls/v_select.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "labelled.h"
#include "registro_app.h"
#include "shots.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QScrollBar>
#include <QTest>

using namespace vellutara;
using test::kRegistro;
using test::kTariffario;
using test::waitUntil;

namespace {

const service::Json kOrarioEViaggio =
    service::Json::array({{{"voce", "Tariffa oraria"}, {"unita", "h"}, {"prezzo", 30}},
                          {{"voce", "Viaggio"}, {"unita", "%"}, {"prezzo", 20}},
                          {{"voce", "Rimborso km"}, {"unita", "€/km"}, {"prezzo", 0.45}}});

QString textOf(VoceForm* form, const QString& label) {
    return form->field(label)->text();
}

// What the menu does when an item is picked.
void chooseItem(VSelect* select, qint64 value) {
    select->options().onChanged(QVariant(value));
}

}  // namespace

class TestVoceForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // From a site dialog: day, client and site preset; the lookup names both and its rates
    // fill the three disabled rate fields.
    void presetLookup() {
        test::RegistroApp app;
        QVERIFY(app.start());
        app.tariffario(kOrarioEViaggio);
        app.screen()->_openAdd(QStringLiteral("2026-03-02"), 4, 6);
        VoceForm* form = app.form();
        QVERIFY(form);
        QVERIFY(waitUntil([&] {
            app.settle();
            return form->tariffeApplicate();
        }));
        const auto lookups = app.sent(QStringLiteral("GET"), kTariffario);
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups[0].queryValue(QStringLiteral("clienteId")), QStringLiteral("4"));
        QCOMPARE(lookups[0].queryValue(QStringLiteral("cantiereId")), QStringLiteral("6"));
        QCOMPARE(textOf(form, QStringLiteral("Tariffa lavoro €/h")), QStringLiteral("30"));
        QCOMPARE(textOf(form, QStringLiteral("Tariffa viaggio €/h")), QStringLiteral("36"));
        QCOMPARE(textOf(form, QStringLiteral("Rimborso €/km")), QStringLiteral("0,45"));
        QVERIFY(!form->field(QStringLiteral("Tariffa lavoro €/h"))->isEnabled());
        QVERIFY(form->hint().startsWith(QStringLiteral("Tariffe applicate dal tariffario")));
        QCOMPARE(form->giorno(), QStringLiteral("2026-03-02"));
        QVERIFY(form->canSave());
    }

    // Opened from the page: no client, no lookup, nothing to save; a client whose list has
    // only an hourly item fills that rate alone; a client without any leaves the hint saying so.
    void noPreset() {
        test::RegistroApp app;
        QVERIFY(app.start());
        app.service.clearReceived();
        QVERIFY(app.press(app.screen()->aggiungiButton()));
        VoceForm* form = app.form();
        QVERIFY(form);
        app.advance(200);
        QVERIFY(app.sent(kTariffario).isEmpty());
        QCOMPARE(form->hint(),
                 QStringLiteral("Scegli un cliente per applicare automaticamente le sue tariffe."));
        QVERIFY(!form->cantiereSelect()->isSelectActive());
        QVERIFY(!form->nuovaCommessaField()->isEnabled());
        QVERIFY(!form->saveButton()->options().onPressed);
        QCOMPARE(form->giorno(), isoDay(QDate::currentDate()));

        app.tariffario(service::Json::array({{{"voce", "Costo orario"}, {"prezzo", 27.5}}}));
        chooseItem(form->clienteSelect(), 3);
        QVERIFY(waitUntil([&] {
            app.settle();
            return form->tariffeApplicate();
        }));
        QCOMPARE(textOf(form, QStringLiteral("Tariffa lavoro €/h")), QStringLiteral("27,5"));
        QCOMPARE(textOf(form, QStringLiteral("Tariffa viaggio €/h")), QString());
        QCOMPARE(textOf(form, QStringLiteral("Rimborso €/km")), QString());
        QVERIFY(form->cantiereSelect()->isSelectActive());
        QVERIFY(waitUntil([&] {
            app.settle();
            return form->cantiereSelect()->options().items.size() == 2;
        }));

        // Another client with no price list: the rates found stay, the hint says none was.
        app.tariffario(service::Json::array());
        chooseItem(form->clienteSelect(), 5);
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.sent(kTariffario).size() == 2;
        }));
        app.advance(100);
        QVERIFY(!form->tariffeApplicate());
        QVERIFY(form->hint().startsWith(QStringLiteral("Nessuna tariffa trovata")));
        QCOMPARE(textOf(form, QStringLiteral("Tariffa lavoro €/h")), QStringLiteral("27,5"));
    }

    // Quick changes of client: only the last lookup's answer is written.
    void lateAnswerDropped() {
        test::RegistroApp app;
        QVERIFY(app.start());
        app.screen()->_openAdd(QStringLiteral("2026-03-02"));
        VoceForm* form = app.form();
        QVERIFY(form);
        app.tariffario(service::Json::array({{{"voce", "Tariffa oraria"}, {"prezzo", 99}}}), 400);
        app.tariffario(service::Json::array({{{"voce", "Tariffa oraria"}, {"prezzo", 31}}}));
        chooseItem(form->clienteSelect(), 1);
        chooseItem(form->clienteSelect(), 2);
        QVERIFY(waitUntil([&] {
            app.advance(50);
            return app.sent(kTariffario).size() == 2 && form->tariffeApplicate();
        }));
        QTest::qWait(600);
        app.settle();
        QCOMPARE(textOf(form, QStringLiteral("Tariffa lavoro €/h")), QStringLiteral("31"));
    }

    // A site chosen and a new site's name exclude each other; a name of blanks saves nothing;
    // a creation with a name sends it and no site id, adds the site and refreshes the month.
    void newSite() {
        test::RegistroApp app;
        QVERIFY(app.start());
        app.screen()->_openAdd(QStringLiteral("2026-03-02"), 1, 1);
        VoceForm* form = app.form();
        QVERIFY(form);
        QVERIFY(form->canSave());

        app.type(form->nuovaCommessaField(), QStringLiteral("   "));
        QCOMPARE(form->cantiereId(), std::optional<qint64>(1));
        app.type(form->nuovaCommessaField(), QStringLiteral("Box auto "));
        QCOMPARE(form->cantiereId(), std::nullopt);
        QVERIFY(!form->cantiereSelect()->options().value.isValid());
        QVERIFY(form->canSave());

        chooseItem(form->cantiereSelect(), 2);
        QCOMPARE(form->nuovaCommessaField()->text(), QString());
        QCOMPARE(form->cantiereId(), std::optional<qint64>(2));

        form->cantiereSelect()->setValue({});
        app.type(form->nuovaCommessaField(), QStringLiteral("Box auto "));
        app.type(form->field(QStringLiteral("Ore lavoro")), QStringLiteral("6,5"));
        app.service.clearReceived();
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        const service::Json body = app.sentBody(QStringLiteral("POST"), kRegistro);
        QCOMPARE(body.value("cantiereNome", std::string()), std::string("Box auto"));
        QVERIFY(!body.contains("cantiereId"));
        QCOMPARE(body.value("oreLavoro", 0.0), 6.5);
        QCOMPARE(body.value("statoFatturazione", std::string()), std::string("Da fatturare"));
        QVERIFY(app.toasts().contains(QStringLiteral("Lavorazione aggiunta.")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.sent(QStringLiteral("GET"), kRegistro).isEmpty();
        }));
    }

    // A change: the amounts shown by the field rule, an emptied one sent as null, an absent
    // billing state sent as the first one, a typo refused before anything is sent.
    void change() {
        test::RegistroApp app;
        QVERIFY(app.start());
        QVERIFY(!app.screen()->mese().voci.empty());
        const Rec existing = app.screen()->mese().voci.front();
        const Rec voce = Rec::of(Json{{"id", existing.id()},
                                      {"data", existing.s("data").toStdString()},
                                      {"cliente_id", existing.i("cliente_id")},
                                      {"cantiere_id", existing.i("cantiere_id")},
                                      {"ore_lavoro", 8},
                                      {"tariffa_lavoro", 32.5},
                                      {"ore_viaggio", 2.5},
                                      {"km", "bad"},
                                      {"note", "Nota"}});
        app.service.clearReceived();
        app.screen()->_openEdit(voce);
        VoceForm* form = app.form();
        QVERIFY(form);
        QVERIFY(!form->clienteSelect());
        QCOMPARE(textOf(form, QStringLiteral("Ore lavoro")), QStringLiteral("8"));
        QCOMPARE(textOf(form, QStringLiteral("Tariffa lavoro €/h")), QStringLiteral("32,5"));
        QCOMPARE(textOf(form, QStringLiteral("Ore viaggio")), QStringLiteral("2,5"));
        QCOMPARE(textOf(form, QStringLiteral("Km")), QString());
        QVERIFY(form->field(QStringLiteral("Tariffa lavoro €/h"))->isEnabled());
        QCOMPARE(form->statoFatturazione(), QStringLiteral("Da fatturare"));
        QVERIFY(form->subtitle().startsWith(
            app.screen()->clientiById().value(existing.i("cliente_id"))));
        app.advance(200);
        QVERIFY(app.sent(kTariffario).isEmpty());

        app.type(form->field(QStringLiteral("Km")), QStringLiteral("dodici"));
        QVERIFY(app.press(form->saveButton()));
        QCOMPARE(
            form->errorLine()->message(),
            std::optional<QString>(QStringLiteral("Il campo «Km» non contiene un numero valido.")));
        QVERIFY(app.sent(QStringLiteral("PATCH"),
                         kRegistro + QLatin1Char('/') + QString::number(existing.id()))
                    .isEmpty());

        app.type(form->field(QStringLiteral("Km")), QStringLiteral("12"));
        app.type(form->field(QStringLiteral("Ore viaggio")), QString());
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        const service::Json body = app.sentBody(
            QStringLiteral("PATCH"), kRegistro + QLatin1Char('/') + QString::number(existing.id()));
        QVERIFY(body.contains("oreViaggio") && body["oreViaggio"].is_null());
        QCOMPARE(body.value("km", 0.0), 12.0);
        QCOMPARE(body.value("statoFatturazione", std::string()), std::string("Da fatturare"));
        QVERIFY(!body.contains("cantiereId") && !body.contains("cantiereNome"));
        QVERIFY(app.toasts().contains(QStringLiteral("Lavorazione aggiornata.")));
        QVERIFY(waitUntil([&] {
            app.settle();
            for (const Rec& shown : app.screen()->mese().voci) {
                if (shown.id() == existing.id())
                    return shown.dbl("ore_viaggio") == 0 && shown.dbl("km") == 12;
            }
            return false;
        }));
    }

    // A change opened before the list of sites has come: the subtitle names the client, and
    // the site as soon as the list arrives, in the dialog's header too. Light and dark, desktop
    // and phone, kept when VELLUTARA_SHOTS names a folder.
    void subtitleWatchesTheSites_data() { test::addThemeRows(); }
    void subtitleWatchesTheSites() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        test::RegistroApp app;
        // The page's first read of all sites never answers.
        app.service.addRule(
            Json{{"method", "GET"}, {"path", "/api/webchat/cantieri"}, {"action", "hang"}});
        QVERIFY(app.RegistryScreensApp::start(
            [] { return new RegistroLavoriScreen(); }, phone ? QSize(402, 860) : QSize(1440, 900),
            demo::kOwnerEmail, demo::kTotpCode, dark ? VTokens::darkTokens() : VTokens::light()));
        const auto keep = [&](const char* what) {
            app.advance(600);
            const QImage shot = app.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            QVERIFY(test::saveShot(
                shot, QStringLiteral("registro-voce-%1-%2-%3.png")
                          .arg(QLatin1String(what),
                               phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                               dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        };
        QVERIFY(waitUntil([&] {
            app.advance(100);
            return !app.screen()->clienti().empty() && !app.screen()->mese().voci.empty();
        }));
        QVERIFY(app.screen()->cantieri().empty());
        Rec voce = app.screen()->mese().voci.front();
        for (const Rec& each : app.screen()->mese().voci)
            if (each.iN("cantiere_id"))
                voce = each;
        QVERIFY(voce.iN("cantiere_id"));
        const QString cliente = app.screen()->clientiById().value(voce.i("cliente_id"));
        QVERIFY(!cliente.isEmpty());
        app.screen()->_openEdit(voce);
        VoceForm* form = app.form();
        QVERIFY(form);
        QCOMPARE(form->subtitle(), cliente + QStringLiteral(" — "));
        keep("sottotitolo-in-attesa");

        // The sites are read again (as after an assistant's turn), and this time they come.
        app.container().invalidate(cantieriProvider);
        QString sito;
        QVERIFY(waitUntil([&] {
            app.advance(50);
            for (const Cantiere& each : app.screen()->cantieri())
                if (each.i("id") == *voce.iN("cantiere_id"))
                    sito = each.s("nome");
            return !sito.isEmpty();
        }));
        const QString named = cliente + QStringLiteral(" — ") + sito;
        waitUntil([&] {
            app.advance(50);
            return form->subtitle() == named;
        });
        keep("sottotitolo");
        QCOMPARE(form->subtitle(), named);
        QVERIFY(test::textsIn(app.dialog()).contains(named));
    }

    // The service's refusal stays above the button with everything typed; pressing again
    // sends again.
    void refused() {
        test::RegistroApp app;
        QVERIFY(app.start());
        const Rec voce = app.screen()->mese().voci.front();
        const QString path = kRegistro + QLatin1Char('/') + QString::number(voce.id());
        app.service.addRule(Json{{"method", "PATCH"},
                                 {"path", path.toStdString()},
                                 {"action", "status"},
                                 {"status", 422},
                                 {"body", {{"message", "Il mese è già chiuso."}}}});
        app.screen()->_openEdit(voce);
        VoceForm* form = app.form();
        QVERIFY(form);
        app.type(form->field(QStringLiteral("Note")), QStringLiteral("Da rivedere"));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return form->errorLine()->message() == QStringLiteral("Il mese è già chiuso.");
        }));
        QVERIFY(!form->isSaving());
        QCOMPARE(textOf(form, QStringLiteral("Note")), QStringLiteral("Da rivedere"));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QCOMPARE(app.sent(QStringLiteral("PATCH"), path).size(), 2);
    }

    // Opened from the page's button on a full-height window, the form scrolls: its fields keep
    // clear of the scroll bar and "Aggiungi" stands whole in view without scrolling.
    void fieldsAndSaveStayInView_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QSize(1440, 900);
        QTest::newRow("phone") << QSize(402, 860);
    }
    void fieldsAndSaveStayInView() {
        QFETCH(QSize, size);
        test::RegistroApp app;
        QVERIFY(app.start({}, size));
        QVERIFY(app.press(
            test::labelled<VButton>(app.screen(), QStringLiteral("Aggiungi lavorazione"))));
        VoceForm* form = app.form();
        QVERIFY(form);
        app.playOut();
        QVERIFY(test::saveShot(
            app.scope->grab().toImage(),
            QStringLiteral("voce-form-%1.png").arg(size.width() < 600 ? u"phone" : u"desktop")));

        VButton* save = form->saveButton();
        QCOMPARE(save->options().label, QStringLiteral("Aggiungi"));
        QVERIFY(save->isVisible());
        QRect seen(save->mapTo(save->window(), QPoint()), save->size());
        for (QWidget* up = save->parentWidget(); up && up != save->window();
             up = up->parentWidget())
            seen &= QRect(up->mapTo(save->window(), QPoint()), up->size());
        QCOMPARE(seen.size(), save->size());

        auto* scroll = form->findChild<CappedScroll*>();
        QVERIFY(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY2(bar->isVisible(), "the window is tall enough for the whole form");
        const int barLeft = bar->mapTo(form->window(), QPoint()).x();
        for (LField* field : form->findChildren<LField*>()) {
            const int right = field->mapTo(form->window(), QPoint(field->width(), 0)).x();
            QVERIFY2(right + CappedScroll::kBarGap <= barLeft, qPrintable(field->label()));
        }
    }
};

VELLUTARA_TEST_MAIN(TestVoceForm)
#include "tst_voce_form.moc"
