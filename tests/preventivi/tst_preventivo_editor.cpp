// The quote editor's page over the stand-in: the totals and the mutually clearing discounts,
// the linked instalment fields, the line table's count, recurring items and free units, the
// payment terms in custom mode, a quote another user is editing, and the width rule of the
// two columns.

#include "../widgets/registry_screens_app.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_popover.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "screens/preventivi/preventivo_piano.h"
#include "screens/preventivi/preventivo_righe.h"
#include "shots.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QTest>

using namespace vellutara;
using test::RegistryScreensApp;
using test::waitUntil;

namespace {

constexpr qint64 kQuoteHeldElsewhere = 103;
constexpr qint64 kQuoteToEdit = 102;

class EditorApp : public RegistryScreensApp {
public:
    // The editor ends (keeping its work, giving its lock back) while the session still stands.
    ~EditorApp() {
        delete page;
        test::settle(30, 1);
    }
    bool open(RichiestaEditor request, QSize size = QSize(1400, 900),
              const VTokens& tokens = VTokens::light()) {
        if (!start([request] { return new PreventivoEditorPage(request, {}); }, size,
                   demo::kOwnerEmail, demo::kTotpCode, tokens))
            return false;
        return waitUntil([this] {
            test::settle(50, 1);
            return editor()->state() && editor()->state()->loaded() && editor()->righe();
        });
    }
    PreventivoEditorPage* editor() const { return static_cast<PreventivoEditorPage*>(page); }
    VTextField* field(const QString& label) const {
        return test::labelled<VTextField>(page, label);
    }
    // The text shown under a screen reader's name.
    QString shown(const QString& name) const {
        for (auto* text : page->findChildren<ToneText*>())
            if (text->objectName() == name && text->isVisibleTo(page))
                return text->text();
        return QStringLiteral("<none>");
    }
    bool press(const QString& label) const {
        auto* button = test::labelled<VButton>(page, label);
        if (!button || !button->options().onPressed)
            return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        test::settle(30, 1);
        return true;
    }
};

class TestPreventivoEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The page's icons and type, as the App draws them (the pictures show them).
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // Lines and discounts typed into the page give the exact totals; typing one discount
    // empties the other.
    void totalsFollowTypedLinesAndDiscounts() {
        EditorApp app;
        QVERIFY(app.open({.mode = QuoteMode::create}));
        PreventivoRighe* righe = app.editor()->righe();
        QCOMPARE(righe->rowCount(), 1);
        QCOMPARE(app.shown(QStringLiteral("Numero di righe")), QStringLiteral("1 riga"));
        auto* row = righe->row(0);
        auto fields = row->findChildren<VTextField*>();
        // Description, quantity, price.
        fields[1]->replaceText(QStringLiteral("10"));
        fields[2]->replaceText(QStringLiteral("100,5"));
        QCOMPARE(app.shown(QStringLiteral("Totale")), eur(1005.0));
        app.field(QStringLiteral("Sconto €"))->replaceText(QStringLiteral("50"));
        QCOMPARE(app.shown(QStringLiteral("Totale")), eur(955.0));
        app.field(QStringLiteral("Sconto %"))->replaceText(QStringLiteral("10"));
        QCOMPARE(app.field(QStringLiteral("Sconto €"))->text(), QString());
        QCOMPARE(app.shown(QStringLiteral("Sconto")), QStringLiteral("-") + eur(100.5));
        QCOMPARE(app.shown(QStringLiteral("Totale")), eur(904.5));
        // A discount larger than the subtotal leaves a total of zero, not a negative one.
        app.field(QStringLiteral("Sconto €"))->replaceText(QStringLiteral("2000"));
        QCOMPARE(app.shown(QStringLiteral("Totale")), eur(0.0));

        for (int i = 0; i < 2; ++i) QVERIFY(app.press(QStringLiteral("Aggiungi riga")));
        QCOMPARE(righe->rowCount(), 3);
        QCOMPARE(app.shown(QStringLiteral("Numero di righe")), QStringLiteral("3 righe"));
    }

