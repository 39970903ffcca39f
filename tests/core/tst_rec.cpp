/*
 * Checks how JSON from the service is read into records, in two forms: Rec, which points into a
 * shared JSON document, and compact records such as Cliente and DocumentoScadenza, which must read
 * the same. Cases parse a small text, build a record and compare an accessor's answer or the
 * record's JSON dump with what is expected. Lists can also be read straight from the text with
 * listUnder, and those results are held against the parsed tree. Wrong shapes and impossible
 * figures must end in a DataError, which can be caught as an AppError.
 */
#include "models/app_error.h"
#include "models/figures.h"
#include "models/rec.h"
#include "models/scadenze.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;

namespace {

// One accessor's answer as text, so a single table covers every accessor: "none" for an absent
// optional, "error" for a DataError. The same for a Rec and for a compact record.
template <class Record>
QString answer(const Record& rec, const QString& accessor, const char* key) {
    // Takes an optional answer and the function that writes its value as text; the value is read
    // only when there is one.
    const auto optional = [](const auto& value, auto text) {
        return value ? text(*value) : QStringLiteral("none");
    };
    // Only DataError is turned into text. Another exception leaves the function and fails the
    // test, so an accessor cannot pass by throwing the wrong type.
    try {
        if (accessor == "i")
            return QString::number(rec.i(key));
        if (accessor == "iN")
            return optional(rec.iN(key), [](qint64 v) { return QString::number(v); });
        if (accessor == "s")
            return rec.s(key);
        // The same accessor with a fallback; the star sets it apart from the plain call, which
        // answers an empty text for an absent key.
        if (accessor == "s*")
            return rec.s(key, QStringLiteral("default"));
        if (accessor == "n")
            return optional(rec.n(key), [](const QString& v) { return v; });
        if (accessor == "dbl")
            return QString::number(rec.dbl(key));
        if (accessor == "dblN")
            return optional(rec.dblN(key), [](double v) { return QString::number(v); });
        if (accessor == "b")
            return rec.b(key) ? QStringLiteral("true") : QStringLiteral("false");
        if (accessor == "o")
            return optional(rec.o(key), [](const Rec& v) { return v.toString(); });
        if (accessor == "l")
            return QString::number(rec.l(key).size());
        if (accessor == "strs")
            return rec.strs(key).join(QLatin1Char('|'));
    } catch (const DataError&) {
        return QStringLiteral("error");
    }
    // A misspelt accessor in the table ends here, with a text no row expects.
    return QStringLiteral("unknown accessor");
}

}  // namespace

