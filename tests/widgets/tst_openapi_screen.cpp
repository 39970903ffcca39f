// The Openapi usage page over the stand-in service: the warning colours at their thresholds,
// labels of unknown operations, limits and costs as written, a history without a month, the
// error and empty states, and the spinner that replaces the sections while "Aggiorna" reloads.

#include "bells_app.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/v_button.h"
#include "controls/v_spinner.h"
#include "controls/v_stat_card.h"
#include "demo_accounts.h"
#include "screens/openapi/openapi_colours.h"
#include "screens/openapi/openapi_screen.h"
#include "shots.h"
#include "suite_main.h"

#include <QLabel>

using namespace vellutara;
using namespace vellutara::test;
using service::Json;

namespace {

// Keys have the form method, colon, host and path. The first has a label of its own on the page;
// kOdd stands for an operation the page does not know.
constexpr auto kSendInvoices = "POST:sdi.openapi.it/IT-invoices";
constexpr auto kList = "GET:sdi.openapi.it/IT-invoices";
constexpr auto kOdd = "DELETE:altro.example.it/IT-strano";

// The figures are Json and not numbers because the service's answers vary in type: a limit may be
// false, 100 or "5", and a cost 0.098 or the text "0.049".
Json voce(const char* endpoint, Json calls, Json paid, Json cost, Json limit) {
    return Json{{"endpoint", endpoint},
                {"chiamate", calls},
                {"aPagamento", paid},
                {"costoStimato", cost},
                {"limite", limit}};
}

// One sound answer with the awkward values built in: 10.7 calls, a cost as text, a limit of false,
// an allowance of 0, and usage on both sides of the warning threshold. The other tests take this
// answer and spoil one part of it.
Json usage() {
    return Json{{"oggi", {{"costoStimato", 0.049}, {"chiamate", 2}, {"aPagamento", 1}}},
                {"mese",
                 {{"costoStimato", 0.098},
                  {"chiamate", 12},
                  {"aPagamento", 2},
                  {"voci", Json::array({voce(kSendInvoices, 2, 2, 0.098, false),
                                        voce(kList, 10.7, 0, 0, 100)})}}},
                {"anno", {{"costoStimato", 1.5}, {"chiamate", 80}, {"aPagamento", 30}}},
                {"giorni",
                 Json::array({Json{{"giorno", "2026-12-14"},
                                   {"voci", Json::array({voce(kSendInvoices, 1, 1, "0.049", false),
                                                         voce(kOdd, 3, 0, 0, "5")})}}})},
                {"limitiGiornalieri",
                 {{kList, {{"limite", 10}, {"usate", 8}}},
                  {"GET:oauth.openapi.it/credit", {{"limite", 10}, {"usate", 7}}},
                  {kSendInvoices, {{"limite", 0}, {"usate", 1}}}}}};
}

// Puts the Openapi screen alone in the app's window, in place of the router and the strip with the
// bells. The order is seed, then open, then the lookups, which need the screen that open creates.
class OpenapiApp : public BellsApp {
public:
    OpenapiScreen* screen = nullptr;

    // Both demo companies get the same data, whichever one the session opens.
    void seed(const Json& utilizzo, const Json& credito) {
        // Written straight into the service's store, so it has to happen before open for the first
        // request to find it.
        Json& area = service.service().store().area(QStringLiteral("openapi"));
        for (const char* slug : {"edil-ferri", "ferri-restauri"}) {
            area["utilizzo"][slug] = utilizzo;
            area["credito"][slug] = credito;
        }
    }

    // False if the start or the sign-in fails, or if the page does not get past its spinner in
    // time. An error or an empty state counts as opened, so tests of those states use it too.
    bool open(QSize size = QSize(1100, 900), const VTokens& tokens = VTokens::light()) {
        if (!start({}, size, tokens) || !signIn(demo::kOfficeEmail))
            return false;
        strip->hide();
        // The pointer is cleared along with the router, so the inherited member does not dangle.
        // The screen then takes its room.
        delete router;
        router = nullptr;
        screen = new OpenapiScreen;
        // The layout gives the screen to its parent widget, which owns it from here on.
        scope->child()->layout()->addWidget(screen);
        settle();
        // Waits for the usage and for the cards to exist, but not for the credit, which has a
        // request of its own: a test that reads the credit card's value waits for it separately.
        return waitUntil([this] {
            settle();
            return screen->below() != OpenapiScreen::Below::spinner && !screen->cards().isEmpty();
        });
    }

