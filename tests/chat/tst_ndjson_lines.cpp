// The chat stream's line splitter and event reader on their own: the same lines wherever the
// chunks break, the three line ends, strict UTF-8 (overlong forms, surrogates, code points past
// U+10FFFF, a character cut by the end), and which lines are events.

#include "chat/ndjson_lines.h"
#include "suite_main.h"

#include <QTest>

#include <algorithm>

using namespace vellutara;

namespace {

// A recorded answer with every line end, blank lines, characters of two, three and four bytes
// and lines the reader skips.
const QByteArray kRecorded =
    "{\"type\":\"claude_json\",\"data\":{\"type\":\"system\",\"subtype\":\"init\"}}\r\n"
    "\r\n"
    "{\"type\":\"claude_json\",\"data\":{\"type\":\"assistant\",\"message\":{\"content\":"
    "[{\"type\":\"text\",\"text\":\"Perché 18.400,00 \xE2\x82\xAC? \xF0\x9F\x8F\x97\"}]}}}\r"
    "  \t \n"
    "non \xC3\xA8 JSON\n"
    "{\"type\":\"error\",\"error\":\"Limite \xC3\xA8 raggiunto\"}\r"
    "\r"
    "[1,2]\n"
    "{\"type\":\"aborted\"}\r\n"
    "{\"type\":\"done\",\"sessionId\":\"s-1\"}";

// What one run through a splitter gave: the lines from feed() and finish() joined in order, and
// the failure flag as it stood after finish().
struct Fed {
    std::vector<QByteArray> lines;
    bool failed = false;
};

// Builds a new splitter for each call, with the default line bound, so no state passes from one
// run to the next and two runs differ only in where their chunks break.
Fed feedAll(const QList<QByteArray>& chunks) {
    NdjsonLines splitter;
    Fed fed;
    for (const QByteArray& chunk : chunks) {
        for (QByteArray& line : splitter.feed(chunk)) fed.lines.push_back(std::move(line));
    }
    // finish() gives the last line when it has no line end: for "a\nb" the "b" can't come earlier,
    // as another chunk could still add to it. failed() is read afterwards because a character cut
    // by the end of the stream is only known to be malformed here.
    for (QByteArray& line : splitter.finish()) fed.lines.push_back(std::move(line));
    fed.failed = splitter.failed();
    return fed;
}

// Decodes lines for readable comparisons. QString::fromUtf8 replaces malformed bytes instead of
// reporting them, so strictness is checked through the failed flag and not through these texts.
QStringList texts(const std::vector<QByteArray>& lines) {
    QStringList out;
    for (const QByteArray& line : lines) out << QString::fromUtf8(line);
    return out;
}

// What a stream of lines amounts to: the events, each written as one short text.
QStringList eventsOf(const std::vector<QByteArray>& lines) {
    QStringList out;
    for (const QByteArray& line : lines) {
        const auto event = streamEventOf(line);
        // Skipped lines leave no trace in the result, so it can be shorter than the input: the ten
        // recorded lines give five entries.
        if (!event)
            continue;
        switch (event->kind) {
            case StreamEvent::Kind::Engine:
                // The data is written back as compact JSON. The expected texts keep the keys in
                // input order, "type" before "subtype", so a parser that sorted them would fail
                // the comparison.
                out << QStringLiteral("engine ") + QString::fromStdString(event->data.dump());
                break;
            case StreamEvent::Kind::Error:
                out << QStringLiteral("error ") + event->text;
                break;
            case StreamEvent::Kind::Aborted:
                out << QStringLiteral("aborted");
                break;
            case StreamEvent::Kind::Done:
                // The dash stands for a missing session id, which keeps it apart from an id that
                // is present but empty; that one would give "done " with nothing after it.
                out << QStringLiteral("done ") + event->sessionId.value_or(QStringLiteral("-"));
                break;
        }
    }
    return out;
}

}  // namespace

