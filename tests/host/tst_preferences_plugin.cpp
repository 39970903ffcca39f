/*
 * Checks the preferences plug-in against real INI files in a temporary folder. Most tests write
 * through one plug-in object and read through another on the same path, so the answer has to come
 * from the file and not from the writer's memory. The tests share that one path, which is cleared
 * before each of them runs. The last two use paths of their own, to cover a missing folder and a
 * folder that cannot be made.
 */
#include "plugins/preferences_plugin.h"
#include "suite_main.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using vellutara::host::PreferencesPlugin;
using vellutara::platform::PlatformError;

class TestPreferencesPlugin : public QObject {
    Q_OBJECT

private:
    QString path() const { return dir_.filePath(QStringLiteral("preferences.ini")); }

    QTemporaryDir dir_;

private Q_SLOTS:
    // Runs before each test function and each data row. Removing a file that is not there merely
    // returns false, so the first run needs no special case.
    void init() { QFile::remove(path()); }

    void valuesSurviveAFreshRead() {
        {
            PreferencesPlugin preferences(path());
            // A key never written gives nullopt from both getters, which keeps "not set" apart
            // from false and from empty text.
            QCOMPARE(preferences.getString(QStringLiteral("tema")), std::nullopt);
            QCOMPARE(preferences.getBool(QStringLiteral("tema")), std::nullopt);

            preferences.setString(QStringLiteral("tema"), QStringLiteral("scuro"));
            preferences.setBool(QStringLiteral("benvenuto_visto"), true);
            preferences.setBool(QStringLiteral("animazioni"), false);
            QCOMPARE(preferences.getString(QStringLiteral("tema")), QStringLiteral("scuro"));
            QCOMPARE(preferences.getBool(QStringLiteral("benvenuto_visto")), true);
        }
        // Written through at once: another reader sees it without this one going away first.
        PreferencesPlugin reread(path());
        QCOMPARE(reread.getString(QStringLiteral("tema")), QStringLiteral("scuro"));
        QCOMPARE(reread.getBool(QStringLiteral("benvenuto_visto")), true);
        QCOMPARE(reread.getBool(QStringLiteral("animazioni")), false);
        QCOMPARE(reread.getString(QStringLiteral("mai_scritto")), std::nullopt);
    }

    void removeForgetsTheKeyOnDisk() {
        PreferencesPlugin preferences(path());
        preferences.setString(QStringLiteral("azienda"), QStringLiteral("42"));
        preferences.setString(QStringLiteral("tema"), QStringLiteral("chiaro"));
        preferences.remove(QStringLiteral("azienda"));
        // Removing a key that was never stored has to pass without an exception and leave the
        // other keys alone.
        preferences.remove(QStringLiteral("mai_scritto"));
        QCOMPARE(preferences.getString(QStringLiteral("azienda")), std::nullopt);

        PreferencesPlugin reread(path());
        QCOMPARE(reread.getString(QStringLiteral("azienda")), std::nullopt);
        QCOMPARE(reread.getString(QStringLiteral("tema")), QStringLiteral("chiaro"));
    }

    void textsRoundTripThroughTheFile_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("comma") << QStringLiteral("Rossi, Mario");
        // Separators, brackets and comment signs have a meaning in an INI file, so this text comes
        // back whole only if it is escaped on writing.
        QTest::newRow("ini syntax") << QStringLiteral("a=b; [c] #d");
        QTest::newRow("accents") << QStringLiteral("Società Edile Forlì ✓");
        QTest::newRow("spaces kept") << QStringLiteral("  rientro  ");
        QTest::newRow("quotes") << QStringLiteral("\"citato\" e \\ barra");
        // Stored empty text must come back as a present, empty value. The has_value() check in the
        // test separates it from a missing key.
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("looks like a bool") << QStringLiteral("true");
    }

    void textsRoundTripThroughTheFile() {
        QFETCH(QString, text);
        // The temporary plug-in is destroyed at the end of this statement, so the next line reads
        // with a new object.
        PreferencesPlugin(path()).setString(QStringLiteral("valore"), text);
        const std::optional<QString> read = PreferencesPlugin(path()).getString("valore");
        QVERIFY(read.has_value());
        QCOMPARE(*read, text);
    }

    void boolsWrittenByAnotherWriter_data() {
        QTest::addColumn<QString>("stored");
        // One int column carries three results: 1 for true, 0 for false and -1 for nullopt.
        QTest::addColumn<int>("expected");  // -1: nothing
        QTest::newRow("true") << QStringLiteral("true") << 1;
        QTest::newRow("false") << QStringLiteral("false") << 0;
        // Only the exact lower-case words count in these rows: "True" and "1" read as nothing, not
        // as true.
        QTest::newRow("capitalised") << QStringLiteral("True") << -1;
        QTest::newRow("number") << QStringLiteral("1") << -1;
        QTest::newRow("word") << QStringLiteral("sì") << -1;
        QTest::newRow("empty") << QStringLiteral("") << -1;
    }

    void boolsWrittenByAnotherWriter() {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        {
            // The inner block matters: QSettings writes its pending changes at the latest when
            // destroyed, which happens before the plug-in reads.
            QSettings other(path(), QSettings::IniFormat);
            other.setValue(QStringLiteral("flag"), stored);
        }
        const std::optional<bool> read = PreferencesPlugin(path()).getBool("flag");
        if (expected < 0) {
            QCOMPARE(read, std::nullopt);
        } else {
            QCOMPARE(read, std::optional<bool>(expected == 1));
        }
    }

    void aBoolReadsAsItsTextToo() {
        PreferencesPlugin(path()).setBool(QStringLiteral("flag"), true);
        QCOMPARE(PreferencesPlugin(path()).getString("flag"), QStringLiteral("true"));
    }

    void aFirstRunCreatesTheConfigFolder() {
        // Neither config nor Vellutara exists yet under the temporary folder, so the first write
        // has to create both levels.
        const QString nested = dir_.filePath(QStringLiteral("config/Vellutara/preferences.ini"));
        PreferencesPlugin(nested).setBool(QStringLiteral("benvenuto_visto"), true);
        QVERIFY(QFile::exists(nested));
        QCOMPARE(PreferencesPlugin(nested).getBool("benvenuto_visto"), true);
    }

    void anUnwritableStoreThrows() {
        // A folder that cannot exist, because a file has its name; root is refused too.
        const QString blocker = dir_.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Construction stands outside the exception checks: a bad path is accepted here, and the
        // error comes from the writes.
        PreferencesPlugin preferences(blocker + QStringLiteral("/preferences.ini"));
        QVERIFY_THROWS_EXCEPTION(PlatformError, preferences.setString("tema", "scuro"));
        QVERIFY_THROWS_EXCEPTION(PlatformError, preferences.setBool("flag", true));
    }
};

VELLUTARA_TEST_MAIN(TestPreferencesPlugin)
#include "tst_preferences_plugin.moc"
