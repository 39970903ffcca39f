/*
 * Checks how a theme mode, the system's brightness and an optional palette id become one set of
 * tokens, and how a watcher reports that brightness. The first two tests call chooseTokens
 * directly and compare a few colours with the base light or dark set. The last one drives
 * BrightnessWatcher by replacing the application palette, state shared by the whole process, so it
 * keeps the original and sets it again as its last step.
 */
#include "app_theme.h"
#include "core/palettes.h"
#include "suite_main.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace vellutara;

// Both enums travel inside QVariant: as columns of the data table, and Brightness also as the
// argument the signal spy records.
Q_DECLARE_METATYPE(vellutara::ThemeMode)
Q_DECLARE_METATYPE(vellutara::Brightness)

class TestAppTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tokensFollowModeAndSystem_data() {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<Brightness>("system");
        QTest::addColumn<bool>("dark");
        QTest::newRow("system light") << ThemeMode::System << Brightness::Light << false;
        QTest::newRow("system dark") << ThemeMode::System << Brightness::Dark << true;
        // From here the mode and the system disagree, and the mode decides: Light with a Dark
        // system expects dark == false.
        QTest::newRow("light ignores a dark system")
            << ThemeMode::Light << Brightness::Dark << false;
        QTest::newRow("dark ignores a light system")
            << ThemeMode::Dark << Brightness::Light << true;
    }
    void tokensFollowModeAndSystem() {
        QFETCH(ThemeMode, mode);
        QFETCH(Brightness, system);
        QFETCH(bool, dark);
        // With no palette id the colours must equal the base set's exactly.
        const VTokens tokens = chooseTokens(mode, system, std::nullopt);
        QCOMPARE(tokens.isDark, dark);
        const VTokens& base = dark ? VTokens::darkTokens() : VTokens::light();
        QCOMPARE(tokens.background, base.background);
        QCOMPARE(tokens.primary, base.primary);
    }

    void paletteRecoloursAndUnknownIdsChangeNothing() {
        // Entry 1 is read next, so the list needs at least two.
        QVERIFY(kPalettes.size() > 1);
        const PaletteDef& palette = kPalettes[1];
        for (const bool dark : {false, true}) {
            const ThemeMode mode = dark ? ThemeMode::Dark : ThemeMode::Light;
            const VTokens& base = dark ? VTokens::darkTokens() : VTokens::light();
            const VTokens chosen = chooseTokens(mode, Brightness::Light, palette.id);
            const VTokens expected = base.withPalette(dark ? palette.dark : palette.light);
            QCOMPARE(chosen.primary, expected.primary);
            QCOMPARE(chosen.background, expected.background);
            // Guards the two comparisons above: a palette equal to the base would pass them even
            // if the id were ignored. One differing colour is enough.
            QVERIFY(chosen.primary != base.primary || chosen.background != base.background);

            const VTokens unknown =
                chooseTokens(mode, Brightness::Light, QStringLiteral("non-esiste"));
            QCOMPARE(unknown.primary, base.primary);
            QCOMPARE(unknown.background, base.background);
        }
    }

    // The desktop's appearance reaches the application palette; the watcher hears a change of
    // brightness once, and nothing for a palette change that keeps it.
    void watcherHearsTheSystemTurnDark() {
        const QPalette original = QGuiApplication::palette();
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
        QApplication::setPalette(light);
        // Built after the light palette is set, so its starting value does not depend on the
        // desktop running the test.
        BrightnessWatcher watcher;
        QCOMPARE(watcher.current(), Brightness::Light);
        QSignalSpy spy(&watcher, &BrightnessWatcher::changed);

        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x20, 0x22, 0x25));
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<Brightness>(), Brightness::Dark);
        QCOMPARE(watcher.current(), Brightness::Dark);

        QPalette darker = dark;
        // Darker than the 0x20, 0x22, 0x25 before it but still Dark, so the count must stay at 1.
        darker.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
        QApplication::setPalette(darker);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);

        QApplication::setPalette(original);
    }
};

VELLUTARA_TEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
