/*
 * Checks the stored interface choices (theme mode, palette, sidebar) and the page title through a
 * new container in each test, over a fake platform whose preferences are a map. A provider first
 * gives its default and takes the stored value later from the event loop, so the reading tests
 * fill the map before they create the container and then wait. Setting works the other way round:
 * the state and the map are checked directly after the call. The last test needs no container and
 * checks how testEnv() depends on VN_TEST.
 */
#include "core/test_env.h"
#include "fake_channels.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTest>

using namespace vellutara;

class TestUiState : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;

private Q_SLOTS:
    // A new fake for each test, in place before any container is created, so no stored choice
    // passes from one test to the next.
    void init() { platform_ = std::make_unique<test::FakePlatform>(); }
    void cleanup() { platform_.reset(); }

    void storedThemeModeReplacesTheDefaultAfterTheFirstFrame_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing") << QVariant() << int(ThemeMode::System);
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << int(ThemeMode::Dark);
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << int(ThemeMode::Light);
        QTest::newRow("system") << QVariant(QStringLiteral("system")) << int(ThemeMode::System);
        // A stored word that is not a known mode gives System, the same as nothing stored.
        QTest::newRow("unknown") << QVariant(QStringLiteral("sepia")) << int(ThemeMode::System);
    }

    void storedThemeModeReplacesTheDefaultAfterTheFirstFrame() {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        if (stored.isValid())
            platform_->preferences->values[QStringLiteral("theme_mode")] = stored;
        kit::ProviderContainer container;
        // Even with "dark" stored, the first read gives the default.
        QCOMPARE(container.read(themeModeProvider), ThemeMode::System);
        // In the rows that expect System this is true at once, before the stored value has been
        // looked at. The events processed below and the second comparison are what test those
        // rows.
        QVERIFY(
            test::waitUntil([&] { return int(container.read(themeModeProvider)) == expected; }));
        QCoreApplication::processEvents();  // the stored value has been read by now
        QCOMPARE(int(container.read(themeModeProvider)), expected);
    }

    void settingStoresTheChoice() {
        kit::ProviderContainer container;
        container.notifier(themeModeProvider).set(ThemeMode::Dark);
        QCOMPARE(container.read(themeModeProvider), ThemeMode::Dark);
        QCOMPARE(platform_->preferences->values.value(QStringLiteral("theme_mode")).toString(),
                 QStringLiteral("dark"));

        container.notifier(paletteProvider).set(QStringLiteral("oceano"));
        QCOMPARE(platform_->preferences->values.value(QStringLiteral("palette_id")).toString(),
                 QStringLiteral("oceano"));
        // The default palette is the absence of a choice.
        container.notifier(paletteProvider).set(std::nullopt);
        // The key itself must be gone, not merely hold an empty value.
        QVERIFY(!platform_->preferences->values.contains(QStringLiteral("palette_id")));
        QCOMPARE(container.read(paletteProvider), std::nullopt);

        QCOMPARE(container.read(sidebarOpenProvider), true);
        container.notifier(sidebarOpenProvider).toggle();
        QCOMPARE(container.read(sidebarOpenProvider), false);
        // Compared as a QVariant, because a missing key gives an invalid one, which toBool() would
        // also turn into false.
        QCOMPARE(platform_->preferences->values.value(QStringLiteral("sidebar_open")),
                 QVariant(false));
    }

    void storedPaletteAndSidebarAreRead() {
        platform_->preferences->values[QStringLiteral("palette_id")] = QStringLiteral("bosco");
        platform_->preferences->values[QStringLiteral("sidebar_open")] = false;
        kit::ProviderContainer container;
        QCOMPARE(container.read(paletteProvider), std::nullopt);
        QCOMPARE(container.read(sidebarOpenProvider), true);
        QVERIFY(test::waitUntil([&] { return !container.read(sidebarOpenProvider); }));
        // Needs no wait of its own: the palette was first read before the sidebar, whose stored
        // value has arrived by now.
        QCOMPARE(container.read(paletteProvider), std::optional<QString>(QStringLiteral("bosco")));
    }

    void aBrokenStoreKeepsDefaultsAndReportsWrites() {
        // A stored value that differs from the default makes the failed read visible: had it
        // worked, the mode would turn Dark.
        platform_->preferences->values[QStringLiteral("theme_mode")] = QStringLiteral("dark");
        platform_->preferences->failReads = true;
        platform_->preferences->failWrites = true;
        kit::ProviderContainer container;
        QCOMPARE(container.read(themeModeProvider), ThemeMode::System);
        QCoreApplication::processEvents();
        QCOMPARE(container.read(themeModeProvider), ThemeMode::System);

        QVERIFY_THROWS_EXCEPTION(platform::PlatformError,
                                 container.notifier(themeModeProvider).set(ThemeMode::Light));
        // The exception reports the failed write, but the choice is already in effect for this
        // run.
        QCOMPARE(container.read(themeModeProvider), ThemeMode::Light);
    }

    void theSameTitleWakesWatchersOnce() {
        kit::ProviderContainer container;
        int notified = 0;
        auto watch = container.watch(pageTitleProvider, [&] { ++notified; });
        container.notifier(pageTitleProvider).set(QStringLiteral("Clienti"));
        container.notifier(pageTitleProvider).set(QStringLiteral("Clienti"));
        // The first call changes the title and the second sets what is already there, so the count
        // is 1 and not 2.
        QCOMPARE(notified, 1);
        QCOMPARE(container.read(pageTitleProvider), QStringLiteral("Clienti"));
    }

    void testSwitchesNeedVnTestOne_data() {
        QTest::addColumn<QByteArray>("vnTest");
        QTest::addColumn<bool>("visible");
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("1") << QByteArray("1") << true;
    }

    void testSwitchesNeedVnTestOne() {
        QFETCH(QByteArray, vnTest);
        QFETCH(bool, visible);
        // Null stands for a variable that is not set at all, which differs from one set to an
        // empty text.
        if (vnTest.isNull()) {
            qunsetenv("VN_TEST");
        } else {
            qputenv("VN_TEST", vnTest);
        }
        // Set in every row, so VN_TEST alone decides whether it is seen: "1" shows it, while
        // "true", "0" and unset do not.
        qputenv("VN_START", "/clienti");
        qunsetenv("VN_PHONE");
        QCOMPARE(testEnv("VN_START"),
                 visible ? std::optional<QString>(QStringLiteral("/clienti")) : std::nullopt);
        // VN_PHONE is not set, so it gives nothing even in the row where VN_TEST is "1".
        QCOMPARE(testEnv("VN_PHONE"), std::nullopt);
        // The environment belongs to the whole process, so the variables are removed before the
        // next row or test.
        qunsetenv("VN_TEST");
        qunsetenv("VN_START");
    }
};

VELLUTARA_TEST_MAIN(TestUiState)
#include "tst_ui_state.moc"
