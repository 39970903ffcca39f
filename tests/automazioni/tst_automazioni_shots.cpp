// Pictures of the automations page, light and dark, desktop and phone: the list, a card with
// its schedule editor and history unfolded, a card of long texts, and the deletion's confirmation.
// Each is checked for its theme, and the green line of an automation that runs by itself for
// legibility.

#include "automazioni_app.h"
#include "core/app_fonts.h"
#include "screens/automazioni/automazioni_format.h"
#include "shots.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using test::AutomazioniApp;
using test::textStartingWith;
using test::waitUntil;

class TestAutomazioniShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addThemeRows(); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        AutomazioniApp app;
        QVERIFY(app.start(demo::kOwnerEmail, demo::kTotpCode,
                          phone ? QSize(402, 860) : QSize(1200, 800),
                          dark ? VTokens::darkTokens() : VTokens::light()));
        QVERIFY(app.shown());
        const QString form =
            QStringLiteral("%1-%2").arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const auto shoot = [&](const QString& name) {
            const QImage shot = app.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            QVERIFY(test::saveShot(shot, QStringLiteral("automazioni-%1-%2.png").arg(name, form)));
        };
        shoot(QStringLiteral("list"));

        // A long name and description wrap inside their card.
        AutomationCard* long_ = app.card(112);
        app.playOut();
        ToneText* name = textStartingWith(long_, QStringLiteral("Flusso ordini clienti"));
        QVERIFY(name && name->shownLines().size() > 1);
        QVERIFY(test::insideParent(name, long_));
        shoot(QStringLiteral("long"));

        // On phones the outline buttons with an icon show the icon alone.
        VButton* run = app.button(102, QStringLiteral("Esegui ora"));
        QVERIFY(run);
        QCOMPARE(run->isCollapsed(), phone);

        test::labelled<Hoverable>(app.card(102), QStringLiteral("Storico esecuzioni"))->activate();
        QVERIFY(app.press(app.button(102, QStringLiteral("Pianifica attivazione/disattivazione"))));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.state(102)->runs().has_value();
        }));
        AutomationCard* card = app.card(102);
        app.playOut();
        const QImage open = app.scope->grab().toImage();
        ToneText* hint = textStartingWith(card, QStringLiteral("Sempre attiva in automatico"));
        QVERIFY(hint && hint->isVisible());
        VERIFY_SHOT(test::contrastFault(open, test::placeIn(hint, app.scope.get()), 3.0));
        shoot(QStringLiteral("card"));

        app.click(app.iconButton(app.card(102), QStringLiteral("Cancella")));
        QVERIFY(app.dialog());
        shoot(QStringLiteral("confirm"));
    }
};

VELLUTARA_TEST_MAIN(TestAutomazioniShots)
#include "tst_automazioni_shots.moc"