    // A quote of 355 lines of half quantities less 5 %: the page shows the exact sums, each
    // rounded once as it is shown, worked out here in half cents (every quantity is n + ½,
    // every price whole cents). Rounding each line first would show a total of 86.779,89 €.
    // Light and dark, desktop and phone, kept when VELLUTARA_SHOTS names a folder.
    void longQuoteShowsItsExactTotals_data() { test::addThemeRows(); }
    void longQuoteShowsItsExactTotals() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        EditorApp app;
        service::Json lines = service::Json::array();
        qint64 halfCents = 0;
        for (int i = 1; i <= 355; ++i) {
            lines.push_back({{"descrizione", "Voce " + std::to_string(i)},
                             {"quantita", (i % 7) + 0.5},
                             {"prezzoUnitario", 12.75 + (i % 41) * 3.1},
                             {"unita", "mq"}});
            halfCents += qint64(2 * (i % 7) + 1) * (1275 + 310 * (i % 41));
        }
        for (service::Json& quote :
             app.service.service().store().area(QStringLiteral("preventivi"))["preventivi"]) {
            if (quote.value("id", 0) != kQuoteToEdit)
                continue;
            quote["righe_json"] = lines.dump();
            quote.erase("sconto_valore");
            quote["sconto_percentuale"] = 5;
        }
        QVERIFY(app.open({.id = kQuoteToEdit, .mode = QuoteMode::edit},
                         phone ? QSize(402, 860) : QSize(1440, 900),
                         dark ? VTokens::darkTokens() : VTokens::light()));
        QVERIFY(waitUntil([&] { return app.editor()->righe()->rowCount() == 355; }));
        // The totals in view, for the picture (twice: the rows above settle their heights).
        for (int pass = 0; pass < 2; ++pass) {
            for (auto* text : app.page->findChildren<ToneText*>()) {
                if (text->objectName() != QStringLiteral("Totale"))
                    continue;
                for (QWidget* up = text->parentWidget(); up; up = up->parentWidget()) {
                    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                        scroll->ensureWidgetVisible(text, 0, 160);
                        break;
                    }
                }
            }
            test::settle(300, 3);
        }
        const QImage shot = app.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("preventivo-totali-355-righe-%1-%2.png")
                                   .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        QCOMPARE(app.shown(QStringLiteral("Subtotale")), eur(double((halfCents + 1) / 2) / 100));
        QCOMPARE(app.shown(QStringLiteral("Sconto")),
                 QStringLiteral("-") + eur(double((halfCents + 20) / 40) / 100));
        QCOMPARE(app.shown(QStringLiteral("Totale")),
                 eur(double((halfCents * 19 + 20) / 40) / 100));
        QCOMPARE(app.shown(QStringLiteral("Totale")), eur(86778.20));
    }

    // Typing a percentage writes the amount and typing the amount writes the percentage;
    // removing the last instalment brings back the empty box and hides the coverage line.
    void instalmentFieldsAreLinked() {
        EditorApp app;
        QVERIFY(app.open({.mode = QuoteMode::create}));
        auto fields = app.editor()->righe()->row(0)->findChildren<VTextField*>();
        fields[2]->replaceText(QStringLiteral("2500"));
        PreventivoPiano* piano = app.editor()->piano();
        QVERIFY(piano->vuoto()->isVisible());
        QVERIFY(app.press(QStringLiteral("Aggiungi rata")));
        QCOMPARE(piano->rowCount(), 1);
        QVERIFY(!piano->vuoto()->isVisible());
        piano->row(0)->percentuale()->replaceText(QStringLiteral("40"));
        QCOMPARE(piano->row(0)->importo()->text(), QStringLiteral("1000"));
        piano->row(0)->importo()->replaceText(QStringLiteral("500"));
        QCOMPARE(piano->row(0)->percentuale()->text(), QStringLiteral("20"));
        QVERIFY(piano->copertura()->isVisible());
        QVERIFY(piano->copertura()->text().startsWith(QStringLiteral("Le rate coprono 20%")));

        piano->row(0)->percentuale()->replaceText(QStringLiteral("100"));
        QCOMPARE(piano->copertura()->text(), QStringLiteral("Le rate coprono tutto il totale."));

        auto* remove = test::labelled<QWidget>(piano, QStringLiteral("Rimuovi rata"));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
        test::settle(30, 1);
        QCOMPARE(piano->rowCount(), 0);
        QVERIFY(piano->vuoto()->isVisible());
        QVERIFY(!piano->copertura()->isVisible());
    }

    // A new quote's blank line gives way to the chosen recurring item; an item with an empty
    // unit shows "pz" but keeps the unit empty; "Altra..." turns the unit into a text field.
    void recurringItemsAndFreeUnits() {
        EditorApp app;
        QVERIFY(app.open({.mode = QuoteMode::create}));
        PreventivoRighe* righe = app.editor()->righe();
        QVERIFY(waitUntil([&] { return !righe->voci().empty(); }));
        QVERIFY(righe->vociButton()->isVisible());
        const auto voci = righe->voci();
        righe->aggiungiVoce(voci.front());
        QCOMPARE(righe->rowCount(), 1);
        QCOMPARE(app.editor()->state()->form().righe[0].descrizione, voci.front().s("descrizione"));
        const Rec* senzaUnita = nullptr;
        for (const Rec& voce : voci)
            if (voce.has("unita") && voce.s("unita").isEmpty())
                senzaUnita = &voce;
        QVERIFY(senzaUnita);
        righe->aggiungiVoce(*senzaUnita);
        QCOMPARE(righe->rowCount(), 2);
        auto* select = qobject_cast<VSelect*>(righe->row(1)->unitControl());
        QVERIFY(select);
        QCOMPARE(select->options().value.toString(), QStringLiteral("pz"));
        QCOMPARE(app.editor()->state()->form().righe[1].unita, QString());

        select->options().onChanged(QStringLiteral("\x01altra"));
        QVERIFY(righe->row(1)->showsFreeUnit());
        auto* free = qobject_cast<VTextField*>(righe->row(1)->unitControl());
        QVERIFY(free);
        QCOMPARE(free->text(), QString());
        free->replaceText(QStringLiteral("cm"));
        QCOMPARE(app.editor()->state()->form().righe[1].unita, QStringLiteral("cm"));
    }

    // A quote another user is editing opens read-only: the banner names the holder, nothing
    // can be changed, no remove button shows and the unsaved badge stays hidden.
    void lockedByAnotherUserIsReadOnly() {
        EditorApp app;
        QVERIFY(app.open({.id = kQuoteHeldElsewhere, .mode = QuoteMode::edit}));
        QVERIFY(waitUntil([&] { return app.editor()->state()->readOnly(); }));
        test::settle(50, 1);
        bool banner = false;
        for (auto* text : app.page->findChildren<ToneText*>())
            banner |= text->text().contains(QStringLiteral("luca.bassi@edilbassi.it")) &&
                      text->isVisible();
        QVERIFY(banner);
        QVERIFY(!app.field(QStringLiteral("Titolo / oggetto"))->isEnabled());
        QVERIFY(!app.field(QStringLiteral("Sconto %"))->isEnabled());
        auto* salva = test::labelled<VButton>(app.page, QStringLiteral("Salva"));
        QVERIFY(salva && !salva->options().onPressed);
        for (auto* field : app.editor()->righe()->findChildren<VTextField*>())
            QVERIFY(!field->isEnabled());
        for (auto* remove : app.page->findChildren<QWidget*>())
            if (remove->accessibleName() == u"Rimuovi riga")
                QVERIFY(!remove->isVisible());
        QVERIFY(!test::labelled<QWidget>(app.page, QStringLiteral("Non salvato")));
    }

    void columnsFollowTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("two");
        QTest::newRow("phone-ish") << 900 << false;
        QTest::newRow("wide") << 1700 << true;
    }
    void columnsFollowTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, two);
        EditorApp app;
        QVERIFY(app.open({.id = kQuoteToEdit, .mode = QuoteMode::edit}, QSize(width, 900)));
        test::settle(100, 2);
        QCOMPARE(app.editor()->dueColonne(), two);
        if (two)
            QCOMPARE(app.editor()->colonnaDestra()->width(), PreventivoEditorPage::kColonnaDestra);
    }

    // A payment text outside the presets opens in custom mode; going back to the presets
    // shows no choice and keeps the text.
    void customPaymentTextOpensInCustomMode() {
        EditorApp app;
        QVERIFY(app.open({.mode = QuoteMode::create}));
        PreventivoEditorState* state = app.editor()->state();
        state->form().apply(
            Json{{"clienteNome", "Alfa"}, {"modalitaPagamentoTesto", "Bonifico a 90 giorni"}});
        state->touch([](PreventivoForm&) {});
        PreventivoPiano* piano = app.editor()->piano();
        QVERIFY(piano->testoPersonalizzato()->isVisible());
        QCOMPARE(piano->testoPersonalizzato()->text(), QStringLiteral("Bonifico a 90 giorni"));
        QVERIFY(app.press(QStringLiteral("Torna alle modalità predefinite")));
        QVERIFY(piano->presetSelect()->isVisible());
        QVERIFY(!piano->presetSelect()->options().value.isValid());
        QCOMPARE(state->form().modalitaPagamentoTesto, QStringLiteral("Bonifico a 90 giorni"));
    }

    // A load that fails, whether the request, the answer's shape or a figure no real quote
    // holds (its amount, a line's quantity or price, an instalment's amount or day), says so
    // and offers a new try and a way back instead of spinning for ever, or opening a quote of
    // 1e308 pieces whose total prints as the end of the range.
    void aFailedLoadOffersRetryAndAWayBack_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("fields");  // set on the stand-in's quote, sent whole
        QTest::newRow("tipi sbagliati")
            << 200 << QByteArray(R"({"preventivo": {"id": 102, "anno": "duemila", "righe": 7}})")
            << QByteArray();
        QTest::newRow("servizio non disponibile") << 503 << QByteArray() << QByteArray();
        const auto impossible = [](const char* name, const char* fields) {
            QTest::newRow(name) << 200 << QByteArray() << QByteArray(fields);
        };
        impossible("importo 1e16", R"({"importo": 1e16})");
        impossible("sconto NaN", R"({"sconto_valore": "NaN"})");
        // Lines and instalments travel as JSON texts inside the quote.
        const auto within = [](const char* key, const service::Json& element) {
            return service::Json{{key, service::Json::array({element}).dump()}}.dump();
        };
        const std::string lines[] = {
            within("righe_json",
                   {{"descrizione", "Posa"}, {"quantita", 1e308}, {"prezzoUnitario", 10}}),
            within("righe_json",
                   {{"descrizione", "Posa"}, {"quantita", 1}, {"prezzoUnitario", "12,50"}}),
            within("piano_pagamenti_json", {{"tipo", "Saldo"},
                                            {"percentuale", 100},
                                            {"importo", 1.23e29},
                                            {"scadenza", "2026-12-15"}}),
            within("piano_pagamenti_json", {{"tipo", "Saldo"},
                                            {"percentuale", 100},
                                            {"importo", 10},
                                            {"scadenza", "2026-02-30"}}),
        };
        impossible("quantita 1e308", lines[0].c_str());
        impossible("prezzo con la virgola", lines[1].c_str());
        impossible("rata di 1.23e29", lines[2].c_str());
        impossible("rata al 30 febbraio", lines[3].c_str());
    }
    void aFailedLoadOffersRetryAndAWayBack() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, fields);
        EditorApp app;
        service::Json rule{{"method", "GET"},
                           {"path", "/api/webchat/preventivi/102"},
                           {"action", "status"},
                           {"status", status}};
        if (!body.isEmpty())
            rule["body"] = service::Json::parse(body.toStdString());
        for (const service::Json& quote :
             app.service.service().store().area(QStringLiteral("preventivi"))["preventivi"]) {
            if (!fields.isEmpty() && quote.value("id", 0) == kQuoteToEdit) {
                service::Json changed = quote;
                changed.update(service::Json::parse(fields.toStdString()));
                rule["body"] = service::Json{{"preventivo", changed}};
            }
        }
        app.service.addRule(rule);
        bool closed = false;
        QVERIFY(app.start([&closed] {
            return new PreventivoEditorPage({.id = kQuoteToEdit, .mode = QuoteMode::edit},
                                            {.onClose = [&closed] {
                                                closed = true;
                                            }});
        }));
        const auto failed = [&] {
            for (auto* text : app.page->findChildren<ToneText*>())
                if (text->isVisible() &&
                    text->text().startsWith(QStringLiteral("Impossibile caricare il preventivo")))
                    return true;
            return false;
        };
        QVERIFY(waitUntil([&] {
            test::settle(50, 1);
            return failed();
        }));
        QVERIFY(app.press(QStringLiteral("Chiudi")));
        QVERIFY(closed);

        // The rule is used up: the new try reads the quote.
        QVERIFY(app.press(QStringLiteral("Riprova")));
        QVERIFY(waitUntil([&] {
            test::settle(50, 1);
            return app.editor()->righe() && app.field(QStringLiteral("Titolo / oggetto"));
        }));
        QVERIFY(!failed());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPreventivoEditor)
#include "tst_preventivo_editor.moc"
