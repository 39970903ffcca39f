/*
 * Checks the plugin registry, the lookup of platform channels and the app's entry point against
 * fake channels. The registry cases publish fakes through registrars and look them up again; the
 * entry cases pack a view and a registry into a host context, call vellutara_app_main and read
 * back what the fake window control recorded. The current registry and the environment variables
 * are shared between cases, so a case that changes them puts them back at its end.
 */
#include "core/app_fonts.h"
#include "fake_channels.h"
#include "kit/app_entry.h"
#include "kit/platform_channels.h"
#include "suite_main.h"

#include <QFontDatabase>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

extern "C" int vellutara_app_main(VellutaraHostContext* context);

using namespace vellutara;
using platform::PlatformError;
using platform::PluginRegistry;

class TestPlatformChannels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registryKeepsPluginOrderAndRefusesDuplicates() {
        PluginRegistry registry;
        registry.registrarFor(QStringLiteral("B")).publish(std::make_unique<test::FakePasskeys>());
        registry.registrarFor(QStringLiteral("A"))
            .publish(std::make_unique<test::FakeUrlOpener>());
        // Registration order, not alphabetical: a sorted list would give A before B.
        QCOMPARE(registry.pluginNames(), (QStringList{"B", "A"}));
        QCOMPARE(registry.channelNames(),
                 (QStringList{platform::Passkeys::kName, platform::UrlOpener::kName}));

        QVERIFY_THROWS_EXCEPTION(PlatformError, registry.registrarFor(QStringLiteral("A")));
        auto& other = registry.registrarFor(QStringLiteral("C"));
        // C is a new plugin name, so the refusal comes from the channel: B has already published a
        // Passkeys channel.
        QVERIFY_THROWS_EXCEPTION(PlatformError,
                                 other.publish(std::make_unique<test::FakePasskeys>()));
        QVERIFY_THROWS_EXCEPTION(PlatformError, other.publish(nullptr));
    }

    void lookupIsByNameAndType() {
        PluginRegistry registry;
        registry.registrarFor(QStringLiteral("P")).publish(std::make_unique<test::FakePasskeys>());
        QVERIFY(registry.find<platform::Passkeys>());
        QVERIFY(!registry.find<platform::Preferences>());
        QVERIFY(!registry.channel(QStringLiteral("vellutara/unknown")));
    }

    void platformChannelNamesWhatIsMissing() {
        PluginRegistry* before = PluginRegistry::current();
        {
            // Being alive is enough to make its registry the current one; the end of the block
            // must bring the earlier one back.
            test::FakePlatform fakes;
            QCOMPARE(PluginRegistry::current(), &fakes.registry());
            QCOMPARE(&platform::platformChannel<platform::Preferences>(),
                     static_cast<platform::Preferences*>(fakes.preferences));
        }
        QCOMPARE(PluginRegistry::current(), before);

        PluginRegistry empty;
        PluginRegistry::setCurrent(&empty);
        try {
            platform::platformChannel<platform::WindowControl>();
            QFAIL("a missing channel must throw");
        } catch (const PlatformError& error) {
            QVERIFY(QByteArray(error.what()).contains("vellutara/window_control"));
        }
        // The empty registry is a local, so the current pointer must leave it before it is
        // destroyed.
        PluginRegistry::setCurrent(before);
    }

    void bundledFontsAreRegistered() {
        QVERIFY(registerBundledFonts());
        const QStringList families = QFontDatabase::families();
        for (const char* family : {"Inter", "Arimo", "lucide", "Cousine"}) {
            QVERIFY2(families.contains(QString::fromLatin1(family)), family);
        }
    }

    // The phone size only in a test run: a stray VN_PHONE never shrinks a real window.
    void entryPreparesTheWindowThroughItsChannel_data() {
        QTest::addColumn<QByteArray>("test");
        QTest::addColumn<QByteArray>("phone");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QByteArray() << QByteArray() << QSize(1440, 900);
        QTest::newRow("phone in a test run") << QByteArray("1") << QByteArray("1")
                                             << QSize(402, 860);
        QTest::newRow("phone outside a test run") << QByteArray() << QByteArray("1")
                                                  << QSize(1440, 900);
    }
    void entryPreparesTheWindowThroughItsChannel() {
        QFETCH(QByteArray, test);
        QFETCH(QByteArray, phone);
        QFETCH(QSize, size);
        // Sends QStandardPaths to test locations before the entry runs, away from the user's own
        // files.
        QStandardPaths::setTestModeEnabled(true);
        // An empty column removes the variable, so a value inherited from the shell can't decide a
        // row.
        const auto setOrUnset = [](const char* name, const QByteArray& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        setOrUnset("VN_TEST", test);
        setOrUnset("VN_PHONE", phone);
        // Declared before the view and so destroyed after it: what the entry put under the view
        // goes while the registry still exists.
        test::FakePlatform fakes;
        QWidget view;
        VellutaraHostContext context{kVellutaraHostAbi, &view, &fakes.registry()};
        QCOMPARE(vellutara_app_main(&context), 0);
        qunsetenv("VN_TEST");
        qunsetenv("VN_PHONE");

        const auto* window = fakes.windowControl;
        QCOMPARE(window->title, QStringLiteral("Vellutara"));
        QCOMPARE(window->currentSize, size);
        // The minimum is the same in each row, and the phone size of 402 by 860 still lies above
        // it.
        QCOMPARE(window->minimumSize, QSize(340, 560));
        QVERIFY(window->titleBarHidden);
        QVERIFY(window->centred);
        QVERIFY(window->visible);
        QVERIFY(window->focused);
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("vellutara-app")));
    }

    // Tells the refusals apart by return code: 1 for a wrong ABI number or a null view, 2 for a
    // registry without channels. The first two contexts spoil one field each, so the code can be
    // traced to it.
    void entryRefusesAnUnusableHost() {
        test::FakePlatform fakes;
        QWidget view;
        VellutaraHostContext wrongAbi{kVellutaraHostAbi + 1, &view, &fakes.registry()};
        QCOMPARE(vellutara_app_main(&wrongAbi), 1);
        VellutaraHostContext noView{kVellutaraHostAbi, nullptr, &fakes.registry()};
        QCOMPARE(vellutara_app_main(&noView), 1);

        PluginRegistry withoutWindow;
        QWidget otherView;
        VellutaraHostContext context{kVellutaraHostAbi, &otherView, &withoutWindow};
        QCOMPARE(vellutara_app_main(&context), 2);
    }
};

VELLUTARA_TEST_MAIN(TestPlatformChannels)
#include "tst_platform_channels.moc"
