#include "plugins/url_opener_plugin.h"

#include <QTest>

using vellutara::host::UrlOpenerPlugin;

class TestUrlOpenerPlugin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyWebMailAndFileAddressesReachTheSystem_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://www.vellutara.it/aiuto?x=1") << true;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8787/") << true;
        QTest::newRow("upper case") << QStringLiteral("HTTPS://WWW.VELLUTARA.IT") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:ufficio@cantiere.it") << true;
        QTest::newRow("file") << QStringLiteral("file:///tmp/fattura%2012.pdf") << true;
        QTest::newRow("custom handler") << QStringLiteral("vellutara-admin://reset") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://files.example.it/a") << false;
        QTest::newRow("smb") << QStringLiteral("smb://server/share") << false;
        QTest::newRow("no scheme") << QStringLiteral("www.vellutara.it") << false;
        QTest::newRow("web without host") << QStringLiteral("https:///percorso") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void onlyWebMailAndFileAddressesReachTheSystem() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QList<QUrl> handed;
        bool systemAccepts = true;
        UrlOpenerPlugin opener([&](const QUrl& url) {
            handed << url;
            return systemAccepts;
        });
        const QUrl url(address);

        QCOMPARE(opener.openUrl(url), allowed);
        QCOMPARE(handed, allowed ? QList<QUrl>{url} : QList<QUrl>{});

        // The system's own refusal is passed on.
        systemAccepts = false;
        QCOMPARE(opener.openUrl(url), false);
    }
};

QTEST_MAIN(TestUrlOpenerPlugin)
#include "tst_url_opener_plugin.moc"
