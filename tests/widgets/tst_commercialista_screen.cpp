// The accountant's page over the stand-in service: the assistant column from a body of 860
// pixels on, the regime badge's lights and when the section is left out, cards without data,
// communications without a summary, and the checklist toggle sending the negation of what was
// last drawn, then showing the service's new state.

#include "bells_app.h"
#include "controls/common_blocks.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_stat_card.h"
#include "demo_accounts.h"
#include "labelled.h"
#include "screens/commercialista/commercialista_colours.h"
#include "screens/commercialista/commercialista_screen.h"
#include "suite_main.h"

#include <QLabel>

using namespace vellutara;
using namespace vellutara::test;
using service::Json;

namespace {

// The complete answer of the service that the tests start from; they erase or overwrite parts of
// their own copy. Some fields are odd on purpose: "done" comes once as the number 1 and once as a
// boolean, and the second communication has an empty "riepilogo".
Json overview() {
    return Json{
        {"fatturato", {{"anno", 2026}, {"totale", 184350.4}}},
        {"salvadanaio", {{"totaleAccantonato", 27652.56}}},
        {"semaforo",
         {{"applicabile", true}, {"colore", "giallo"}, {"messaggio", "Al 72% della soglia."}}},
        {"scadenze", Json::array({Json{{"sintesi", "16/12/2026 — F24 IVA"}}})},
        {"checklist", Json::array({Json{{"id", 7}, {"adempimento", "Estratti conto"}, {"done", 1}},
                                   Json{{"id", 8}, {"adempimento", "DURC"}, {"done", false}}})},
        {"comunicazioni",
         Json::array({Json{{"oggetto", "Liquidazione IVA"}, {"riepilogo", "Conferma F24."}},
                      Json{{"oggetto", "Inventario"}, {"riepilogo", ""}}})}};
}

// Puts the accountant's page into a signed-in app and finds its widgets. Call seed() before
// open(), since opening the page waits for the overview; the finders below read what is drawn at
// the moment of the call, so their results should be fetched again after a reload.
class AccountantApp : public BellsApp {
public:
    // Null until open() has started the app and signed in; from then on the widget whose layout it
    // joins owns it.
    CommercialistaScreen* screen = nullptr;

    // The same answer goes under both slugs, so a test doesn't depend on which of the two the page
    // asks for.
    void seed(const Json& answer) {
        Json& area = service.service().store().area(QStringLiteral("commercialista"));
        for (const char* slug : {"edil-ferri", "ferri-restauri"}) area["overview"][slug] = answer;
    }

    // True means that the page has settled, on content or on an error; a test that cares which
    // must check it itself.
    bool open(QSize size = QSize(1100, 900)) {
        if (!start({}, size) || !signIn(demo::kOfficeEmail))
            return false;
        strip->hide();
        // The page under test takes the router's place in the layout; the pointer is cleared so
        // that nothing reaches the deleted router through it.
        delete router;
        router = nullptr;
        screen = new CommercialistaScreen;
        scope->child()->layout()->addWidget(screen);
        return shown();
    }

    // An error ends the wait as content does, so the tests of failures can use open() too instead
    // of running into the timeout.
    bool shown() {
        return waitUntil([this] {
            advance(kFrame);
            auto* view = static_cast<StatusViewBase*>(screen->overview());
            return view->shown() == StatusViewBase::Shown::content ||
                   view->shown() == StatusViewBase::Shown::error;
        });
    }

    // Resizes the window until the page's body is `width` wide.
    bool bodyWidth(int width) {
        QWidget* body = screen->assistantColumn()->parentWidget();
        // Each pass changes the window by what the body still lacks: for a body of 900 and a
        // target of 860 the window shrinks by 40. The layout may not pass the whole difference on
        // at once, hence up to four passes, with a frame after each to let it settle.
        for (int attempt = 0; attempt < 4 && body->width() != width; ++attempt) {
            scope->resize(scope->width() + width - body->width(), scope->height());
            advance(kFrame);
        }
        return body->width() == width;
    }

    // Searches the content at any depth; without content the list is empty, so callers need no
    // null check.
    template <class W>
    QList<W*> inContent() const {
        QWidget* content = static_cast<StatusViewBase*>(screen->overview())->content();
        return content ? content->findChildren<W*>() : QList<W*>();
    }