    // Steps through 40 single frames instead of one long jump, so that transitions run through
    // their intermediate states.
    void playOut() {
        for (int step = 0; step < 40; ++step) advance(kFrame);
    }

    // The labels with this object name below the cards. The cards themselves are not searched, so
    // their figures cannot slip in.
    QStringList texts(const char* name) const {
        QStringList found;
        for (QLabel* label : screen->belowWidget()->findChildren<QLabel*>(QLatin1String(name)))
            found << label->text();
        return found;
    }
    // Searches the whole screen, cards included, for a label with exactly this text and gives null
    // if there is none. It does not ask whether the label is visible.
    QLabel* labelWith(const QString& text) const {
        for (QLabel* label : screen->findChildren<QLabel*>()) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    }
};

Json creditOf(double amount) {
    return Json{{"configurato", true}, {"credito", amount}, {"errore", nullptr}};
}

// Reads the palette's WindowText, the role in which a QLabel draws plain text.
QColor textColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

class TestOpenapiScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelsOfEndpointKeys() {
        struct Case {
            QString key, metodo, etichetta;
        };
        // The method is what stands before the first colon, and an unknown operation is labelled
        // with the rest of the key. The last two are no proper keys: an address yields "https" as
        // its method but keeps its full text as label, and a key without a colon serves whole as
        // both.
        const QList<Case> cases{
            {QString::fromLatin1(kSendInvoices), QStringLiteral("POST"),
             QStringLiteral("Invio fattura allo SdI")},
            {QStringLiteral("GET:oauth.openapi.it/scopes"), QStringLiteral("GET"),
             QStringLiteral("Lettura permessi")},
            // The same path on another host is not the known operation.
            {QStringLiteral("POST:altro.it/IT-invoices"), QStringLiteral("POST"),
             QStringLiteral("altro.it/IT-invoices")},
            {QStringLiteral("https://x.it/a"), QStringLiteral("https"),
             QStringLiteral("https://x.it/a")},
            {QStringLiteral("senza-metodo"), QStringLiteral("senza-metodo"),
             QStringLiteral("senza-metodo")},
        };
        for (const Case& c : cases) {
            QCOMPARE(_metodo(c.key), c.metodo);
            QCOMPARE(_etichetta(c.key), c.etichetta);
        }
    }

