// The welcome of an empty chat: the greeting by hour and first name, the name read from the
// session, the suggestions inert until the question is typed and then sending their exact
// text, and pictures of the full and compact forms, light and dark.

#include "chat/welcome_hero.h"
#include "controls/typing_text.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// Hands back a ready-made AuthState from build(), so a test has a signed-in user without going
// through a login. WelcomeWindow puts it in place of the real controller by overriding
// authProvider.
class FixedSession : public AuthController {
public:
    explicit FixedSession(AuthState state) : state_(std::move(state)) {}

protected:
    AuthState build() override { return state_; }

private:
    AuthState state_;
};

// A window with tokens and a session, the welcome filling it.
struct WelcomeWindow {
    VThemeScope scope;
    WelcomeHero* hero;
    // Texts the hero's callback has reported, in the order they came; an empty list is how a test
    // knows that a press had no effect.
    QStringList picked;

    WelcomeWindow(const QString& name, bool compact, QSize size = {1000, 700},
                  const VTokens& tokens = VTokens::light())
        : scope(tokens) {
        // Only the name differs between tests. The e-mail stays the same, so a greeting built from
        // it would not match the names the tests expect.
        const AuthState session = AuthState::authenticated(
            Me{.id = 1, .email = "titolare@edilferri.it", .name = name}, {}, std::nullopt);
        // The override goes in before the hero is built, so what the hero reads from authProvider
        // comes from FixedSession. The lambda copies the session because it can run after this
        // constructor's local variable is gone.
        kit::ProviderScope::installRoot(&scope, {authProvider.overrideWith([session] {
            return std::make_unique<FixedSession>(session);
        })});
        // The callback keeps `this`, so the window has to stay at the address where it was built.
        hero = new WelcomeHero(compact, [this](const QString& text) { picked << text; });
        auto* page = new test::Backdrop;
        auto* fill = new QVBoxLayout(page);
        // Without margins the hero gets the exact size a test asks for, which the narrow and short
        // cases depend on.
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(hero);
        scope.setChild(page);
        scope.resize(size);
        scope.show();
        // Delivers the pending show and layout events, so that tests can read geometry as soon as
        // the constructor returns.
        QCoreApplication::processEvents();
    }
    // Moves the shared animation clock by hand, then lets the resulting events run. It relies on
    // the manual clock that initTestCase() switches on.
    void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        QCoreApplication::processEvents();
    }
    // Runs the clock in steps until `done`, for at most `limitMs`.
    bool advanceUntil(const std::function<bool()>& done, int limitMs = 15000) {
        // The limit counts simulated time, not real time: 15000 ms in steps of 50 is at most 300
        // calls to advance(). The final done() also accepts a condition met by the very last step.
        for (int spent = 0; spent < limitMs && !done(); spent += 50) advance(50);
        return done();
    }
};

