/*
 * Registers the generated plug-ins in a fresh registry, then checks their order, the channel
 * published by each, and some facts reported by the registered objects. The table function
 * supplies one row per expected plug-in; its test rebuilds the registry for that row and looks at
 * a single position. The registries share no state, but each needs a widget that outlives it.
 */
#include "build_config.h"
#include "generated_plugin_registrant.h"
#include "kit/platform_channels.h"
#include "suite_main.h"

#include <QStandardPaths>
#include <QTest>
#include <QWidget>

using namespace vellutara;
using platform::PluginRegistry;

class TestPluginRegistrant : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Redirects the standard locations to test folders before a registry is built, so paths looked
    // up there miss the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pluginsRegisterInOrderEachWithItsChannel_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("channel");

        // The order here is the expected registration order. A new plug-in needs an entry at its
        // place and both counts of 10 raised.
        const std::pair<const char*, const char*> expected[] = {
            {"DeviceInfoPlugin", platform::DeviceInfo::kName},
            {"FilePanelsPlugin", platform::FilePanels::kName},
            {"SecureStoragePlugin", platform::SecureStorage::kName},
            {"PackageInfoPlugin", platform::PackageInfo::kName},
            {"PasskeysPlugin", platform::Passkeys::kName},
            {"PrintingPlugin", platform::Printing::kName},
            {"ScreenInfoPlugin", platform::ScreenInfo::kName},
            {"PreferencesPlugin", platform::Preferences::kName},
            {"UrlOpenerPlugin", platform::UrlOpener::kName},
            {"WindowControlPlugin", platform::WindowControl::kName},
        };
        int position = 0;
        for (const auto& [plugin, channel] : expected) {
            // Positions count from 0: DeviceInfoPlugin gets 0 and WindowControlPlugin 9.
            QTest::newRow(plugin) << position++ << QString::fromLatin1(plugin)
                                  << QString::fromLatin1(channel);
        }
    }

    void pluginsRegisterInOrderEachWithItsChannel() {
        QFETCH(int, position);
        QFETCH(QString, plugin);
        QFETCH(QString, channel);

        QWidget view;
        PluginRegistry registry(&view);
        host::registerGeneratedPlugins(registry);

        QCOMPARE(registry.pluginNames().size(), 10);
        QCOMPARE(registry.channelNames().size(), 10);
        QCOMPARE(registry.pluginNames().at(position), plugin);
        // One channel per plug-in, so the n-th channel is the n-th plug-in's.
        QCOMPARE(registry.channelNames().at(position), channel);
        const platform::Channel* published = registry.channel(channel);
        QVERIFY(published);
        // The name comes from the object's real class, so a correct channel name on the wrong
        // implementation still fails.
        QCOMPARE(QString::fromLatin1(published->metaObject()->className()),
                 QStringLiteral("vellutara::host::") + plugin);
    }

    void buildAndPlatformFacts() {
        QWidget view;
        PluginRegistry registry(&view);
        host::registerGeneratedPlugins(registry);

        const auto* package = registry.find<platform::PackageInfo>();
        QCOMPARE(package->appName(), QStringLiteral("Vellutara"));
        QCOMPARE(package->packageName(), QStringLiteral("it.vellutara.desktop"));
        QCOMPARE(package->version(), QString::fromLatin1(build::kVersion));
        QCOMPARE(package->buildNumber(), QString::number(build::kBuildNumber));
        QVERIFY(!registry.find<platform::Passkeys>()->isAvailable());

        const auto* screens = registry.find<platform::ScreenInfo>();
        QVERIFY(!screens->displays().empty());
        // Equal rectangles pass too, as on a screen with nothing reserved at its edges.
        QVERIFY(screens->primaryDisplay().frame.contains(screens->primaryDisplay().visibleFrame));
        QVERIFY(!registry.find<platform::DeviceInfo>()->cpuArchitecture().isEmpty());
    }
};

VELLUTARA_TEST_MAIN(TestPluginRegistrant)
#include "tst_plugin_registrant.moc"
