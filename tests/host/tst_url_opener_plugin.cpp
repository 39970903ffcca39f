/*
 * Checks which addresses the opener hands to the system and which it refuses. A recording function
 * stands in for the system, so nothing is really opened. The files are created once, before the
 * rows are built; each row then pairs an address with the URL that must be handed over, an empty
 * string meaning refusal, and a single test body judges them all.
 */
#include "plugins/url_opener_plugin.h"
#include "suite_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vellutara::host::UrlOpenerPlugin;

namespace {

// By default no executable bit is set, so a file refused with these permissions is refused for its
// name or content. False if any step fails, which stops the setup.
bool _write(const QString& path, const QByteArray& bytes,
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(permissions);
}

}  // namespace

class TestUrlOpenerPlugin : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The URL of a file in the test's folder.
    QString fileUrl(const QString& name) const {
        // toString() leaves the spaces in names readable; the test parses the text back into a
        // QUrl before using it.
        return QUrl::fromLocalFile(dir_.filePath(name)).toString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(_write(dir_.filePath(QStringLiteral("Fattura 12.pdf")), "%PDF-1.7\n"));
        QVERIFY(_write(dir_.filePath(QStringLiteral("installa.sh")), "#!/bin/sh\n"));
        QVERIFY(_write(dir_.filePath(QStringLiteral("Fattura.desktop")), "[Desktop Entry]\n"));
        // A document's name, but the executable bit: the system would run it.
        QVERIFY(_write(dir_.filePath(QStringLiteral("fattura")), "ciao\n",
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Neither an extension nor an executable bit: only the first line gives it away as a
        // script.
        QVERIFY(_write(dir_.filePath(QStringLiteral("sposta")), "#!/bin/sh\n"));
        // The link has a harmless name, so the opener has to judge the target it leads to.
        QVERIFY(QFile::link(dir_.filePath(QStringLiteral("installa.sh")),
                            dir_.filePath(QStringLiteral("Preventivo.pdf"))));
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("Cantiere Via Roma")));
    }

    void onlyWebMailAndLocalDocumentsReachTheSystem_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("handed");
        QTest::newRow("https") << "https://www.vellutara.it/aiuto?x=1"
                               << "https://www.vellutara.it/aiuto?x=1";
        QTest::newRow("http") << "http://127.0.0.1:8787/"
                              << "http://127.0.0.1:8787/";
        // QUrl lower-cases the scheme while parsing, so the capitals must not lead to a refusal.
        QTest::newRow("upper case") << "HTTPS://WWW.VELLUTARA.IT"
                                    << "HTTPS://WWW.VELLUTARA.IT";
        QTest::newRow("mailto") << "mailto:ufficio@cantiere.it"
                                << "mailto:ufficio@cantiere.it";
        QTest::newRow("custom handler") << "vellutara-admin://reset"
                                        << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("ftp") << "ftp://files.example.it/a"
                             << "";
        QTest::newRow("smb") << "smb://server/share"
                             << "";
        QTest::newRow("no scheme") << "www.vellutara.it"
                                   << "";
        QTest::newRow("web without host") << "https:///percorso"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";

        const QString pdf = fileUrl(QStringLiteral("Fattura 12.pdf"));
        QTest::newRow("local document") << pdf << pdf;
        QTest::newRow("local document, named host localhost")
            << QString(pdf).replace(QStringLiteral("file://"), QStringLiteral("file://LocalHost"))
            << pdf;
        // Folders normally carry executable bits too, so the rule for files must not be applied to
        // them.
        QTest::newRow("local folder") << fileUrl(QStringLiteral("Cantiere Via Roma"))
                                      << fileUrl(QStringLiteral("Cantiere Via Roma"));
        QTest::newRow("document on another machine")
            << "file://server.invalid/condivisa/Fattura.pdf"
            << "";
        QTest::newRow("another machine by address") << "file://10.0.0.5/c$/Fattura.pdf"
                                                    << "";
        // Without a leading slash the file meant would depend on the current folder.
        QTest::newRow("relative path") << "file:Fattura.pdf"
                                       << "";
        QTest::newRow("script") << fileUrl(QStringLiteral("installa.sh")) << "";
        QTest::newRow("launcher") << fileUrl(QStringLiteral("Fattura.desktop")) << "";
        QTest::newRow("executable bit") << fileUrl(QStringLiteral("fattura")) << "";
        QTest::newRow("script without extension") << fileUrl(QStringLiteral("sposta")) << "";
        QTest::newRow("link named as a document to a script")
            << fileUrl(QStringLiteral("Preventivo.pdf")) << "";
        // The setup never creates this file, so there is no content or permission to examine and
        // the name has to be enough.
        QTest::newRow("program not yet on disk") << fileUrl(QStringLiteral("setup.exe")) << "";
    }
    void onlyWebMailAndLocalDocumentsReachTheSystem() {
        QFETCH(QString, address);
        QFETCH(QString, handed);
        QList<QUrl> given;
        bool systemAccepts = true;
        // systemAccepts is captured by reference, so changing it later changes the answer of the
        // same opener.
        UrlOpenerPlugin opener([&](const QUrl& url) {
            given << url;
            return systemAccepts;
        });
        const QUrl url(address);

        QCOMPARE(opener.openUrl(url), !handed.isEmpty());
        // Comparing the whole list also proves that an accepted URL is handed over once and a
        // refused one not at all.
        QCOMPARE(given, handed.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(handed)});

        // The system's own refusal is passed on.
        systemAccepts = false;
        // This tells something new only for the accepted rows, where the opener's own check passes
        // and the false comes from the system.
        QCOMPARE(opener.openUrl(url), false);
    }
};

VELLUTARA_TEST_MAIN(TestUrlOpenerPlugin)
#include "tst_url_opener_plugin.moc"