void pressCentre(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class TestWelcomeHero : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The fonts are registered before any window is built, since line breaks and heights are
        // measured below.
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    void greeting_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("greeting");
        const QString giulia = QStringLiteral("Giulia");
        // The rows stand on both sides of each change of greeting, at 5:00, 14:00 and 18:00.
        // Evening runs across midnight, so 0:00 and 4:59 still give "Buonasera".
        QTest::newRow("13:59") << giulia << QTime(13, 59) << "Buongiorno, Giulia";
        QTest::newRow("14:00") << giulia << QTime(14, 0) << "Buon pomeriggio, Giulia";
        QTest::newRow("17:59") << giulia << QTime(17, 59) << "Buon pomeriggio, Giulia";
        QTest::newRow("18:00") << giulia << QTime(18, 0) << "Buonasera, Giulia";
        QTest::newRow("0:00") << giulia << QTime(0, 0) << "Buonasera, Giulia";
        QTest::newRow("4:59") << giulia << QTime(4, 59) << "Buonasera, Giulia";
        QTest::newRow("5:00") << giulia << QTime(5, 0) << "Buongiorno, Giulia";
        // Without a usable name the comma goes too. A name of blanks counts as none, and otherwise
        // only the first word is kept, with a tab separating words as a space does.
        QTest::newRow("senza nome") << QString() << QTime(21, 0) << "Buonasera";
        QTest::newRow("solo spazi") << QStringLiteral(" \t ") << QTime(9, 0) << "Buongiorno";
        QTest::newRow("più parole") << QStringLiteral("  Anna\tMaria  De Santis ") << QTime(15, 0)
                                    << "Buon pomeriggio, Anna";
    }
    void greeting() {
        QFETCH(QString, name);
        QFETCH(QTime, time);
        QFETCH(QString, greeting);
        QCOMPARE(WelcomeHero::greeting(name, time), greeting);
    }

    // The name comes from the signed-in user's display name, not from the e-mail.
    void greetsTheSignedInUser() {
        WelcomeWindow host(QStringLiteral("Marco De Santis"), false);
        // The surname is dropped, and checking only the ending holds at whatever hour the test
        // runs.
        QVERIFY(host.hero->greetingText().endsWith(QStringLiteral(", Marco")));
        QCOMPARE(host.hero->greetingText(),
                 WelcomeHero::greeting(QStringLiteral("Marco"), QTime::currentTime()));
    }

    void suggestionsWaitForTheQuestion() {
        WelcomeWindow host(QStringLiteral("Marco"), false);
        const QList<SuggestionChip*> chips = host.hero->chips();
        QCOMPARE(chips.size(), 4);
        QStringList names;
        // The accessible names carry the whole texts before the clock has moved at all, so they do
        // not depend on the chips having appeared.
        for (SuggestionChip* chip : chips) names << chip->accessibleName();
        QCOMPARE(names, (QStringList{"Quanto ho fatturato questo mese?",
                                     "Quali fatture devo ancora incassare?",
                                     "Che scadenze fiscali ho in arrivo?",
                                     "Prepara un preventivo per un cliente"}));

        // Pressed before anything has been typed out. The isEmpty() check further down covers this
        // press and the one made after the question has appeared.
        pressCentre(chips.at(1));
        QVERIFY(host.advanceUntil([&] { return host.hero->questionShown(); }));
        // The question has to show at least one 50 ms step before the suggestions do, otherwise
        // there would be no stretch in which to press a chip that must stay inert.
        QVERIFY(!host.hero->suggestionsShown());
        pressCentre(chips.at(1));
        QVERIFY(host.picked.isEmpty());

        QVERIFY(host.advanceUntil([&] { return host.hero->suggestionsShown(); }));
        // A different chip from the one pressed earlier: had one of those presses been held back
        // and sent now, the list would contain the text of chip 1.
        pressCentre(chips.at(2));
        QCOMPARE(host.picked, QStringList{"Che scadenze fiscali ho in arrivo?"});
    }

    // A drawer too short for the whole welcome scrolls it rather than cutting it.
    void scrollsWhenShort() {
        WelcomeWindow host(QStringLiteral("Giulia"), true, {380, 240});
        auto* scroll = host.hero->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // Same width and form with more height. A maximum of 0 means there is nothing to scroll,
        // so the scrolling above comes from the lack of height alone.
        WelcomeWindow roomy(QStringLiteral("Giulia"), true, {380, 700});
        QCOMPARE(roomy.hero->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
    }

    // On a phone, or in a narrow drawer, a greeting wider than the column wraps onto more
    // lines inside it instead of running off both sides, and the column scrolls to its end.
    void greetingWrapsWhenNarrow_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("pagina su telefono, %s", theme) << false << QSize(390, 520) << dark;
            QTest::addRow("cassetto stretto, %s", theme) << true << QSize(330, 420) << dark;
        }
    }
    void greetingWrapsWhenNarrow() {
        QFETCH(bool, compact);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        WelcomeWindow host(QStringLiteral("Massimiliano Bianchi"), compact, size,
                           test::paletteTokens(u"indaco", dark));
        QVERIFY(host.advanceUntil([&] { return host.hero->suggestionsShown(); }));
        // Gives whatever still moves after suggestionsShown() another 600 ms before the picture is
        // taken.
        host.advance(600);
        TypingText* greeting = nullptr;
        // The hero can hold several TypingText widgets; the greeting is the one whose accessible
        // name equals greetingText().
        for (TypingText* each : host.hero->findChildren<TypingText*>()) {
            if (each->accessibleName() == host.hero->greetingText())
                greeting = each;
        }
        QVERIFY(greeting);
        // A matching accessible name does not prove that the letters are drawn, so the typing must
        // have ended as well.
        QVERIFY(greeting->isFinished());
        const QImage image = host.scope.grab().toImage();
        QVERIFY(test::saveShot(image,
                               QStringLiteral("welcome_narrow_%1_%2.png")
                                   .arg(compact ? "compact" : "desktop", dark ? "dark" : "light")));
        // The whole greeting is drawn, on two lines or more, with clear margins either side.
        const QRect band = test::placeIn(greeting, &host.scope);
        // Gives 30.8 for the compact form and 46.2 for the full one, so the band must be at least
        // 61.6 or 92.4 high to count as two lines.
        const double oneLine = (compact ? 28 : 42) * 1.1;
        QVERIFY2(band.height() >= 2 * oneLine, qPrintable(QString::number(band.height())));
        QVERIFY(!test::isBlank(image, band));
        // Width of the strip that must stay blank on each side, at the greeting's height only: in
        // a 390 wide window, columns 0 to 11 and 378 to 389.
        const int edge = 12;
        VERIFY_SHOT(test::isBlank(image, QRect(0, band.top(), edge, band.height()))
                        ? QString()
                        : QStringLiteral("the greeting reaches the left edge"));
        VERIFY_SHOT(
            test::isBlank(image, QRect(size.width() - edge, band.top(), edge, band.height()))
                ? QString()
                : QStringLiteral("the greeting reaches the right edge"));
        // Scrolled to its end, the column shows its last suggestion whole.
        auto* scroll = host.hero->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // The scroll has to be carried out before the chip's position is mapped into the viewport.
        QCoreApplication::processEvents();
        SuggestionChip* last = host.hero->chips().last();
        QVERIFY(scroll->viewport()->rect().contains(
            QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
    }

    void pictures() {
        for (const bool compact : {false, true}) {
            for (const bool dark : {false, true}) {
                const VTokens tokens = test::paletteTokens(u"indaco", dark);
                const QSize size = compact ? QSize(400, 560) : QSize(1000, 680);
                WelcomeWindow host(QStringLiteral("Giulia Ferri"), compact, size, tokens);
                QVERIFY(host.advanceUntil([&] { return host.hero->suggestionsShown(); }));
                host.advance(600);
                const QImage image = host.scope.grab().toImage();
                // Saved before the checks below, so the picture is there to look at when one of
                // them fails.
                QVERIFY(test::saveShot(
                    image, QStringLiteral("welcome_%1_%2.png")
                               .arg(compact ? "compact" : "desktop", dark ? "dark" : "light")));
                VERIFY_SHOT(test::themeFault(image, dark));
                for (SuggestionChip* chip : host.hero->chips()) {
                    VERIFY_SHOT(test::contrastFault(image, test::placeIn(chip, &host.scope), 3));
                    QVERIFY(test::insideParent(chip, host.hero));
                }
            }
        }
    }
};

}  // namespace

// The test class with Q_OBJECT is defined in this .cpp rather than in a header, so its moc output
// has to be included here, after the class.
VELLUTARA_TEST_MAIN(TestWelcomeHero)
#include "tst_welcome_hero.moc"
