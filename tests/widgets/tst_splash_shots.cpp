// The splash screen drawn at a desktop and a phone size, light and dark, while a phrase is
// being typed; saved when VELLUTARA_SHOTS names a folder.

#include "controls/brand_icon_tile.h"
#include "controls/typing_text.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/splash_parts.h"

#include <QTest>

using namespace vellutara;
using splash::Splash;
using vellutara::kit::AnimationDriver;

class TestSplashShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void midTyping_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop light") << QSize(1440, 900) << false;
        QTest::newRow("desktop dark") << QSize(1440, 900) << true;
        QTest::newRow("phone light") << QSize(402, 860) << false;
        QTest::newRow("phone dark") << QSize(402, 860) << true;
    }

    void midTyping() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        VThemeScope scope(test::paletteTokens(u"indaco", dark));
        auto* screen = new Splash(&scope);
        scope.setChild(screen);
        scope.resize(size);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        screen->phrase()->setRandomSource([](int bound) { return bound / 2; });
        screen->setShown(0.4, QStringLiteral("Sto caricando i servizi… Preventivi"), 40);
        auto& driver = AnimationDriver::instance();
        driver.advance(700);
        QCoreApplication::processEvents();

        // Mid-typing: part of the first phrase, the cursor after it.
        TypingText* phrase = screen->phrase();
        QVERIFY(phrase->revealed() > 3);
        QVERIFY(phrase->revealed() < phrase->length());
        QVERIFY(phrase->cursorVisible());
        QCOMPARE(screen->bar()->shown(), 0.4);

        const QImage shot = scope.grab().toImage();
        // The white tile stands in the middle of the column, above the product name.
        const QRect column = screen->columnGeometry();
        const double ratio = shot.devicePixelRatio();
        const QPoint tileEdge(column.center().x() - int(Splash::kTileSize / 2) + 7,
                              phrase->mapTo(&scope, QPoint()).y() - 120);
        QVERIFY(qGray(shot.pixel(tileEdge * ratio)) > 220);
        const QString name = QStringLiteral("splash_%1x%2_%3.png")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        VERIFY_SHOT(test::themeFault(shot, dark));
        // The phrase being typed reads clearly over the splash.
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(phrase, &scope)));
        QVERIFY(test::saveShot(shot, name));
    }
};

VELLUTARA_TEST_MAIN(TestSplashShots)
#include "tst_splash_shots.moc"
