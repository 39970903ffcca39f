// How the shared server state reads the service's answers: one table over every reader, each
// result written out compactly, with the fallbacks and the malformed answers that fail.

#include "models/app_error.h"
#include "state/shared_state.h"
#include "suite_main.h"

#include <QTest>

#include <cmath>
#include <functional>

using namespace vellutara;

namespace {

QString number(double value) {
    return QString::number(value, 'f', value == std::trunc(value) ? 0 : 2);
}

// The map is walked in key order, not in the answer's order: an answer with mail before errore is
// written "errore=1|mail=2". An empty map gives an empty text.
QString written(const std::map<QString, qint64>& counts) {
    QStringList parts;
    for (const auto& [key, count] : counts)
        parts << key + QLatin1Char('=') + QString::number(count);
    return parts.join(QLatin1Char('|'));
}

// The brackets make an empty list visible as "[]". A conversation without an id starts with the
// colon, as in ":Senza id".
QString written(const std::vector<ChatConversation>& conversations) {
    QStringList parts;
    for (const ChatConversation& c : conversations) parts << c.id + QLatin1Char(':') + c.title;
    return QStringLiteral("[") + parts.join(QLatin1Char('|')) + QStringLiteral("]");
}

QString written(const std::vector<CustomModuleInstance>& modules) {
    QStringList parts;
    for (const CustomModuleInstance& m : modules)
        parts << QString::number(m.id) + QLatin1Char(':') + m.label;
    return QStringLiteral("[") + parts.join(QLatin1Char('|')) + QStringLiteral("]");
}

// The first arg() call places the three texts together, and the second fills the %4 that is left
// with the order.
QString written(const std::vector<SidebarNavPref>& prefs) {
    QStringList parts;
    for (const SidebarNavPref& p : prefs) {
        parts << QStringLiteral("%1,%2,%3,%4")
                     .arg(p.key, p.label,
                          p.visible ? QStringLiteral("shown") : QStringLiteral("hidden"))
                     .arg(p.order);
    }
    return QStringLiteral("[") + parts.join(QLatin1Char('|')) + QStringLiteral("]");
}

QString written(const std::map<QString, NotifTypeMeta>& types) {
    QStringList parts;
    for (const auto& [key, meta] : types)
        parts << key + QLatin1Char('=') + meta.label + QLatin1Char('/') + meta.icon;
    return parts.join(QLatin1Char('|'));
}

// The word "none" keeps a missing account apart from an account whose id is 0.
QString written(const std::optional<qint64>& id) {
    return id ? QString::number(*id) : QStringLiteral("none");
}

// Used comes before total, whatever order the answer gives them in.
QString written(const Usage& usage) {
    return number(usage.used) + QLatin1Char('/') + number(usage.total);
}

// A dash stands for an absent credit or error, so a credit of 0 would still be seen as "0".
QString written(const OpenapiCredito& credito) {
    return QStringLiteral("%1 %2 %3")
        .arg(credito.configurato ? QStringLiteral("configurato") : QStringLiteral("no"),
             credito.credito ? number(*credito.credito) : QStringLiteral("-"),
             credito.errore.value_or(QStringLiteral("-")));
}

// Each entry shows id, creation time in milliseconds, read or unread, and the payload as JSON. The
// type and category are not written, so rows of the table cannot notice a change in them.
QString written(const std::vector<AppNotification>& list) {
    QStringList parts;
    for (const AppNotification& n : list) {
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(n.id)
                     .arg(n.createdAt.toMSecsSinceEpoch())
                     .arg(n.readAt ? QStringLiteral("read") : QStringLiteral("unread"),
                          QString::fromStdString(n.payload.json().dump()));
        // The mail id is appended to the entry just added, and only if the payload yields one.
        if (n.payload.mailId())
            parts.back() += QStringLiteral(" mail=") + *n.payload.mailId();
    }
    return QStringLiteral("[") + parts.join(QLatin1Char('|')) + QStringLiteral("]");
}

using Reader = std::function<QString(const Json&)>;

// The table of readers is built on the first call and kept for the rest of the run. Each entry
// passes the parsed answer to one reader and its result to the written() overload for that type,
// so that readers with different result types fit one signature.
const std::map<QString, Reader>& readers() {
    static const std::map<QString, Reader> kReaders{
        {QStringLiteral("summary"),
         [](const Json& a) {
             return written(readNotificationsSummary(a));
         }},
        {QStringLiteral("notifications"),
         [](const Json& a) {
             return written(readNotifications(a));
         }},
        {QStringLiteral("conversations"),
         [](const Json& a) {
             return written(readChatConversations(a));
         }},
        {QStringLiteral("modules"),
         [](const Json& a) {
             return written(readCustomModules(a));
         }},
        {QStringLiteral("prefs"),
         [](const Json& a) {
             return written(readSidebarNavPrefs(a));
         }},
        {QStringLiteral("types"),
         [](const Json& a) {
             return written(readNotificationTypeMeta(a));
         }},
        {QStringLiteral("account"),
         [](const Json& a) {
             return written(readFirstAccountId(a));
         }},
        {QStringLiteral("google"),
         [](const Json& a) {
             return written(readGoogleDriveQuota(a));
         }},
        {QStringLiteral("usage"),
         [](const Json& a) {
             return written(Usage::fromJson(a));
         }},
        {QStringLiteral("openapi"),
         [](const Json& a) {
             return written(OpenapiCredito::fromJson(a));
         }},
    };
    return kReaders;
}

}  // namespace