class TestRec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accessors_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* object, const char* accessor,
                            const char* expected) {
            QTest::newRow(name) << QByteArray(object) << QString::fromLatin1(accessor)
                                << QString::fromUtf8(expected);
        };
        // The key read is always "k".
        row("empty s", "{}", "s", "");
        row("empty s default", "{}", "s*", "default");
        // A null value counts as absent and takes the fallback, like a missing key.
        row("null s default", R"({"k":null})", "s*", "default");
        row("empty i", "{}", "i", "0");
        row("empty iN", "{}", "iN", "none");
        row("empty b", "{}", "b", "false");
        row("empty o", "{}", "o", "none");
        row("empty l", "{}", "l", "0");
        row("empty strs", "{}", "strs", "");
        // The number's JSON type decides the text: 3.0 is a floating value and keeps its decimal,
        // 3 is an integer and has none.
        row("s of 3.0", R"({"k":3.0})", "s", "3.0");
        row("s of 3", R"({"k":3})", "s", "3");
        row("s of 12.5", R"({"k":12.5})", "s", "12.5");
        row("s of 1e21", R"({"k":1e21})", "s", "1e+21");
        row("s of 0.1", R"({"k":0.1})", "s", "0.1");
        row("s of true", R"({"k":true})", "s", "true");
        row("s of object", R"({"k":{"a":1,"b":"x"}})", "s", "{a: 1, b: x}");
        row("s of list", R"({"k":[1,"x",null]})", "s", "[1, x, null]");
        // Cut towards zero, not rounded or floored: 7.9 gives 7 and -7.9 gives -7, where a floor
        // would give -8.
        row("i of 7.9", R"({"k":7.9})", "i", "7");
        row("i of -7.9", R"({"k":-7.9})", "i", "-7");
        // i takes neither text nor booleans, while dbl below does read a number out of text.
        row("i of text 7", R"({"k":"7"})", "i", "error");
        row("i of true", R"({"k":true})", "i", "error");
        row("iN of null", R"({"k":null})", "iN", "none");
        row("iN of 4", R"({"k":4})", "iN", "4");
        // Surrounding blanks and exponents are accepted. Text that is no number, such as one with
        // a decimal comma, gives 0 from dbl and none from dblN, so only dblN tells it from a real
        // zero.
        row("dbl of text 12.5", R"({"k":"12.5"})", "dbl", "12.5");
        row("dbl of text with blanks", R"({"k":" 1e2 "})", "dbl", "100");
        row("dbl of text 12,5", R"({"k":"12,5"})", "dbl", "0");
        row("dblN of text 12,5", R"({"k":"12,5"})", "dblN", "none");
        row("dblN of text nan", R"({"k":"nan"})", "dblN", "none");
        row("dblN of text inf", R"({"k":"Infinity"})", "dblN", "none");
        row("dbl of 3", R"({"k":3})", "dbl", "3");
        row("dblN absent", "{}", "dblN", "none");
        // Of the numbers tried, just 1 reads as true, written as an integer or not; 2 and the
        // texts "1" and "true" read as false without an error.
        row("b of 1", R"({"k":1})", "b", "true");
        row("b of 1.0", R"({"k":1.0})", "b", "true");
        row("b of 2", R"({"k":2})", "b", "false");
        row("b of text 1", R"({"k":"1"})", "b", "false");
        row("b of text true", R"({"k":"true"})", "b", "false");
        row("n of empty text", R"({"k":""})", "n", "none");
        row("n of 0", R"({"k":0})", "n", "0");
        // o answers none for a value of another kind, whereas l and strs below throw a DataError.
        row("o of a list", R"({"k":[]})", "o", "none");
        row("o of an object", R"({"k":{"x":2}})", "o", "{x: 2}");
        // A null element keeps its place and counts, but a number among the elements is an error.
        row("l with null element", R"({"k":[{"a":1},null]})", "l", "2");
        row("l of an object", R"({"k":{"a":1}})", "l", "error");
        row("l with a number element", R"({"k":[1]})", "l", "error");
        row("strs of mixed", R"({"k":["a",2,2.5,true]})", "strs", "a|2|2.5|true");
        row("strs of text", R"({"k":"a"})", "strs", "error");
    }

    void accessors() {
        QFETCH(QByteArray, object);
        QFETCH(QString, accessor);
        QFETCH(QString, expected);
        // The same row is put to both forms, so a change in one reader that is not matched in the
        // other fails here.
        const Rec rec = Rec::of(Json::parse(object.toStdString()));
        QCOMPARE(answer(rec, accessor, "k"), expected);
        // A client is held compactly and reads the same.
        const Cliente compact = Cliente::of(Json::parse(object.toStdString()));
        QCOMPARE(answer(compact, accessor, "k"), expected);
    }

    // What the compact form holds comes back whole: every kind of value, in the service's key
    // order, a text longer than a short length can say with the values after it, nulls kept
    // apart from absent keys.
    void compactRecordsKeepEverything() {
        // 70000 exceeds 65535, the largest length 16 bits can hold.
        const std::string note(70000, 'n');
        // The id is the largest unsigned 64-bit number, which neither a signed 64-bit integer nor
        // a double could hold exactly.
        const Json object{{"id", 18446744073709551615ULL},
                          {"nome_ragione_sociale", "Edil Rossi"},
                          {"note", note},
                          {"paese", nullptr},
                          {"importo", 12.5},
                          {"attivo", true},
                          {"sede", {{"via", "Via Po 3"}, {"civici", {1, 2}}}},
                          {"saldo", -42},
                          {"città", "Forlì"}};
        const Cliente cliente = Cliente::of(object);
        QVERIFY(cliente.json() == object);
        // The dump also fixes the order of the keys and the way numbers are written.
        QCOMPARE(cliente.json().dump(), object.dump());
        QCOMPARE(cliente.note()->size(), qsizetype(note.size()));
        QCOMPARE(cliente.i("saldo"), -42);
        QCOMPARE(cliente.s("città"), QStringLiteral("Forlì"));
        QCOMPARE(cliente.nome(), QStringLiteral("Edil Rossi"));
        // paese is present with a null and provincia is not there at all; has tells them apart,
        // although s with a fallback treats both alike.
        QVERIFY(cliente.has("paese"));
        QVERIFY(!cliente.has("provincia"));
        QCOMPARE(cliente.o("sede")->strs("civici"), QStringList({"1", "2"}));
        QCOMPARE(cliente.rec().s("note").size(), qsizetype(note.size()));
        // A copy is the same record; another decoding of the same object is not.
        const Cliente copy = cliente;
        QVERIFY(copy.sameRecord(cliente));
        QVERIFY(!Cliente::of(object).sameRecord(cliente));
    }

    void compactListsReadAsRecLists() {
        const std::vector<Cliente> clienti =
            Cliente::list(Json::parse(R"([{"id":1,"nome_ragione_sociale":"A"},null,{"id":3}])"));
        QCOMPARE(clienti.size(), std::size_t(3));
        QCOMPARE(clienti[0].nome(), QStringLiteral("A"));
        // The null element becomes an empty record instead of being dropped, so positions still
        // match the answer's.
        QVERIFY(clienti[1].json() == Json::object());
        QCOMPARE(clienti[2].id(), 3);
        QVERIFY(Cliente::list(Json()).empty());
        QVERIFY_THROWS_EXCEPTION(DataError, Cliente::list(Json::parse("{}")));
        QVERIFY_THROWS_EXCEPTION(DataError, Cliente::list(Json::parse(R"([{"id":1}, 2])")));
        QVERIFY_THROWS_EXCEPTION(DataError, Cliente::of(Json::parse("[]")));
        // The id "x" is not a number, so a list that has the right shape must still be refused.
        QVERIFY_THROWS_EXCEPTION(DataError,
                                 expectEach(Cliente::list(Json::parse(R"([{"id":"x"}])")), {"id"}));
    }

    // A list read from the answer's text holds what the tree of that text would give, value
    // for value; a text of another shape is left to the tree, which says what is wrong.
    void listUnderReadsAsTheTree_data() {
        QTest::addColumn<QByteArray>("text");
        // True when listUnder must read the text itself, false when it must return no value.
        QTest::addColumn<bool>("plain");
        // Written with ' for ", which the code generator reads more easily.
        const auto json = [](const char* text) {
            // An escaped quote works too: \\' in the source is \' in the text and becomes \", a
            // valid JSON escape.
            return QByteArray(text).replace('\'', '"');
        };
        // The list stands between two other members, so the reader has to pass over a nested value
        // before it and carry on after it.
        QTest::newRow("every kind of value")
            << json(
                   "{'prima':{'a':[1,{'b':2}]},'clienti':[{'id':1,'nome':'Edil \\'Rossi\\'',"
                   "'citt\u00e0':'Forl\u00ec','importo':12.5,'attivo':true,'nulla':null,"
                   "'grande':18446744073709551615,'sede':{'via':'Po','civici':[1,2,{'x':null}]},"
                   "'vuoto':{},'lista':[],'saldo':-42},null,{},{'id':3,'note':'") +
                   QByteArray(70000, 'x') + json("'}],'dopo':[1,[2]]}")
            << true;
        // A missing, null or empty list is a proper answer with no records, not a refusal.
        QTest::newRow("no list") << json("{'altro':1}") << true;
        QTest::newRow("a null list") << json("{'clienti':null}") << true;
        QTest::newRow("an empty list") << json("{'clienti':[]}") << true;
        QTest::newRow("not an object") << json("[{'id':1}]") << false;
        QTest::newRow("not JSON") << json("{'clienti':[{'id':1}") << false;
        QTest::newRow("the list is an object") << json("{'clienti':{'id':1}}") << false;
        QTest::newRow("the list is a number") << json("{'clienti':3}") << false;
        QTest::newRow("an element is a number") << json("{'clienti':[{'id':1},2]}") << false;
        // A repeated key inside a record, or the list given twice, is handed over to the tree
        // rather than settled here.
        QTest::newRow("a key twice") << json("{'clienti':[{'id':1,'id':2}]}") << false;
        QTest::newRow("the list twice")
            << json("{'clienti':[{'id':1}],'clienti':[{'id':2}]}") << false;
        // 300 nested arrays are beyond the depth accepted, inside a record and, further down,
        // beside the list as well.
        QTest::newRow("too deep") << json("{'clienti':[{'x':") + QByteArray(300, '[') +
                                         QByteArray(300, ']') + json("}]}")
                                  << false;
        // Repetition is tolerated outside the list; what is kept beside it must then agree with
        // what the tree makes of the two values.
        QTest::newRow("a key beside the list twice")
            << json("{'saldo':1,'clienti':[{'id':1}],'altro':[],'saldo':{'a':2}}") << true;
        QTest::newRow("too deep beside the list")
            << json("{'clienti':[],'x':") + QByteArray(300, '[') + QByteArray(300, ']') + json("}")
            << false;
    }
    void listUnderReadsAsTheTree() {
        QFETCH(QByteArray, text);
        QFETCH(bool, plain);
        const std::optional<std::vector<Cliente>> read = Cliente::listUnder(text, "clienti");
        QCOMPARE(read.has_value(), plain);
        // Stop here: some of these texts are not JSON, so there is no tree to compare with.
        if (!plain)
            return;
        const Json tree = Json::parse(text.toStdString());
        const std::vector<Cliente> expected =
            Cliente::list(tree.contains("clienti") ? tree["clienti"] : Json());
        QCOMPARE(read->size(), expected.size());
        // Dumps are compared, so key order and the writing of numbers count too.
        for (std::size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(QString::fromStdString((*read)[i].json().dump()),
                     QString::fromStdString(expected[i].json().dump()));
    }

    // Read with what lies beside the list, the same texts give the tree's answer without the
    // list, in its order and value for value, and the same records.
    void listUnderKeepsWhatLiesBeside_data() { listUnderReadsAsTheTree_data(); }
    void listUnderKeepsWhatLiesBeside() {
        QFETCH(QByteArray, text);
        QFETCH(bool, plain);
        Json rest;
        // A second record type reads the same texts, and rest receives the parsed object without
        // the list.
        const std::optional<std::vector<DocumentoScadenza>> read =
            DocumentoScadenza::listUnder(text, "clienti", rest);
        QCOMPARE(read.has_value(), plain);
        if (!plain)
            return;
        Json expected = Json::parse(text.toStdString());
        // The list is copied out before the key is erased, because erasing destroys it.
        Json list = expected.contains("clienti") ? expected["clienti"] : Json();
        expected.erase("clienti");
        QCOMPARE(QString::fromStdString(rest.dump()), QString::fromStdString(expected.dump()));
        const std::vector<DocumentoScadenza> records = DocumentoScadenza::list(std::move(list));
        QCOMPARE(read->size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            QCOMPARE(QString::fromStdString((*read)[i].json().dump()),
                     QString::fromStdString(records[i].json().dump()));
    }

    void constructionRejectsWrongShapes() {
        QVERIFY_THROWS_EXCEPTION(DataError, Rec::of(Json::parse("[]")));
        QVERIFY_THROWS_EXCEPTION(DataError, Rec::of(Json("testo")));
        QVERIFY_THROWS_EXCEPTION(DataError, Rec::list(Json::parse("{}")));
        QVERIFY_THROWS_EXCEPTION(DataError, Rec::list(Json::parse(R"([{"a":1}, 2])")));
        // Null is accepted where an object or a list is expected: it gives an empty record, or no
        // records.
        QCOMPARE(Rec::of(Json()).toString(), QStringLiteral("{}"));
        QVERIFY(Rec::list(Json()).empty());
        // A DataError is an AppError: screens catch the one base.
        try {
            Rec::of(Json(3));
            QFAIL("must throw");
        } catch (const AppError& error) {
            QCOMPARE(error.message(), QStringLiteral("Risposta del server non valida."));
        }
    }

    void nestedRecordsShareTheDocument() {
        auto document = std::make_shared<const Json>(
            Json::parse(R"([{"id":1,"sub":{"x":[{"y":2}]}},{"id":2}])"));
        // Given a shared pointer, list keeps the document and the records point into it.
        const std::vector<Rec> rows = Rec::list(document);
        QCOMPARE(rows.size(), size_t(2));
        const Rec inner = rows[0].o("sub")->l("x")[0];
        // Equal addresses prove that a nested record refers to the document's own node and copies
        // nothing.
        QCOMPARE(&inner.json(), &(*document)[0]["sub"]["x"][0]);
        QCOMPARE(inner.i("y"), 2);
        QCOMPARE(rows[1].id(), 2);
        // The records keep the document alive after the caller lets it go.
        std::weak_ptr<const Json> weak = document;
        // Drops the test's own reference. rows and inner still hold theirs, so the weak pointer
        // must not expire and inner stays readable.
        document.reset();
        QVERIFY(!weak.expired());
        QCOMPARE(inner.i("y"), 2);
    }

    void registryGetters() {
        const auto clienti = Cliente::list(Json::parse(
            R"([{"nome_ragione_sociale":"Edil Rossi","codice_fiscale_piva":"IT0123","email":""}])"));
        QCOMPARE(clienti.at(0).nome(), QStringLiteral("Edil Rossi"));
        QCOMPARE(clienti.at(0).piva(), std::optional<QString>(QStringLiteral("IT0123")));
        // An empty email reads as absent, as n does in the table above.
        QCOMPARE(clienti.at(0).email(), std::nullopt);

        // stato falls back to attivo when the answer has none.
        QCOMPARE(Cantiere::of(Json::parse("{}")).stato(), QStringLiteral("attivo"));
        QCOMPARE(
            Cantiere::of(Json::parse(R"({"stato":"chiuso","data_inizio_lavori":"2026-03-01"})"))
                .dataInizioLavori(),
            std::optional<QString>(QStringLiteral("2026-03-01")));
        QCOMPARE(MyCompany(Json::parse(R"({"id":9})")).id(), 9);
    }

    // Figures and dates no real record holds are refused where the answer is read, in a Rec
    // as in a compact record; optional ones may be missing, required ones may not.
    void impossibleFiguresAreRefused_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QByteArray(R"({"importo":12.5,"data":"2026-02-28"})") << true;
        QTest::newRow("amount as dotted text")
            << QByteArray(R"({"importo":"2350.00","data":"2026-02-28"})") << true;
        // -1e12 is still accepted and 1e13 below is refused, so the limit on size lies somewhere
        // between them.
        QTest::newRow("a thousand billion")
            << QByteArray(R"({"importo":-1e12,"data":"2024-02-29"})") << true;
        QTest::newRow("date and time")
            << QByteArray(R"({"importo":1,"data":"2026-11-05T09:12:00Z"})") << true;
        // A second of 60 passes, along with a fraction, a space instead of the T and an offset
        // from UTC.
        QTest::newRow("time with fraction and zone")
            << QByteArray(R"({"importo":1,"data":"2026-11-05 23:59:60.123+01:00"})") << true;
        QTest::newRow("optional ones absent")
            << QByteArray(R"({"importo":1,"data":"2026-01-01"})") << true;
        // For optional keys, null and the empty text count as missing.
        QTest::newRow("optional ones null or empty")
            << QByteArray(R"({"importo":1,"data":"2026-01-01","saldo":null,"pagata":""})") << true;
        QTest::newRow("1e16") << QByteArray(R"({"importo":1e16,"data":"2026-01-01"})") << false;
        QTest::newRow("1e308") << QByteArray(R"({"importo":1e308,"data":"2026-01-01"})") << false;
        QTest::newRow("NaN text") << QByteArray(R"({"importo":"NaN","data":"2026-01-01"})")
                                  << false;
        QTest::newRow("decimal comma")
            << QByteArray(R"({"importo":"12,50","data":"2026-01-01"})") << false;
        QTest::newRow("amount missing") << QByteArray(R"({"data":"2026-01-01"})") << false;
        QTest::newRow("amount null")
            << QByteArray(R"({"importo":null,"data":"2026-01-01"})") << false;
        QTest::newRow("amount true")
            << QByteArray(R"({"importo":true,"data":"2026-01-01"})") << false;
        QTest::newRow("optional amount huge")
            << QByteArray(R"({"importo":1,"data":"2026-01-01","saldo":1e13})") << false;
        QTest::newRow("30 February") << QByteArray(R"({"importo":1,"data":"2026-02-30"})") << false;
        // The day is checked against the calendar: 2024 above is a leap year, 2025 is not.
        QTest::newRow("29 February of 2025")
            << QByteArray(R"({"importo":1,"data":"2025-02-29"})") << false;
        QTest::newRow("year nought") << QByteArray(R"({"importo":1,"data":"0000-00-00"})") << false;
        QTest::newRow("month 13, hour 99")
            << QByteArray(R"({"importo":1,"data":"2026-13-45T99:99:99"})") << false;
        QTest::newRow("hour 24") << QByteArray(R"({"importo":1,"data":"2026-01-01T24:00"})")
                                 << false;
        QTest::newRow("day/month/year")
            << QByteArray(R"({"importo":1,"data":"01/01/2026"})") << false;
        QTest::newRow("date missing") << QByteArray(R"({"importo":1})") << false;
        // April has 30 days; an optional date that is present must be as valid as a required one.
        QTest::newRow("optional date impossible")
            << QByteArray(R"({"importo":1,"data":"2026-01-01","pagata":"2026-04-31"})") << false;
    }

    void impossibleFiguresAreRefused() {
        QFETCH(QByteArray, record);
        QFETCH(bool, accepted);
        const Json json = Json::parse(record.toStdString());
        // The first two lists name keys that must be present and valid; the optional ones may be
        // absent, null or empty, yet are checked when given.
        const FigureKeys keys{.amounts = {"importo"},
                              .dates = {"data"},
                              .optionalAmounts = {"saldo"},
                              .optionalDates = {"pagata"}};
        // Answers true only for a DataError with the expected message. It is generic because Rec
        // and Cliente are separate types that expectFigures takes alike.
        const auto refused = [&](const auto& read) {
            try {
                expectFigures(read, keys);
                return false;
            } catch (const DataError& error) {
                return error.message() == QStringLiteral("Risposta del server non valida.");
            }
        };
        QCOMPARE(refused(Rec::of(json)), !accepted);
        QCOMPARE(refused(Cliente::of(json)), !accepted);
    }

    void keyOrderIsKept() {
        // Sorted keys would print alfa first, so this fails if the JSON type orders them.
        const Rec rec = Rec::of(Json::parse(R"({"zeta":1,"alfa":2,"emme":3})"));
        QCOMPARE(rec.toString(), QStringLiteral("{zeta: 1, alfa: 2, emme: 3}"));
    }
};

VELLUTARA_TEST_MAIN(TestRec)
#include "tst_rec.moc"
