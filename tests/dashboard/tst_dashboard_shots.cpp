// Pictures of the home page, light and dark, desktop and phone, with the demo owner's summary
// and eight chart cards, each checked for what a fault in the drawing would break: the theme,
// legible figures, cards inside the page's width, and charts that draw something.

#include "controls/tone_text.h"
#include "core/app_fonts.h"
#include "registry_screens_app.h"
#include "screens/dashboard/dashboard_chart.h"
#include "screens/dashboard/dashboard_grid.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "shots.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

class TestDashboardShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addSizedThemeRows(QSize(1240, 1500), QSize(390, 2600)); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        test::RegistryScreensApp app;
        QVERIFY(app.start([] { return new DashboardScreen; }, size, demo::kOwnerEmail,
                          demo::kTotpCode, dark ? VTokens::darkTokens() : VTokens::light()));
        auto* screen = static_cast<DashboardScreen*>(app.page);
        QVERIFY(waitUntil([&] {
            app.settle();
            app.advance(50);
            return screen->summaryView()->shown() == StatusViewBase::Shown::content &&
                   screen->widgets() && screen->widgets()->cards().size() == 8;
        }));
        app.playOut();
        const QImage page = app.scope->grab().toImage();
        QVERIFY(test::saveShot(page, QStringLiteral("dashboard-") + name + ".png"));
        VERIFY_SHOT(test::themeFault(page, dark));

        // The figures of the stat cards read against their cards.
        for (DashboardStatCard* card : screen->findChildren<DashboardStatCard*>()) {
            for (ToneText* text : card->findChildren<ToneText*>()) {
                if (text->text() != card->value())
                    continue;
                VERIFY_SHOT(test::contrastFault(page, test::placeIn(text, app.scope.get()), 3));
            }
        }
        // Every card stays inside the page's width.
        for (DashboardWidgetCard* card : screen->widgets()->cards()) {
            const QRect placed = test::placeIn(card, app.scope.get());
            QVERIFY2(placed.left() >= 0 && placed.right() <= app.scope->width(),
                     qPrintable(card->accessibleName()));
        }
        const bool phone = size.width() < 600;
        QCOMPARE(screen->statGrid()->columns(), phone ? 1 : 3);
        QCOMPARE(screen->widgets()->grid()->columns(), phone ? 1 : 3);
        // Each painted chart puts colour on its area.
        for (DashboardChart* chart : screen->findChildren<DashboardChart*>()) {
            const QRect area = test::placeIn(chart, app.scope.get());
            if (area.bottom() > page.height())
                continue;
            VERIFY_SHOT(test::blankFault(page, area));
            QVERIFY2(test::distinctColours(page, area) > 3, qPrintable(chart->accessibleName()));
        }
    }
};

VELLUTARA_TEST_MAIN(TestDashboardShots)
#include "tst_dashboard_shots.moc"