// Each slot with a matching _data slot runs once per row of its table, and QFETCH reads the row's
// columns by name and type. Rows and slots share no splitter, so their order doesn't matter.
class TestNdjsonLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole answer in one chunk, read line by line.
    void recordedAnswer() {
        const Fed whole = feedAll({kRecorded});
        QVERIFY(!whole.failed);
        // Five events plus five lines that are split off but skipped later: two empty ones, one of
        // spaces and a tab, one that is not JSON and one JSON list. The splitter drops none of
        // them itself.
        QCOMPARE(whole.lines.size(), size_t(10));
        // The second CR LF ends an empty line, which is given as such. Were CR LF counted as two
        // ends, this index would still be empty but the count above would be wrong.
        QCOMPARE(whole.lines[1], QByteArray());
        QVERIFY(QString::fromUtf8(whole.lines[2]).contains(QStringLiteral("18.400,00 €? 🏗")));
        QCOMPARE(eventsOf(whole.lines),
                 (QStringList{
                     QStringLiteral(R"(engine {"type":"system","subtype":"init"})"),
                     QStringLiteral(R"(engine {"type":"assistant","message":{"content":[{"type":)"
                                    R"("text","text":"Perché 18.400,00 €? 🏗"}]}})"),
                     QStringLiteral("error Limite è raggiunto"),
                     QStringLiteral("aborted"),
                     QStringLiteral("done s-1"),
                 }));
    }

    // Every place where one cut, two cuts or one byte per chunk can fall gives the same lines.
    void everyByteBoundary() {
        // The unbroken feed is the reference. recordedAnswer() checks its content, so here it is
        // enough that other chunkings equal it.
        const Fed whole = feedAll({kRecorded});
        const qsizetype n = kRecorded.size();
        // Both ends are included, so the first or the last chunk is empty once. In between, the
        // cut falls inside each CR LF pair and inside each character of several bytes.
        for (qsizetype cut = 0; cut <= n; ++cut) {
            const Fed fed = feedAll({kRecorded.left(cut), kRecorded.mid(cut)});
            QVERIFY2(fed.lines == whole.lines && !fed.failed, qPrintable(QString::number(cut)));
        }
        // Two cuts take a number of runs that grows with the square of the length, so the first
        // moves in steps of three. The second starts at the first, which makes the middle chunk
        // empty once per round.
        for (qsizetype first = 1; first < n; first += 3) {
            for (qsizetype second = first; second <= n; ++second) {
                const Fed fed =
                    feedAll({kRecorded.left(first), kRecorded.mid(first, second - first),
                             kRecorded.mid(second)});
                QVERIFY2(fed.lines == whole.lines && !fed.failed,
                         qPrintable(QStringLiteral("%1/%2").arg(first).arg(second)));
            }
        }
        QList<QByteArray> bytes;
        // With one byte per chunk, a character of four bytes spans four feeds and a CR is always
        // the last byte of its chunk.
        for (qsizetype i = 0; i < n; ++i) bytes << kRecorded.mid(i, 1);
        QVERIFY(feedAll(bytes).lines == whole.lines);
    }

    void lineEnds_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        using L = QList<QByteArray>;
        const QString a = QStringLiteral("a");
        const QString b = QStringLiteral("b");
        // A final line end closes its line and starts no other: "a\nb\n" gives two lines, not a
        // third empty one.
        QTest::newRow("LF") << L{"a\nb\n"} << QStringList{a, b};
        QTest::newRow("CR LF") << L{"a\r\nb\r\n"} << QStringList{a, b};
        QTest::newRow("CR") << L{"a\rb\r"} << QStringList{a, b};
        // The CR already ends "a", so the LF opening the next chunk must be swallowed as the
        // second half of the same end. Otherwise an empty line would appear between "a" and "b".
        QTest::newRow("CR and LF in two chunks") << L{"a\r", "\nb"} << QStringList{a, b};
        // The memory of a trailing CR has to outlast a chunk with no bytes in it.
        QTest::newRow("CR, empty chunk, LF") << L{"a\r", "", "\nb"} << QStringList{a, b};
        // Only CR followed by LF makes one end. Here LF ends "a", CR ends an empty line, and
        // finish() gives "b".
        QTest::newRow("LF CR is two ends") << L{"a\n\rb"} << QStringList{a, QString(), b};
        // The first CR ends "a". The next chunk starts with CR, not LF, so it is a new end, and
        // its LF joins it: one empty line, then "b".
        QTest::newRow("CR CR LF") << L{"a\r", "\r\n", "b"} << QStringList{a, QString(), b};
        QTest::newRow("last line without end") << L{"a\nb"} << QStringList{a, b};
        // Without input, finish() must not make up an empty line; a lone line end, in the next
        // row, does give one.
        QTest::newRow("nothing") << L{} << QStringList{};
        QTest::newRow("only an end") << L{"\r\n"} << QStringList{QString()};
    }
    void lineEnds() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        const Fed fed = feedAll(chunks);
        QVERIFY(!fed.failed);
        QCOMPARE(texts(fed.lines), lines);
    }

    // The lines before a malformed byte still count, nothing after it does, in whatever chunks.
    void strictUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("lines");
        const QStringList before{QStringLiteral("ok")};
        QTest::newRow("two bytes") << QByteArray("ok\n\xC3\xA8\n") << false
                                   << QStringList{QStringLiteral("ok"), QStringLiteral("è")};
        // F4 8F BF BF is U+10FFFF, the highest code point. The row "past U+10FFFF" uses F4 90 80
        // 80, the very next value, so the two rows fix the limit from both sides.
        QTest::newRow("four bytes") << QByteArray("\xF4\x8F\xBF\xBF\n") << false
                                    << QStringList{QString::fromUcs4(U"\U0010FFFF")};
        // C3 needs a second byte from 80 to BF and 28 is outside that range. "more" is well formed
        // but comes after the failure, so it must not appear.
        QTest::newRow("bad continuation") << QByteArray("ok\n\xC3\x28\nmore\n") << true << before;
        QTest::newRow("lone continuation") << QByteArray("ok\n\x80\n") << true << before;
        // The "x" before the bad byte is lost as well, because its line was never completed.
        QTest::newRow("byte FF") << QByteArray("ok\nx\xFFy\n") << true << before;
        // C0 AF would decode to 2F, a slash, which has a form of one byte; E0 80 AF in the next
        // row is the same slash stretched to three bytes.
        QTest::newRow("overlong two") << QByteArray("ok\n\xC0\xAF\n") << true << before;
        QTest::newRow("overlong three") << QByteArray("ok\n\xE0\x80\xAF\n") << true << before;
        // ED A0 80 would decode to U+D800, the first surrogate, which UTF-8 may not carry.
        QTest::newRow("surrogate") << QByteArray("ok\n\xED\xA0\x80\n") << true << before;
        QTest::newRow("past U+10FFFF") << QByteArray("ok\n\xF4\x90\x80\x80\n") << true << before;
        QTest::newRow("line end inside a character")
            << QByteArray("ok\n\xE2\x82\n") << true << before;
        // E2 82 is a correct start of a character of three bytes, so no feed can reject it; only
        // finish() can tell that the third byte will not come.
        QTest::newRow("cut by the end") << QByteArray("ok\n\xE2\x82") << true << before;
    }
    void strictUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, failed);
        QFETCH(QStringList, lines);
        // Each malformed sequence is also split between two feeds, so the check has to carry its
        // state over a chunk break and still give the same lines.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            const Fed fed = feedAll({bytes.left(cut), bytes.mid(cut)});
            QCOMPARE(fed.failed, failed);
            QCOMPARE(texts(fed.lines), lines);
        }
    }

    // A line of the bound is read; one byte longer ends the reading for good, however the
    // bytes come: the lines before it are given, nothing after it, and line ends do not count.
    void lineBound_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("tooLong");
        const QByteArray full(16, 'a');
        const QByteArray over(17, 'a');
        const QString fullText = QString::fromLatin1(full);
        QTest::newRow("at the bound") << full + "\nb\n" << QStringList{fullText, "b"} << false;
        // The line past the bound is dropped whole, not shortened to 16 bytes, and the short "b"
        // after it is not read either.
        QTest::newRow("one byte past") << over + "\nb\n" << QStringList{} << true;
        // The closing "done" line has 15 bytes and would fit the bound, so it is missing only
        // because reading has stopped.
        QTest::newRow("the lines before stay, nothing after")
            << "ok\r\n" + over + "\n{\"type\":\"done\"}\n"
            << QStringList{"ok"} << true;
        QTest::newRow("line ends do not count")
            << full + "\r\n" + full + "\r" + full << QStringList{fullText, fullText, fullText}
            << false;
        QTest::newRow("past the bound without a line end") << over << QStringList{} << true;
        // Six characters of three bytes make 18 bytes, over the bound of 16: the bound counts
        // bytes, not characters.
        QTest::newRow("characters of three bytes") << QByteArray("\xE2\x82\xAC").repeated(6) + "\n"
                                                   << QStringList{} << true;
    }
    void lineBound() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, lines);
        QFETCH(bool, tooLong);
        // One byte at a time reaches the bound exactly, five at a time pass it in mid-chunk (17
        // bytes are crossed in the fourth chunk), and the last size feeds the stream in one go.
        for (const qsizetype size : {qsizetype(1), qsizetype(5), stream.size()}) {
            NdjsonLines splitter(16);
            std::vector<QByteArray> read;
            for (qsizetype at = 0; at < stream.size(); at += size) {
                for (QByteArray& line : splitter.feed(stream.mid(at, size)))
                    read.push_back(std::move(line));
            }
            for (QByteArray& line : splitter.finish()) read.push_back(std::move(line));
            QCOMPARE(texts(read), lines);
            QCOMPARE(splitter.tooLong(), tooLong);
            // A line that is too long and malformed UTF-8 are separate reasons to stop, each with
            // its own flag.
            QVERIFY(!splitter.failed());
            if (tooLong)
                QCOMPARE(splitter.bufferedBytes(), qsizetype(0));
        }
    }

    // A line that never ends, at the App's own bound: the reader never holds much more than
    // the bound, lets the line go once past it and reads nothing more.
    void endlessLineIsLetGo() {
        NdjsonLines splitter;
        const QByteArray megabyte(1024 * 1024, 'x');
        // The first line comes out at once, and the ten bytes after its line end stay buffered as
        // the opening of the endless line.
        QCOMPARE(splitter.feed("{\"type\":\"aborted\"}\n{\"testo\":\"").size(), size_t(1));
        qsizetype held = 0;
        int fed = 0;
        // The limit of 64 rounds ends the loop even if the splitter never reports the line as too
        // long; the check after the loop then fails instead of the test hanging.
        while (!splitter.tooLong() && fed < 64) {
            QVERIFY(splitter.feed(megabyte).empty());
            held = std::max(held, splitter.bufferedBytes());
            ++fed;
        }
        QVERIFY(splitter.tooLong());
        // The line's opening bytes take it past the bound within the last whole megabyte.
        QCOMPARE(fed, int(kMaxStreamLineBytes / megabyte.size()));
        QVERIFY2(held <= 2 * kMaxStreamLineBytes, qPrintable(QString::number(held)));
        QCOMPARE(splitter.bufferedBytes(), qsizetype(0));
        // The line end that closes the long line does not restart the reading, so the complete
        // "done" line behind it is ignored too.
        QVERIFY(splitter.feed("\"}\n{\"type\":\"done\"}\n").empty());
        QVERIFY(splitter.finish().empty());
        QCOMPARE(splitter.bufferedBytes(), qsizetype(0));
    }

    // After a failure nothing more comes out, whatever follows.
    void failureIsFinal() {
        NdjsonLines splitter;
        // The same call gives the good line and meets the bad byte, so a caller has to take the
        // lines returned before it acts on failed().
        QVERIFY(splitter.feed("ok\n\xFF").size() == 1);
        QVERIFY(splitter.failed());
        QVERIFY(splitter.feed("{\"type\":\"aborted\"}\n").empty());
        QVERIFY(splitter.finish().empty());
    }

    void events_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("event");  // empty: skipped
        QTest::newRow("blank") << QByteArray(" \t ") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("not JSON") << QByteArray("ciao") << QString();
        QTest::newRow("cut JSON") << QByteArray("{\"type\":\"done\"") << QString();
        // The list holds a valid event, but only an object at the top of the line counts.
        QTest::newRow("list") << QByteArray("[{\"type\":\"done\"}]") << QString();
        QTest::newRow("number") << QByteArray("42") << QString();
        QTest::newRow("no type") << QByteArray("{\"error\":\"x\"}") << QString();
        QTest::newRow("type not a text") << QByteArray("{\"type\":7}") << QString();
        QTest::newRow("unknown type") << QByteArray("{\"type\":\"ping\"}") << QString();
        QTest::newRow("engine data a text")
            << QByteArray("{\"type\":\"claude_json\",\"data\":\"x\"}") << QString();
        QTest::newRow("engine without data")
            << QByteArray("{\"type\":\"claude_json\"}") << QString();
        QTest::newRow("engine") << QByteArray("{\"type\":\"claude_json\",\"data\":{\"a\":1}}")
                                << QStringLiteral(R"(engine {"a":1})");
        QTest::newRow("error") << QByteArray("{\"type\":\"error\",\"error\":\"Limite\"}")
                               << QStringLiteral("error Limite");
        // An error that is not a text is still reported, written out as JSON, whereas a "type"
        // that is not a text makes the line be skipped.
        QTest::newRow("error as a number")
            << QByteArray("{\"type\":\"error\",\"error\":42}") << QStringLiteral("error 42");
        QTest::newRow("error without text")
            << QByteArray("{\"type\":\"error\"}") << QStringLiteral("error Unknown error");
        QTest::newRow("aborted") << QByteArray("  {\"type\":\"aborted\"}  ")
                                 << QStringLiteral("aborted");
        QTest::newRow("done") << QByteArray("{\"type\":\"done\",\"sessionId\":\"s9\"}")
                              << QStringLiteral("done s9");
        QTest::newRow("done without session")
            << QByteArray("{\"type\":\"done\"}") << QStringLiteral("done -");
        // The 300 nested lists are well-formed JSON, so it is their depth alone that makes the
        // reader skip the line.
        QTest::newRow("nested too deep")
            << QByteArray("{\"type\":\"claude_json\",\"data\":{\"a\":" + QByteArray(300, '[') +
                          QByteArray(300, ']') + "}}")
            << QString();
    }
    void events() {
        QFETCH(QByteArray, line);
        QFETCH(QString, event);
        const QStringList read = eventsOf({line});
        // An empty expectation means no entry at all, so it is compared with an empty list and not
        // with a list holding one empty text.
        QCOMPARE(read, event.isEmpty() ? QStringList() : QStringList{event});
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestNdjsonLines)
#include "tst_ndjson_lines.moc"
