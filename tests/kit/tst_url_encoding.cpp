/*
 * Checks percent-encoding for URL parts in both directions. Encoding leaves letters, digits and
 * "-._~" bare and writes every other character as the %XX of its UTF-8 bytes; the first table is
 * also decoded back to its source text. The second table is for decoding alone: malformed
 * sequences stay as they are, and bytes that are not UTF-8 become U+FFFD.
 */
#include "kit/url_encoding.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara::kit;

class TestUrlEncoding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyUnreservedCharactersStayBare_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unreserved") << "AZaz09-._~"
                                    << "AZaz09-._~";
        // Form decoding reads a bare plus as a blank, so the plus itself has to be escaped.
        QTest::newRow("plus is never a blank") << "a+b"
                                               << "a%2Bb";
        QTest::newRow("blank") << "a b"
                               << "a%20b";
        QTest::newRow("slash cannot split a segment") << "12/2026"
                                                      << "12%2F2026";
        QTest::newRow("backslash") << "a\\b"
                                   << "a%5Cb";
        QTest::newRow("query delimiters") << "a&b=c?d#e"
                                          << "a%26b%3Dc%3Fd%23e";
        QTest::newRow("percent") << "100%"
                                 << "100%25";
        QTest::newRow("sub-delimiters") << "!$'()*,;"
                                        << "%21%24%27%28%29%2A%2C%3B";
        QTest::newRow("colon and at") << "a:b@c"
                                      << "a%3Ab%40c";
        QTest::newRow("brackets and braces") << "[]{}"
                                             << "%5B%5D%7B%7D";
        QTest::newRow("controls") << QStringLiteral("a\nb\tc") << "a%0Ab%09c";
        // One character can take several sequences: à is U+00E0, in UTF-8 the bytes C3 A0.
        QTest::newRow("as UTF-8") << QStringLiteral("Donà") << "Don%C3%A0";
        // QString holds this character as two surrogates; they must be encoded together, as four
        // bytes, not one by one.
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001F3D7") << "%F0%9F%8F%97";
        QTest::newRow("mail id") << "AAMk/G+93="
                                 << "AAMk%2FG%2B93%3D";
    }
    void onlyUnreservedCharactersStayBare() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(percentEncoded(text), encoded);
        QCOMPARE(percentDecoded(encoded), text);
    }

    void decodingKeepsWhatIsNoSequence_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("plus stays plus") << "a+b"
                                         << "a+b";
        // The encoder writes upper-case digits, but the decoder takes both. The bytes C3 and A0
        // must be joined before they are read as UTF-8.
        QTest::newRow("lower-case hex") << "a%2fb%c3%a0" << QStringLiteral("a/bà");
        QTest::newRow("not hex") << "100%zz"
                                 << "100%zz";
        QTest::newRow("cut short") << "a%2"
                                   << "a%2";
        QTest::newRow("lone percent at the end") << "a%"
                                                 << "a%";
        // %25 gives a percent sign, which must not join the "41" after it: a second pass would
        // yield "A".
        QTest::newRow("decoded once") << "%2541"
                                      << "%41";
        // The byte FF never occurs in UTF-8.
        QTest::newRow("invalid UTF-8") << "a%FFb" << QStringLiteral("a\uFFFDb");
    }
    void decodingKeepsWhatIsNoSequence() {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        // No way back is checked, since encoding need not restore these texts: "a+b" would become
        // "a%2Bb".
        QCOMPARE(percentDecoded(text), decoded);
    }
};

VELLUTARA_TEST_MAIN(TestUrlEncoding)
#include "tst_url_encoding.moc"