    // The bound is exclusive: 4.99 warns and 5.00 no longer does.
    void creditColourAtFive_data() {
        QTest::addColumn<double>("credit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("red");
        QTest::newRow("4.99") << 4.99 << QStringLiteral("4,99 €") << true;
        QTest::newRow("5.00") << 5.0 << QStringLiteral("5,00 €") << false;
    }
    void creditColourAtFive() {
        QFETCH(double, credit);
        QFETCH(QString, value);
        QFETCH(bool, red);
        OpenapiApp app;
        app.seed(usage(), creditOf(credit));
        QVERIFY(app.open());
        // The credit may land after open has returned. value(0) gives a null pointer while there
        // are no cards, where an index would fail.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen->cards().value(0) &&
                   app.screen->cards().value(0)->options().value == value;
        }));
        const QColor colour = app.screen->cards().value(0)->valueColor();
        // Comparing the equality with the flag lets one line prove both cases: the warning colour
        // at 4.99 and its absence at 5.00.
        QCOMPARE(colour == tone::ink(VTokens::light(), QColor::fromRgba(fixed::kOpenapiWarning)),
                 red);
    }

    void sectionsShowWhatTheServiceSent() {
        OpenapiApp app;
        app.seed(usage(), creditOf(37.42));
        QVERIFY(app.open());
        QCOMPARE(app.screen->below(), OpenapiScreen::Below::sections);

        // Allowances in the service's order: 8 of 10 is red, 7 of 10 muted, 0 is all paid.
        const QStringList limits = app.texts("limite");
        QCOMPARE(limits, (QStringList{QStringLiteral("8 / 10"), QStringLiteral("7 / 10"),
                                      QStringLiteral("a pagamento (nessuna chiamata gratuita)")}));
        // The same labels as above, this time as widgets, because the colours have to be read from
        // them.
        const auto figures =
            app.screen->belowWidget()->findChildren<QLabel*>(QStringLiteral("limite"));
        // The red and the amber in their shades that read on the glass.
        const VTokens& tokens = VThemeScope::of(app.screen);
        QCOMPARE(textColour(figures[0]),
                 tone::ink(tokens, QColor::fromRgba(fixed::kOpenapiWarning)));
        // 7 of 10 is still muted while 8 of 10 is red, so the warning begins above 70 % and no
        // later than 80 %.
        QCOMPARE(textColour(figures[1]), tokens.mutedForeground);
        QCOMPARE(textColour(figures[2]), tone::ink(tokens, QColor::fromRgba(fixed::kOpenapiPaid)));

        // The unknown operation: its key without the method, the method in its badge.
        QVERIFY(app.labelWith(QStringLiteral("altro.example.it/IT-strano")));
        bool badge = false;
        for (VBadge* b : app.screen->findChildren<VBadge*>())
            badge = badge || b->options().label == QStringLiteral("DELETE");
        QVERIFY(badge);

        // Limits as written, a real count by its whole part, a zero cost as a dash, and the
        // day's total counting the numeric text and the zero.
        QVERIFY(app.labelWith(QStringLiteral("nessuno")));
        QVERIFY(app.labelWith(QStringLiteral("100")));
        QVERIFY(app.labelWith(QStringLiteral("10")));
        QVERIFY(app.labelWith(QStringLiteral("—")));
        // "0.049" as text plus 0 makes 0.049, shown as 0,05. If the text were skipped, the total
        // would be zero.
        QCOMPARE(app.texts("totaleGiorno"), QStringList{QStringLiteral("0,05 € stimati")});

        // The cards' summaries.
        const auto cards = app.screen->cards();
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards[0]->options().value, QStringLiteral("37,42 €"));
        QCOMPARE(cards[2]->options().sub, QStringLiteral("12 chiamate, 2 a pagamento"));
    }

    // The month and the allowances are missing from the answer, but the days are there: the page
    // must still show its sections and not fall into the empty state.
    void daysWithoutMonth() {
        Json answer = usage();
        answer.erase("mese");
        answer.erase("limitiGiornalieri");
        OpenapiApp app;
        app.seed(answer, creditOf(10));
        QVERIFY(app.open());
        QCOMPARE(app.screen->below(), OpenapiScreen::Below::sections);
        auto* month = app.screen->belowWidget()->findChild<VSection*>(QStringLiteral("mese"));
        QVERIFY(month);
        // The month's section stays, without its table of operations; the allowances' section is
        // gone altogether.
        QVERIFY(!month->findChild<QWidget*>(QStringLiteral("voci")));
        QVERIFY(
            !app.screen->belowWidget()->findChild<VSection*>(QStringLiteral("limitiGiornalieri")));
        QCOMPARE(app.texts("totaleGiorno").size(), 1);
        // A missing month shows a dash on its card and no summary line, not a zero that would read
        // as a real figure.
        QCOMPARE(app.screen->cards()[2]->options().value, QStringLiteral("—"));
        QVERIFY(!app.screen->cards()[2]->options().sub);
    }

    void errorAndEmptyStates_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("below");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service failure")
            << "status" << int(OpenapiScreen::Below::error) << "Openapi fuori servizio";
        QTest::newRow("errore in the answer")
            << "errore" << int(OpenapiScreen::Below::error) << "Token Openapi scaduto";
        QTest::newRow("no days") << "empty" << int(OpenapiScreen::Below::empty)
                                 << "Nessuna chiamata recente";
    }
    void errorAndEmptyStates() {
        QFETCH(QString, kind);
        QFETCH(int, below);
        QFETCH(QString, shown);
        OpenapiApp app;
        // Starts from the sound answer and spoils one thing per kind: an errore field, an empty
        // list of days, or a failing request. What the page shows can then only come from that.
        Json answer = usage();
        if (kind == QStringLiteral("errore"))
            answer["errore"] = "Token Openapi scaduto";
        if (kind == QStringLiteral("empty"))
            answer["giorni"] = Json::array();
        app.seed(answer, creditOf(10));
        if (kind == QStringLiteral("status")) {
            service::ControlRule rule;
            rule.method = "GET";
            rule.path = "/api/webchat/openapi/utilizzo";
            rule.status = 502;
            rule.body = Json{{"message", "Openapi fuori servizio"}};
            // Fails once, so the first load gets the 502 with its message and the retry reaches
            // the stored data.
            rule.times = 1;
            app.service.addRule(rule);
        }
        QVERIFY(app.open());
        QCOMPARE(int(app.screen->below()), below);
        app.playOut();
        QVERIFY(app.labelWith(shown));
        // No allowances nor month under an error or an empty state.
        QVERIFY(!app.screen->findChild<VSection*>(QStringLiteral("mese")));
        if (below == int(OpenapiScreen::Below::error)) {
            auto* view = qobject_cast<StatusViewBase*>(app.screen->belowWidget());
            QVERIFY(view && view->retryButton());
            // Retry fetches the usage again; the second answer is sound.
            app.service.clearReceived();
            // Needed for the "errore" kind, whose stored answer would fail again; for the failing
            // request it changes nothing.
            app.service.service().store().area(QStringLiteral("openapi"))["utilizzo"] =
                Json{{"edil-ferri", usage()}, {"ferri-restauri", usage()}};
            // The button lives in the test's own thread, so the call runs at once and not through
            // the event loop.
            QMetaObject::invokeMethod(view->retryButton(),
                                      [view] { view->retryButton()->options().onPressed(); });
            QVERIFY(waitUntil([&] {
                app.settle();
                return app.screen->below() == OpenapiScreen::Below::sections;
            }));
            // Retry asks for the usage alone. The credit is not part of the failure and is not
            // requested again, unlike with "Aggiorna".
            QCOMPARE(app.sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/openapi/credito"))
                         .size(),
                     0);
        }
    }

    void refreshShowsSpinnerAndKeepsCards() {
        OpenapiApp app;
        app.seed(usage(), creditOf(37.42));
        QVERIFY(app.open());
        // The credit is a request of its own; it may land after the usage.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen->cards()[0]->options().value == QStringLiteral("37,42 €");
        }));
        // Added once the page is loaded: the first load is answered as usual, and the reload stays
        // without an answer, which holds the spinner still long enough to be examined.
        service::ControlRule hang;
        hang.method = "GET";
        hang.path = "/api/webchat/openapi/utilizzo";
        hang.action = service::ControlRule::Action::Hang;
        hang.times = 2;
        app.service.addRule(hang);
        app.service.clearReceived();
        app.screen->refreshButton()->options().onPressed();
        app.settle();
        QCOMPARE(app.screen->below(), OpenapiScreen::Below::spinner);
        QVERIFY(app.screen->belowWidget()->findChild<VSpinner*>());
        // The usage behind this card is the one being reloaded, yet it keeps its last value, 0.049
        // shown as 0,05 €.
        QCOMPARE(app.screen->cards()[1]->options().value, QStringLiteral("0,05 €"));
        QCOMPARE(app.screen->cards()[0]->options().value, QStringLiteral("37,42 €"));
        // Both the usage and the credit are asked again.
        QVERIFY(waitUntil([&] {
            // A hanging request still counts as received, so the usage can be checked here
            // although no answer to it arrives.
            app.settle();
            return !app.sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/openapi/credito"))
                        .isEmpty() &&
                   !app.sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/openapi/utilizzo"))
                        .isEmpty();
        }));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestOpenapiScreen)
#include "tst_openapi_screen.moc"