// One table drives readsTheAnswer for all readers, and the list type that hands out parts of
// itself has a test of its own.
class TestSharedAnswers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheAnswer_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // The reader's name must be a key of readers(). The expected text is either the result as
        // written() gives it or "DataError" when the reader must refuse the answer.
        const auto row = [](const char* name, const char* reader, const char* answer,
                            const char* expected) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(answer)
                                << QString::fromUtf8(expected);
        };
        // Counts are cut towards zero, so 2.9 becomes 2 and not 3.
        row("summary cut to whole numbers", "summary", R"({"summary": {"mail": 2.9, "errore": 1}})",
            "errore=1|mail=2");
        // Values too large are held at the nearest end of the range instead of wrapping.
        // 18446744073709551615 fits an unsigned 64-bit number but not qint64, so it too ends at
        // 9223372036854775807.
        row("summary beyond qint64 stops at its ends", "summary",
            R"({"summary": {"mail": 1e300, "errore": -1e300, "lock": 18446744073709551615}})",
            "errore=-9223372036854775808|lock=9223372036854775807|mail=9223372036854775807");
        row("summary absent", "summary", R"({})", "");
        // A text is refused even when it holds a digit, unlike the Google quota further down.
        row("summary value a text", "summary", R"({"summary": {"mail": "2"}})", "DataError");

        // 1765701000 s and 1765701000000 ms are the same moment.
        row("epoch seconds and milliseconds agree", "notifications",
            R"({"notifications": [{"id": 1, "created_at": 1765701000},
                                  {"id": 2, "created_at": 1765701000000, "read_at": 1765701060}]})",
            "[1 1765701000000 unread {}|2 1765701000000 read {}]");
        // The unit is told from the size alone. 99999999999 is still taken as seconds and
        // multiplied by 1000, while 100000000000, one more, is taken as milliseconds and kept as
        // it is.
        row("the edge of milliseconds", "notifications",
            R"({"notifications": [{"id": 1, "created_at": 99999999999},
                                  {"id": 2, "created_at": 100000000000}]})",
            "[1 99999999999000 unread {}|2 100000000000 unread {}]");
        // -9e18 fits qint64 as seconds, but times 1000 it does not, so the result stops at the
        // lowest value. A read_at far out of range still marks the notification as read, since its
        // presence is what counts.
        row("id and seconds beyond qint64", "notifications",
            R"({"notifications": [{"id": 1e300, "created_at": -9e18, "read_at": -1e300}]})",
            "[9223372036854775807 -9223372036854775808 read {}]");
        // The slash, plus and equals signs of the mail id must come through unchanged, both in the
        // payload and in mailId().
        row("read_at null, payload kept", "notifications",
            R"({"notifications": [{"id": 7, "read_at": null, "payload": {"mailId": "A/b+="}}]})",
            R"([7 0 unread {"mailId":"A/b+="} mail=A/b+=])");
        // A numeric id is given out as the text "42" while the payload keeps the number. A null id
        // counts as no mail id, so no "mail=" follows, yet the key stays in the payload.
        row("a mail id given as a number", "notifications",
            R"({"notifications": [{"id": 8, "payload": {"mailId": 42}},
                                  {"id": 9, "payload": {"mailId": null}}]})",
            R"([8 0 unread {"mailId":42} mail=42|9 0 unread {"mailId":null}])");
        // A payload of the wrong type costs only the payload, which becomes an empty object. The
        // notification itself is kept.
        row("payload not an object", "notifications",
            R"({"notifications": [{"id": 3, "payload": [1]}, {"id": 4, "payload": "x"}]})",
            "[3 0 unread {}|4 0 unread {}]");
        row("notifications null", "notifications", R"({"notifications": null})", "[]");
        row("notifications an object", "notifications", R"({"notifications": {"id": 1}})",
            "DataError");
        // A null entry is not skipped: one bad entry refuses the list.
        row("a notification null", "notifications", R"({"notifications": [{"id": 1}, null]})",
            "DataError");
        row("a notification a number", "notifications", R"({"notifications": [1]})", "DataError");
        // A repeated key is no reason to refuse the notification. The type is not part of the
        // written form, so the row does not say which of the two values is kept.
        row("a key twice in a notification", "notifications",
            R"({"notifications": [{"id": 1, "type": "a", "type": "b"}]})", "[1 0 unread {}]");
        // Nesting inside a payload has to survive intact, which matters most for the second
        // reading below, the one made without a tree.
        row("nested deeper than records go", "notifications",
            R"({"notifications": [{"id": 1, "payload": {"a": {"b": {"c": [[[[1]]]]}}}}]})",
            R"([1 0 unread {"a":{"b":{"c":[[[[1]]]]}}}])");
        row("notifications absent", "notifications", R"({"other": []})", "[]");
        row("notification without id", "notifications", R"({"notifications": [{"type": "x"}]})",
            "DataError");
        // Even an empty list is refused as the answer itself, because the notifications are
        // expected under a key of an object.
        row("notifications answer a list", "notifications", R"([])", "DataError");

        // "_id" wins over "id", so the first entry is 665f and not 9. A numeric id becomes text,
        // and an entry with neither is kept with an empty id. A missing title is empty too.
        row("conversations", "conversations",
            R"({"json": {"conversations": [{"_id": "665f", "id": 9, "title": "Tetto"},
                                           {"id": 42, "title": "IVA"}, {"title": "Senza id"},
                                           {"_id": "66a0"}]}})",
            "[665f:Tetto|42:IVA|:Senza id|66a0:]");
        // This reader is lenient about the outer shape: where other readers raise a DataError for
        // a list, it gives no conversations. The three rows after it hold the same for a missing
        // or unusable "json" object and for one without the list.
        row("conversations answer a list", "conversations", R"([{"_id": "665f"}])", "[]");
        row("conversations without json", "conversations", R"({"conversations": []})", "[]");
        row("conversations json not an object", "conversations", R"({"json": [1]})", "[]");
        row("conversations json without list", "conversations", R"({"json": {}})", "[]");

        // The label wins when there is one; an absent or null label gives way to module_name, and
        // without both the text is empty. Module 12 therefore shows "Parco mezzi".
        row("module labels", "modules",
            R"({"instances": [{"id": 11, "label": "Presenze", "module_name": "Registro"},
                              {"id": 12, "label": null, "module_name": "Parco mezzi"},
                              {"id": 13}]})",
            "[11:Presenze|12:Parco mezzi|13:]");
        row("module id beyond qint64", "modules", R"({"instances": [{"id": -1e300}]})",
            "[-9223372036854775808:]");
        row("modules absent", "modules", R"({})", "[]");
        row("module without id", "modules", R"({"instances": [{"label": "Presenze"}]})",
            "DataError");

        // Of these entries only the explicit false hides one: absent and null both mean shown. The
        // order is cut from 3.7 to 3 and is 0 when absent, and an entry without a key is kept with
        // an empty one.
        row("prefs visibility and order", "prefs",
            R"({"items": [{"key": "/mail", "label": "Mail", "order": 3.7},
                          {"key": "/", "visible": null, "order": 1},
                          {"key": "/clienti", "visible": false},
                          {"visible": true, "label": "Senza chiave"}]})",
            "[/mail,Mail,shown,3|/,,shown,1|/clienti,,hidden,0|,Senza chiave,shown,0]");
        row("prefs order beyond qint64", "prefs", R"({"items": [{"key": "/", "order": 1e300}]})",
            "[/,,shown,9223372036854775807]");
        row("prefs absent", "prefs", R"({})", "[]");

        // A type without a label shows its own key, and a missing icon stays empty, so an empty
        // object under "altro" is written "altro=altro/".
        row("type labels fall back to the key", "types",
            R"({"typeMeta": {"mail_ricevuta": {"label": "Nuova mail", "icon": "Mail"},
                             "lock_richiesto": {"icon": "Lock"}, "altro": {}}})",
            "altro=altro/|lock_richiesto=lock_richiesto/Lock|mail_ricevuta=Nuova mail/Mail");
        row("types absent", "types", R"({})", "");

        // Only the first entry counts, and the answer is the list itself, not an object that holds
        // it.
        row("first account", "account", R"([{"id": 3, "email": "a@b.it"}, {"id": 4}])", "3");
        row("account id beyond qint64", "account", R"([{"id": 1e300}])", "9223372036854775807");
        // An empty list is a normal answer and means no account. An object in its place, or a
        // first account without an id, is an error.
        row("no account", "account", R"([])", "none");
        row("accounts not a list", "account", R"({"accounts": []})", "DataError");
        row("account without id", "account", R"([{"email": "a@b.it"}])", "DataError");

        // The quota is accepted as texts of digits, and the result has usage first although the
        // answer starts with the limit.
        row("google quota as texts of digits", "google",
            R"({"storageQuota": {"limit": "16106127360", "usage": "11811160064"}})",
            "11811160064/16106127360");
        row("google quota as numbers", "google",
            R"({"storageQuota": {"limit": 2000, "usage": 1500.5}})", "1500.50/2000");
        // An unreadable text and a null both count as 0 and raise nothing, as does a missing
        // storageQuota in the next row.
        row("google quota unreadable or absent", "google",
            R"({"storageQuota": {"usage": "molto", "limit": null}})", "0/0");
        row("google without storageQuota", "google", R"({"user": {}})", "0/0");
        // Leniency ends at the object: a storageQuota that is present but is a list fails.
        row("google storageQuota a list", "google",
            R"({"storageQuota": ["16106127360", "11811160064"]})", "DataError");

        row("usage", "usage", R"({"used": 3865470566, "total": 10737418240})",
            "3865470566/10737418240");
        // Both numbers are required here and texts are refused, in contrast to the Google quota,
        // which fills gaps with 0 and reads digits.
        row("usage without total", "usage", R"({"used": 1})", "DataError");
        row("usage as texts", "usage", R"({"used": "1", "total": "2"})", "DataError");

        row("openapi configured", "openapi", R"({"configurato": true, "credito": 37.42})",
            "configurato 37.42 -");
        // Only a true boolean counts as configured: the text "true" is written "no". The null
        // credit is absent, and the error text is passed on.
        row("openapi with an error", "openapi",
            R"({"configurato": "true", "credito": null, "errore": "Chiave scaduta"})",
            "no - Chiave scaduta");
        // The credit's type is checked even when the service is not configured, and a text of
        // digits is not converted.
        row("openapi credit as text", "openapi", R"({"configurato": null, "credito": "37.42"})",
            "DataError");
        row("openapi credit a list", "openapi", R"({"configurato": true, "credito": [37.42]})",
            "DataError");
        row("openapi empty", "openapi", R"({})", "no - -");
    }

    void readsTheAnswer() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        // Parsing stays outside the try block: the rows are valid JSON, and a typing error in one
        // of them should not pass for an expected DataError.
        const Json parsed = Json::parse(answer.toStdString());
        QString result;
        try {
            // at() throws for a name missing from the table, so a misspelt reader fails the row
            // instead of adding an empty entry.
            result = readers().at(reader)(parsed);
        } catch (const DataError&) {
            result = QStringLiteral("DataError");
        }
        QCOMPARE(result, expected);
        // The notifications are also read straight from the answer's text, without its tree:
        // the same list, or the same refusal.
        if (reader == u"notifications") {
            // listOf gets the row's original bytes, so details that a parsed tree may lose, such
            // as a key given twice, reach it as they stand.
            QString fromText;
            try {
                fromText = written(AppNotification::listOf(answer));
            } catch (const DataError&) {
                fromText = QStringLiteral("DataError");
            }
            QCOMPARE(fromText, expected);
        }
    }

    // A category of the list, and the unread of that category, stand for the list's own
    // notifications in its order (a part of a part counts its places in the whole list), a
    // copy is the same list, and the list read holds one text of each type and category.
    void notificationListParts() {
        const QByteArray answer = R"({"notifications": [
            {"id": 1, "type": "mail_ricevuta", "category": "mail", "read_at": 5},
            {"id": 2, "type": "fattura_ricevuta", "category": "gestione"},
            {"id": 3, "type": "fattura_ricevuta", "category": "gestione", "read_at": 5},
            {"id": 4, "type": "lock_blocked", "category": "errore"},
            {"id": 5, "type": "fattura_ricevuta", "category": "gestione"}]})";
        const NotificationList all(AppNotification::listOf(answer));
        // Equal texts would not be enough here: isSharedWith asks whether two strings use the same
        // storage, so reading "gestione" twice into separate buffers would fail.
        QVERIFY(all[1].category.isSharedWith(all[4].category));
        QVERIFY(all[2].type.isSharedWith(all[4].type));
        const auto ids = [](const NotificationList& list) {
            QList<qint64> shown;
            for (const AppNotification& notification : list) shown << notification.id;
            return shown;
        };
        // Notifications 2, 3 and 5 are in this category and keep the order of the whole list.
        // Notification 3 has a read_at, so the filter on this part leaves 2 and 5.
        const NotificationList gestione = all.where(
            [](const AppNotification& n) { return n.category == QLatin1String("gestione"); });
        const NotificationList unread =
            gestione.where([](const AppNotification& n) { return !n.readAt; });
        QCOMPARE(ids(gestione), (QList<qint64>{2, 3, 5}));
        QCOMPARE(ids(unread), (QList<qint64>{2, 5}));
        // Addresses are compared to show that a part refers to the list's own records and holds no
        // copies. Place 1 of unread is place 2 of gestione, which is place 4 of the whole list,
        // notification 5.
        QCOMPARE(&unread[1], &all[4]);
        const NotificationList copy = unread;
        QVERIFY(copy.sameAs(unread));
        // Being cut from the same list does not make two parts the same, since they select
        // different notifications.
        QVERIFY(!copy.sameAs(gestione));
        // A condition that nothing meets gives an empty part, not an error.
        QVERIFY(all.where([](const AppNotification&) { return false; }).empty());
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestSharedAnswers)
#include "tst_shared_answers.moc"