    // Null when no badge has that label, which is how regimeLights() sees that the section is left
    // out.
    VBadge* regimeBadge() const {
        for (VBadge* badge : inContent<VBadge>()) {
            if (badge->options().label.startsWith(QStringLiteral("Regime forfettario")))
                return badge;
        }
        return nullptr;
    }

    // All label texts come first, then the tone texts, so the order is not the one on the page;
    // use it for containment and counts.
    QStringList texts() const {
        QStringList found;
        for (QLabel* label : inContent<QLabel>()) found << label->text();
        for (ToneText* text : inContent<ToneText>()) found << text->text();
        return found;
    }
};

class TestCommercialistaScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void assistantColumnFrom860() {
        AccountantApp app;
        app.seed(overview());
        QVERIFY(app.open());
        struct Case {
            int width;
            bool assistant;
        };
        // The second 859 checks that the column also goes away again when a wide window shrinks.
        for (const Case& c : {Case{859, false}, Case{860, true}, Case{859, false}}) {
            QVERIFY(app.bodyWidth(c.width));
            QCOMPARE(app.screen->assistantColumn()->isVisible(), c.assistant);
        }
        // Wide, the overview and the column share the row 3 : 2 around the gap.
        QVERIFY(app.bodyWidth(1016));
        // 400 is two fifths of 1000, which leaves 16 of the 1016 pixels for the gap.
        QCOMPARE(app.screen->assistantColumn()->width(), 400);
    }

