// Text made readable from what Qt's rich text keeps: the marks of frames, pictures and line
// breaks, icon glyphs and markup never reach a reader, and one character stays one character
// where offsets must keep meaning the document's positions.

#include "kit/readable_text.h"
#include "suite_main.h"

#include <QTest>
#include <QTextDocument>

using namespace vellutara::kit;

class TestReadableText : public QObject {
    Q_OBJECT

private slots:
    void readable_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // A signature as a QTextDocument holds it: a table's frame around a picture and two lines.
        QTest::newRow("table, picture, line separator")
            << QStringLiteral("\ufdd0\ufffc\ufdd0Giulia Ferri\u2028Ufficio tecnico\ufdd1")
            << QStringLiteral("Giulia Ferri\nUfficio tecnico")
            << QStringLiteral("Giulia Ferri Ufficio tecnico");
        QTest::newRow("paragraphs and blank lines")
            << QStringLiteral("Buongiorno,\u2029\u2029\u2029  a   presto\u00a0Giulia ")
            << QStringLiteral("Buongiorno,\n\na presto Giulia")
            << QStringLiteral("Buongiorno, a presto Giulia");
        QTest::newRow("icon glyph and non-character")
            << QStringLiteral("\ue0c3 Invia\ufdef") << QStringLiteral("Invia")
            << QStringLiteral("Invia");
        // A glyph of a supplementary private-use plane is one character of two units.
        QTest::newRow("supplementary private use")
            << (QString::fromUcs4(U"\U000F0001", 1) + QStringLiteral("Salva"))
            << QStringLiteral("Salva") << QStringLiteral("Salva");
        QTest::newRow("emoji kept")
            << QStringLiteral("Fatto \U0001F3D7") << QStringLiteral("Fatto \U0001F3D7")
            << QStringLiteral("Fatto \U0001F3D7");
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void readable() {
        QFETCH(QString, raw);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(readableText(raw), text);
        QCOMPARE(readableLine(raw), line);
        // Position for position, so a caret at an offset is at the document's position.
        QCOMPARE(readableChars(raw).size(), raw.size());
    }

    // The raw text of a real document, read character for character.
    void documentPositions() {
        QTextDocument document;
        document.setHtml(QStringLiteral(
            "<table><tr><td><img src=\"data:image/png;base64,AA==\"></td><td><b>Giulia</b><br>"
            "Ferri</td></tr></table><p>Saluti</p>"));
        const QString raw = document.toRawText();
        const QString chars = readableChars(raw);
        QCOMPARE(chars.size(), raw.size());
        QCOMPARE(chars.indexOf(QStringLiteral("Giulia")), raw.indexOf(QStringLiteral("Giulia")));
        QCOMPARE(readableText(raw), QStringLiteral("Giulia\nFerri\n\nSaluti"));
    }

    void html_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("composer body")
            << QStringLiteral(
                   "<div>Buongiorno,<br>in allegato il preventivo.</div><br>"
                   "<div>Giulia &middot; Edil Ferri &amp; C.</div>")
            << QStringLiteral(
                   "Buongiorno,\nin allegato il preventivo.\n\nGiulia · Edil Ferri & C.");
        QTest::newRow("style and script left out")
            << QStringLiteral(
                   "<html><head><style>p{color:red}</style></head><body>"
                   "<script>alert(1)</script><p>Testo&nbsp;vero</p></body></html>")
            << QStringLiteral("Testo vero");
        QTest::newRow("plain text stays")
            << QStringLiteral("Solo testo") << QStringLiteral("Solo testo");
    }
    void html() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(readableHtml(html), text);
    }
};

VELLUTARA_TEST_MAIN(TestReadableText)
#include "tst_readable_text.moc"
