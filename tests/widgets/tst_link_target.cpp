// Where a link goes, told apart from what its text shows: the host a text names when it is
// itself an address, whether the link opens another, and the address as its tip writes it.

#include "controls/link_target.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;

class TestLinkTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both hosts, in ASCII, when the text names another host than the link opens; none when the
    // text is no address, or names the host opened, with or without "www.", or one above it.
    void elsewhere_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("target");
        const auto row = [](const char* name, const QString& text, const char* href,
                            const char* shown, const char* target) {
            QTest::newRow(name) << text << QString::fromUtf8(href) << QString::fromLatin1(shown)
                                << QString::fromLatin1(target);
        };
        row("a bank's address over another host", "https://www.banca.example/login",
            "https://accesso-banca.example/login", "www.banca.example", "accesso-banca.example");
        row("the same address", "https://www.banca.example/login",
            "https://www.banca.example/login?da=mail", "", "");
        row("the same host in capitals", "HTTPS://WWW.BANCA.EXAMPLE",
            "https://www.banca.example/", "", "");
        row("with and without www", "www.banca.example", "https://banca.example/", "", "");
        row("a host under the one shown", "banca.example", "https://login.banca.example/", "",
            "");
        row("a host above the one shown", "login.banca.example", "https://banca.example/",
            "login.banca.example", "banca.example");
        row("a name alone", "banca.example", "https://accesso.example/", "banca.example",
            "accesso.example");
        row("a name with a port and a path", "banca.example:8443/login",
            "https://accesso.example/", "banca.example", "accesso.example");
        row("a look-alike letter in the text", QStringLiteral("https://www.b\u0430nca.example/"),
            "https://www.banca.example/", "www.xn--bnca-53d.example", "www.banca.example");
        row("a look-alike letter in the target", "https://www.banca.example/",
            "https://www.b\u0430nca.example/", "www.banca.example", "www.xn--bnca-53d.example");
        row("an invisible space in the text", QStringLiteral("www.ban\u200Bca.exa\u00ADmple"),
            "https://accesso.example/", "www.banca.example", "accesso.example");
        row("brackets and a full stop around it", "<https://www.banca.example>.",
            "https://accesso.example/", "www.banca.example", "accesso.example");
        row("an address in a sentence", "Accedi su www.banca.example entro oggi",
            "https://accesso.example/", "www.banca.example", "accesso.example");
        row("a name before a user and @", "banca.example",
            "https://banca.example@accesso.example/", "banca.example", "accesso.example");
        row("the same mail address", "ufficio@edilferri.it", "mailto:ufficio@edilferri.it", "",
            "");
        row("a mail address of another domain", "ufficio@edilferri.it",
            "mailto:ufficio@edil-ferri.example?subject=Ciao", "edilferri.it",
            "edil-ferri.example");
        row("a second address of another domain", "ufficio@edilferri.it",
            "mailto:ufficio@edilferri.it,copia@altrove.example", "edilferri.it",
            "altrove.example");
        row("a mail address over a web address", "ufficio@edilferri.it",
            "https://accesso.example/", "edilferri.it", "accesso.example");
        row("words", "Accedi al tuo conto", "https://accesso.example/", "", "");
        row("a file's name", "Preventivo 2026.pdf", "https://drive.example/p.pdf", "", "");
        row("a file's name alone", "Computo_metrico.xlsx", "https://drive.example/c.xlsx", "",
            "");
        row("a version in a sentence", "Versione 2.0 disponibile", "https://accesso.example/",
            "", "");
        row("a number", "1.250,00", "https://accesso.example/", "", "");
    }
    void elsewhere() {
        QFETCH(QString, text);
        QFETCH(QString, href);
        QFETCH(QString, shown);
        QFETCH(QString, target);
        const std::optional<LinkElsewhere> elsewhere = linkLeadsElsewhere(text, QUrl(href));
        QCOMPARE(elsewhere.has_value(), !shown.isEmpty());
        if (!elsewhere)
            return;
        QCOMPARE(elsewhere->shown, shown);
        QCOMPARE(elsewhere->target, target);
    }

    // The address a tip shows: its host in ASCII, no password, and what shows nothing or turns
    // the writing around written as its code.
    void targetText_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "https://www.banca.example/login?da=mail"
                               << "https://www.banca.example/login?da=mail";
        QTest::newRow("another script's host")
            << QStringLiteral("https://www.b\u0430nca.example/conto")
            << "https://www.xn--bnca-53d.example/conto";
        QTest::newRow("a name the registry shows in its letters")
            << QStringLiteral("https://m\u00FCnchen.de/") << "https://xn--mnchen-3ya.de/";
        QTest::newRow("a password") << "https://utente:segreto@banca.example/"
                                    << "https://utente@banca.example/";
        QTest::newRow("a turn of direction")
            << QStringLiteral("https://banca.example/fattura\u202Efdp.exe")
            << "https://banca.example/fattura%E2%80%AEfdp.exe";
        QTest::newRow("a mail address of another script")
            << QStringLiteral("mailto:ufficio@b\u0430nca.example")
            << "mailto:ufficio@xn--bnca-53d.example";
    }
    void targetText() {
        QFETCH(QString, href);
        QFETCH(QString, text);
        QCOMPARE(linkTargetText(QUrl(href)), text);
    }

    // A host too long for a question keeps its end, where the name that owns it stands.
    void shortenedHostKeepsItsEnd() {
        const QString host = QStringLiteral("www.banca.example.accesso.verifica.conto.altrove.it");
        const QString cut = shortenedHost(host, 28);
        QCOMPARE(cut.size(), 28);
        QVERIFY2(cut.endsWith(QStringLiteral("conto.altrove.it")), qPrintable(cut));
        QCOMPARE(shortenedHost(QStringLiteral("banca.example"), 28),
                 QStringLiteral("banca.example"));
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestLinkTarget)
#include "tst_link_target.moc"