    void regimeLights_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("applicabile");
        QTest::addColumn<QString>("colore");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QRgb>("light");
        QTest::newRow("verde") << true << true << "verde" << true << QRgb(0xFF059669);
        QTest::newRow("giallo") << true << true << "giallo" << true << QRgb(0xFFD97706);
        QTest::newRow("rosso") << true << true << "rosso" << true << QRgb(0xFFDC2626);
        // An unknown word changes only the colour: the label still says "blu" while the badge is
        // green.
        QTest::newRow("unknown takes verde") << true << true << "blu" << true << QRgb(0xFF059669);
        // The zero colour is a filler, compared only when there is a badge.
        QTest::newRow("not applicable") << true << false << "rosso" << false << QRgb(0);
        QTest::newRow("absent") << false << false << "" << false << QRgb(0);
    }
    void regimeLights() {
        QFETCH(bool, present);
        QFETCH(bool, applicabile);
        QFETCH(QString, colore);
        QFETCH(bool, shown);
        QFETCH(QRgb, light);
        Json answer = overview();
        if (present) {
            answer["semaforo"]["applicabile"] = applicabile;
            answer["semaforo"]["colore"] = colore.toStdString();
        } else {
            // Without the whole object, the row's "applicabile" and "colore" go unused.
            answer.erase("semaforo");
        }
        AccountantApp app;
        app.seed(answer);
        QVERIFY(app.open());
        VBadge* badge = app.regimeBadge();
        QCOMPARE(badge != nullptr, shown);
        // The message has to come and go together with the badge.
        QCOMPARE(app.texts().contains(QStringLiteral("Al 72% della soglia.")), shown);
        if (badge) {
            QCOMPARE(badge->options().label,
                     QStringLiteral("Regime forfettario — semaforo ") + colore);
            QCOMPARE(badge->color(), QColor::fromRgba(light));
        }
    }

    void missingFiguresAndSummaries() {
        Json answer = overview();
        answer.erase("fatturato");
        answer["scadenze"] = Json::array();
        AccountantApp app;
        app.seed(answer);
        QVERIFY(app.open());
        const QList<VStatCard*> cards = app.inContent<VStatCard>();
        // Both cards stay when the turnover is missing; its value becomes a dash.
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->options().label, QStringLiteral("Fatturato incassato "));
        QCOMPARE(cards[0]->options().value, QStringLiteral("—"));
        QCOMPARE(cards[1]->options().value, QStringLiteral("27.652,56 €"));
        const QStringList texts = app.texts();
        QVERIFY(texts.contains(QStringLiteral("Nessuna scadenza imminente rilevata.")));
        // A communication with an empty summary shows its subject alone.
        QVERIFY(texts.contains(QStringLiteral("Inventario")));
        QVERIFY(texts.contains(QStringLiteral("Conferma F24.")));
        // A null QString equals an empty one, so this finds any label left blank, such as one made
        // for the empty summary.
        QCOMPARE(texts.count(QString()), 0);
    }

    void checklistToggleSendsTheNegation() {
        AccountantApp app;
        app.seed(overview());
        QVERIFY(app.open());
        const QList<VCheckbox*> boxes = app.inContent<VCheckbox>();
        QCOMPARE(boxes.size(), 2);
        // "done" given as 1 is ticked and struck through.
        QVERIFY(boxes[0]->value());
        QVERIFY(!boxes[1]->value());
        QLabel* done = nullptr;
        for (QLabel* label : app.inContent<QLabel>()) {
            if (label->text() == QStringLiteral("Estratti conto"))
                done = label;
        }
        QVERIFY(done && done->font().strikeOut());

        // Forgets the requests made while opening, so that only those after the click are counted.
        app.service.clearReceived();
        // The click lands on the text, not on the box: the label has to toggle the entry too.
        QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
        QVERIFY(waitUntil([&] {
            app.advance(BellsApp::kFrame);
            return !app.sent(QStringLiteral("POST"),
                             QStringLiteral("/api/webchat/commercialista/checklist/7/toggle"))
                        .isEmpty();
        }));
        const auto toggles =
            app.sent(QStringLiteral("POST"),
                     QStringLiteral("/api/webchat/commercialista/checklist/7/toggle"));
        // One click sends exactly one request.
        QCOMPARE(toggles.size(), 1);
        QVERIFY(Json::parse(toggles[0].body.toStdString()) == (Json{{"done", false}}));
        // The new overview shows the service's state.
        QVERIFY(waitUntil([&] {
            app.advance(BellsApp::kFrame);
            // The boxes are looked up anew at each poll, as the reload may replace them; the size
            // check keeps the index valid while there is no content.
            const QList<VCheckbox*> now = app.inContent<VCheckbox>();
            return now.size() == 2 && !now[0]->value();
        }));
    }

    // A turnover or tax savings no real firm holds fail the overview as the service's fault,
    // as the dashboard's summary does: 1e16 € would print as the end of the range.
    void impossibleFiguresFailTheOverview_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("turnover 1e16") << QByteArray(R"({"fatturato":{"totale":1e16}})");
        QTest::newRow("turnover null") << QByteArray(R"({"fatturato":{"totale":null}})");
        QTest::newRow("savings NaN")
            << QByteArray(R"({"salvadanaio":{"totaleAccantonato":"NaN"}})");
    }
    void impossibleFiguresFailTheOverview() {
        QFETCH(QByteArray, fields);
        Json answer = overview();
        // The patch merges key by key, so "anno" stays beside a "totale" of 1e16 and the rest of
        // the answer is unchanged.
        answer.merge_patch(Json::parse(fields.toStdString()));
        AccountantApp app;
        app.seed(answer);
        QVERIFY(app.open());
        auto* view = static_cast<StatusViewBase*>(app.screen->overview());
        QCOMPARE(view->shown(), StatusViewBase::Shown::error);
        QVERIFY(test::textsIn(view).contains(QStringLiteral("Risposta del server non valida.")));
        QVERIFY(view->retryButton());
    }

    void failedOverviewOffersRetry() {
        AccountantApp app;
        app.seed(overview());
        service::ControlRule rule;
        rule.method = "GET";
        rule.path = "/api/webchat/commercialista/overview";
        rule.status = 500;
        rule.body = Json{{"message", "Servizio non disponibile"}};
        // The rule answers one request only, so the retry gets the seeded overview.
        rule.times = 1;
        app.service.addRule(rule);
        QVERIFY(app.open());
        auto* view = static_cast<StatusViewBase*>(app.screen->overview());
        QCOMPARE(view->shown(), StatusViewBase::Shown::error);
        QVERIFY(view->retryButton());
        // Calls the button's handler directly, without a mouse event.
        view->retryButton()->options().onPressed();
        QVERIFY(waitUntil([&] {
            app.advance(BellsApp::kFrame);
            return view->shown() == StatusViewBase::Shown::content;
        }));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestCommercialistaScreen)
#include "tst_commercialista_screen.moc"
