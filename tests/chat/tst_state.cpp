// The chat's immutable state and records: copyWith keeping, setting and clearing, the model
// tables by engine, the growing assistant text, and the to-do entries read from the engine.

#include "chat/chat_state.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;

// QtTest runs each private slot as a test of its own, except those ending in _data, which fill the
// table for the slot of the same name. Every test builds its states and records as locals, so none
// depends on another or on their order. States are checked through copyWith and ==, the to-do
// entries through the JSON text they are parsed from.
class TestChatState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults() {
        const ChatState state;
        QCOMPARE(state.model, QStringLiteral("default"));
        QVERIFY(state.enterSends);
        QCOMPARE(state.permissionMode, QStringLiteral("default"));
        QVERIFY(!state.drawerOpen && !state.isLoading && state.queued == 0);
        QVERIFY(!state.sessionId && !state.engine);
    }

    // Left out keeps, a text sets, an explicit absent value clears: the four optional texts.
    void copyWithClearableTexts() {
        ChatState full;
        // All four optional texts start filled, so a copy that loses one by mistake can be told
        // from a copy that keeps it.
        full.sessionId = QStringLiteral("s-1");
        full.requestId = QStringLiteral("0123456789abcdef");
        full.historyError = QStringLiteral("Conversazione non trovata.");
        full.uploadError = QStringLiteral("file.pdf non leggibile");
        full.messages = {std::make_shared<ChatMsg>(QStringLiteral("user"), QStringLiteral("Ciao"),
                                                   1000)};

        QVERIFY(full.copyWith() == full);
        // Only isLoading is named. The other arguments fall back to their defaults, which must
        // mean "keep" and not "absent".
        const ChatState loading = full.copyWith({.isLoading = true});
        QVERIFY(loading.isLoading);
        QCOMPARE(loading.sessionId, full.sessionId);
        QCOMPARE(loading.requestId, full.requestId);
        QCOMPARE(loading.historyError, full.historyError);
        QCOMPARE(loading.uploadError, full.uploadError);

        // An explicit nullopt must differ from an argument left out, so a plain optional
        // defaulting to nullopt could not carry both meanings. Designated initialisers must follow
        // the declaration order of the fields.
        const ChatState cleared = full.copyWith({.sessionId = std::nullopt,
                                                 .requestId = std::nullopt,
                                                 .historyError = std::nullopt,
                                                 .uploadError = std::nullopt});
        QVERIFY(!cleared.sessionId && !cleared.requestId);
        QVERIFY(!cleared.historyError && !cleared.uploadError);
        // Clearing the texts leaves the message list alone.
        QCOMPARE(cleared.messages.size(), 1);

        // An empty optional held in a typed value clears just like the nullopt literal, and one
        // call can clear one field while setting another.
        const ChatState viaOptional =
            full.copyWith({.sessionId = std::optional<QString>(), .requestId = "fedcba9876543210"});
        QVERIFY(!viaOptional.sessionId);
        QCOMPARE(viaOptional.requestId, QStringLiteral("fedcba9876543210"));
    }

    // The other fields take no "clear": an absent engine keeps the one read.
    void engineCannotBeCleared() {
        const ChatState withEngine = ChatState().copyWith({.engine = QStringLiteral("mirasco")});
        QCOMPARE(withEngine.copyWith({.engine = std::nullopt}).engine, QStringLiteral("mirasco"));
        QCOMPARE(withEngine.copyWith({.engine = QStringLiteral("antigravity")}).engine,
                 QStringLiteral("antigravity"));
    }

    // A copy's list is its own: the older state keeps its items.
    void listsAreNeverSharedForChange() {
        const ChatState before;
        // QList shares its data on copy and detaches on the first write, so the append below
        // changes items and leaves before at size 0.
        QList<CMsgPtr> items = before.messages;
        items.append(std::make_shared<ErrorMsg>(QStringLiteral("boom"), 5));
        const ChatState after = before.copyWith({.messages = items});
        QCOMPARE(before.messages.size(), 0);
        QCOMPARE(after.messages.size(), 1);
        QVERIFY(!(before == after));
    }

    void models_data() {
        QTest::addColumn<std::optional<QString>>("engine");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("last");
        // An absent engine, mirasco and claude-code all expect the same five models; only
        // antigravity has a table of its own, with 15.
        QTest::newRow("nessun motore") << std::optional<QString>() << 5 << "sonnet" << "Fable";
        QTest::newRow("mirasco") << std::optional<QString>("mirasco") << 5 << "sonnet" << "Fable";
        QTest::newRow("claude-code")
            << std::optional<QString>("claude-code") << 5 << "sonnet" << "Fable";
        QTest::newRow("antigravity") << std::optional<QString>("antigravity") << 15
                                     << "gemini-3.7-flash-high" << "GPT-OSS 120B (Medium)";
    }
    void models() {
        QFETCH(std::optional<QString>, engine);
        QFETCH(int, count);
        QFETCH(QString, second);
        QFETCH(QString, last);
        ChatState state;
        state.engine = engine;
        // An empty optional never equals a text, so the row without an engine expects false with
        // no special case.
        QCOMPARE(state.antigravity(), engine == QStringLiteral("antigravity"));
        const QList<ChatModel>& table = state.models();
        // A failed QCOMPARE leaves the test here, so at(1) and last() below are not reached with a
        // table of the wrong size.
        QCOMPARE(table.size(), count);
        // The first entry is the same for every engine, so it needs no column. Its key is also the
        // model of a fresh state, which therefore has an entry in each table.
        QCOMPARE(table.first(), (ChatModel{"default", "Modello predefinito"}));
        QCOMPARE(table.at(1).key, second);
        QCOMPARE(table.last().label, last);
    }

    void withContentKeepsRoleAndTime() {
        // The time is in the range of present-day milliseconds, well beyond 32 bits, so a narrowed
        // copy would fail the comparison of ts.
        const ChatMsg start(QStringLiteral("assistant"), QStringLiteral("Ecco"), 1'765'000'000'123);
        const ChatMsg grown = start.withContent(QStringLiteral("Ecco le fatture"));
        QCOMPARE(grown.role, QStringLiteral("assistant"));
        QCOMPARE(grown.ts, start.ts);
        QCOMPARE(grown.content, QStringLiteral("Ecco le fatture"));
        QCOMPARE(start.content, QStringLiteral("Ecco"));
    }

    // Items and attachments compare by kind and fields.
    void recordsCompareByValue() {
        // Two separate objects are compared, so equality by address would fail here. The next line
        // changes only the time.
        QVERIFY(ThinkingMsg(QStringLiteral("x"), 1) == ThinkingMsg(QStringLiteral("x"), 1));
        QVERIFY(!(ThinkingMsg(QStringLiteral("x"), 1) == ThinkingMsg(QStringLiteral("x"), 2)));
        // Text and time are equal, so only the kind can tell these two apart.
        QVERIFY(!(HookMsg(QStringLiteral("x"), 1) == ErrorMsg(QStringLiteral("x"), 1)));
        QVERIFY(!(PlanMsg(QStringLiteral("a"), 1) == PlanMsg(QStringLiteral("b"), 1)));
        const LocalAttachment local(QStringLiteral("0123456789abcdef"), QStringLiteral("a.pdf"),
                                    QStringLiteral("testo"), true, 12000);
        QVERIFY(local == local);
        // Both attachments carry the same first argument, which must not be enough to make them
        // equal.
        QVERIFY(!(local == MailAttachment(QStringLiteral("0123456789abcdef"),
                                          QStringLiteral("AAMk="), QStringLiteral("Varianti"))));
    }

    void todoEntries_data() {
        QTest::addColumn<QByteArray>("todos");
        QTest::addColumn<int>("items");  // -1: not a to-do list
        QTest::newRow("tre stati") << QByteArray(
            R"([{"content":"Leggi","status":"pending","activeForm":"Leggo"},
                {"content":"Scrivi","status":"in_progress","activeForm":"Scrivo"},
                {"content":"Invia","status":"completed","activeForm":"Invio"}])")
                                   << 3;
        QTest::newRow("altri membri ignorati")
            << QByteArray(R"([{"content":"a","status":"pending","activeForm":"b","id":7}])") << 1;
        // An empty list is still a valid list: the result holds zero entries and is not absent.
        QTest::newRow("lista vuota") << QByteArray("[]") << 0;
        // From here on each row has a single fault, and that one bad entry makes the whole result
        // absent.
        QTest::newRow("stato sconosciuto")
            << QByteArray(R"([{"content":"a","status":"done","activeForm":"b"}])") << -1;
        QTest::newRow("senza activeForm")
            << QByteArray(R"([{"content":"a","status":"pending"}])") << -1;
        QTest::newRow("content non testo")
            << QByteArray(R"([{"content":3,"status":"pending","activeForm":"b"}])") << -1;
        QTest::newRow("elemento non oggetto") << QByteArray(R"(["a"])") << -1;
        // The object would be a valid entry inside a list, so only the missing array makes it
        // fail.
        QTest::newRow("non una lista")
            << QByteArray(R"({"content":"a","status":"pending","activeForm":"b"})") << -1;
    }
    void todoEntries() {
        QFETCH(QByteArray, todos);
        QFETCH(int, items);
        const auto list = TodoItem::listFromJson(Json::parse(todos.toStdString()));
        // A count of 0 expects a list and -1 expects none, hence the test for >= 0.
        QCOMPARE(list.has_value(), items >= 0);
        // A refused input has no list to measure, and reading an empty optional would be
        // undefined.
        if (list)
            QCOMPARE(int(list->size()), items);
    }

    void todoEntryFields() {
        const auto item = TodoItem::fromJson(Json::parse(
            R"({"status":"in_progress","activeForm":"Preparo il preventivo","content":"Prepara"})"));
        // Stops the test when the entry is refused, before *item is read.
        QVERIFY(item);
        QCOMPARE(*item, (TodoItem{"Prepara", "in_progress", "Preparo il preventivo"}));
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestChatState)
#include "tst_state.moc"
