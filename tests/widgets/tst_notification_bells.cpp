// The two bells against the stand-in service and against fixed lists: the deep-link rules,
// the texts of mail rows, the counts and badges, the lists of both popovers, opening a row
// (marking it read and going to its page), clearing categories, and the 15 s re-reads.

#include "bells_app.h"
#include "controls/toast.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_popover.h"
#include "demo_accounts.h"
#include "layout/nav_items.h"
#include "layout/notification_bells.h"
#include "state/shared_state.h"
#include "store.h"
#include "suite_main.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace vellutara;
using test::BellsApp;
using test::waitUntil;

namespace {

// Unread unless read is set, in which case readAt gets the current time; otherwise readAt keeps
// its default. The creation time is five minutes back for each fixture, so createdAt says next to
// nothing about order: the tests with fixed lists expect the order of the vector.
AppNotification bellNotification(qint64 id, const QString& type, const QString& category,
                                 Json payload, bool read = false) {
    AppNotification n;
    n.id = id;
    n.type = type;
    n.category = category;
    n.payload = std::move(payload);
    n.createdAt = QDateTime::currentDateTime().addSecs(-300);
    if (read)
        n.readAt = QDateTime::currentDateTime();
    return n;
}

// Fixes type and category, so mails in a test differ in id, payload and read state alone. The
// payload carries what the bell works with: mailId to recognise an opened mail, connectorId for
// the deep link, and the sender and subject fields for the row.
AppNotification mail(qint64 id, Json payload, bool read = false) {
    return bellNotification(id, QStringLiteral("mail_ricevuta"), QStringLiteral("mail"),
                            std::move(payload), read);
}

// Replaces the four providers with fixed values, so the lists are there at once and a test needs
// no waiting for the service. The summary is given apart from the list and need not agree with it,
// which lets a test tell a count taken from the summary from one taken from the rows. Without
// types a row has no description to show.
std::vector<kit::Override> fixedLists(std::vector<AppNotification> mails,
                                      std::vector<AppNotification> all,
                                      std::map<QString, qint64> summary,
                                      std::map<QString, NotifTypeMeta> types = {}) {
    return {mailNotificationsProvider.overrideWithValue(std::move(mails)),
            systemNotificationsProvider.overrideWithValue(std::move(all)),
            notificationsSummaryProvider.overrideWithValue(std::move(summary)),
            notificationTypeMetaProvider.overrideWithValue(std::move(types))};
}

// Gives the visible rows from top to bottom. A popover without a surface yields an empty list, the
// same as one without rows, so a test that expects rows from the service has to wait for their
// number before it takes first() or an index.
QList<NotifRow*> rowsOf(BellBase* bells) {
    QWidget* surface = bells->popover().surface();
    if (!surface)
        return {};
    QList<NotifRow*> rows;
    for (NotifRow* row : surface->findChildren<NotifRow*>()) {
        // Visibility is asked relative to the surface, so a row that is hidden, or sits in a
        // hidden parent below the surface, is left out whatever the state of the window itself.
        if (row->isVisibleTo(surface))
            rows << row;
    }
    // A row's own y() counts from its parent, and rows of different sections may have different
    // parents. Mapping both to the surface gives positions that can be compared across sections.
    std::sort(rows.begin(), rows.end(), [surface](QWidget* a, QWidget* b) {
        return a->mapTo(surface, QPoint()).y() < b->mapTo(surface, QPoint()).y();
    });
    return rows;
}

// The titles follow rowsOf, from top to bottom, so comparing the whole list checks the order of
// sections and rows as well as their texts.
QStringList titlesOf(BellBase* bells) {
    QStringList titles;
    for (NotifRow* row : rowsOf(bells)) titles << row->title();
    return titles;
}

// The first button whose label or accessible name equals the text, or null if there is none or no
// widget to search. The whole text must match: "Svuota" does not find "Svuota tutto".
VButton* buttonIn(QWidget* in, const QString& label) {
    if (!in)
        return nullptr;
    for (VButton* button : in->findChildren<VButton*>()) {
        if (button->options().label == label || button->accessibleName() == label)
            return button;
    }
    return nullptr;
}

// Searches by accessible name and not by painted text, so a widget is found here only if it
// announces exactly this text. The widget passed in is itself not examined, just its descendants.
bool showsText(QWidget* in, const QString& text) {
    if (!in)
        return false;
    for (QWidget* widget : in->findChildren<QWidget*>()) {
        if (widget->accessibleName() == text && widget->isVisibleTo(in))
            return true;
    }
    return false;
}

// Works by activating the bell, which toggles the popover: called on an open one, it closes it. It
// does not wait for the lists, so tests that read from the service follow it with a waitUntil on
// the number of rows.
void open(BellsApp& app, BellBase* bells) {
    bells->bell()->activate();
    app.playOut();
}

// Collects the toasts that exist below the window, with no check of visibility, so a test can wait
// for the size to become 1 and then compare the text.
QStringList toastMessages(QWidget* window) {
    QStringList messages;
    for (VToast* shown : window->findChildren<VToast*>()) messages << shown->message();
    return messages;
}

// Qt Test runs the private slots one after another and feeds those with a matching _data slot once
// per row. The first three tests call plain functions without an app; the others build a BellsApp
// of their own, so opened mails, stored notifications and service rules do not carry over from one
// test to the next.
class TestNotificationBells : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The number that opens a row's name is the rule it exercises. Payloads are JSON text and not
    // built values, so that 602, "602" and 503.0 reach the rules with the type the parser gives
    // them. The notification's id is 77 throughout: a 77 in a target comes from the notification,
    // the other ids from the payload.
    void deepLinkTargets_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("target");
        QTest::newRow("1 received invoice") << "fattura_ricevuta"
                                            << "gestione"
                                            << R"({"fatturaId": 602})"
                                            << "/fatture-acquisto?openId=602&notif=77";
        // Same digits as the row above, but as a string: the invoice rule does not take it, and
        // the target falls back to the notification's own id.
        QTest::newRow("1 invoice id as text falls to the notifications page")
            << "fattura_ricevuta"
            << "gestione"
            << R"({"fatturaId": "602"})"
            << "/notifications?openId=77";
        QTest::newRow("2 draft ready") << "fattura_bozza_pronta"
                                       << "gestione"
                                       << R"({"bozzaId": 31})"
                                       << "/fatture?bozza=31";
        // Both ids are present and the draft wins: 31 is used and 503 ignored. The next row drops
        // bozzaId, and the same type then leads to the invoice.
        QTest::newRow("2 sending error with draft and invoice goes to the draft")
            << "fattura_errore_invio"
            << "errore"
            << R"({"bozzaId": 31, "fatturaId": 503})"
            << "/fatture?bozza=31";
        QTest::newRow("3 sending error without draft goes to the invoice")
            << "fattura_errore_invio"
            << "errore"
            << R"({"fatturaId": 503})"
            << "/fatture?openId=503";
        // The parser keeps 503.0 as a real number, and the link repeats it with its decimals
        // instead of turning it into 503.
        QTest::newRow("3 a real number is written as it came") << "fattura_errore_invio"
                                                               << "errore"
                                                               << R"({"fatturaId": 503.0})"
                                                               << "/fatture?openId=503.0";
        QTest::newRow("4 any other category") << "scadenza_fiscale"
                                              << "gestione"
                                              << R"({})"
                                              << "/notifications?openId=77";
        QTest::newRow("4 empty category") << "x"
                                          << ""
                                          << R"({})"
                                          << "/notifications?openId=77";
        QTest::newRow("5 mail without account") << "mail_ricevuta"
                                                << "mail"
                                                << R"({"mailId": "AA="})"
                                                << "/mail";
        QTest::newRow("5 mail without id") << "mail_ricevuta"
                                           << "mail"
                                           << R"({"connectorId": 3})"
                                           << "/mail";
        // The id holds three characters that matter in a query: "/" becomes %2F, "+" becomes %2B
        // and "=" becomes %3D. A raw "+" could be read back as a space, and the mail would not be
        // found.
        QTest::newRow("6 mail with both, id encoded")
            << "mail_ricevuta"
            << "mail"
            << R"({"mailId": "AAMk/G+93=", "connectorId": 3})"
            << "/mail?openMailId=AAMk%2FG%2B93%3D&accountId=3";
        // Unlike the invoice id, which must be a number, a mail id may come as either: 42 is
        // written out as the text "42".
        QTest::newRow("6 numeric mail id as text") << "mail_ricevuta"
                                                   << "mail"
                                                   << R"({"mailId": 42, "connectorId": 3})"
                                                   << "/mail?openMailId=42&accountId=3";
        // The account id is encoded too: "&" becomes %26, "=" becomes %3D and "#" becomes %23, so
        // the whole string stays one value. Left raw, the "&" would begin a second openMailId and
        // the "#" would cut the query off as a fragment.
        QTest::newRow("6 account id as text cannot add query items")
            << "mail_ricevuta"
            << "mail"
            << R"({"mailId": "AA", "connectorId": "3&openMailId=x#y"})"
            << "/mail?openMailId=AA&accountId=3%26openMailId%3Dx%23y";
        // Some encoders leave brackets, "*" and "!" as they are; here they become %28, %29, %2A
        // and %21, and of the signs in this id "~" alone stays.
        QTest::newRow("6 every character but the unreserved ones encoded")
            << "mail_ricevuta"
            << "mail"
            << R"({"mailId": "a(1)*!~", "connectorId": 3})"
            << "/mail?openMailId=a%281%29%2A%21~&accountId=3";
    }
    void deepLinkTargets() {
        QFETCH(QString, type);
        QFETCH(QString, category);
        QFETCH(QString, payload);
        QFETCH(QString, target);
        const AppNotification n =
            bellNotification(77, type, category, Json::parse(payload.toStdString()));
        // The target is worked out from the notification alone, so no app or router is needed
        // here.
        QCOMPARE(_target(n), target);
    }

    // The rows go down the sources in order: the trimmed name, the trimmed address, the message,
    // and last the fixed texts. Initials are the first two characters of whichever sender was
    // chosen, in capitals.
    void mailRowTexts_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<std::optional<QString>>("preview");
        // Qt Test requires the type of a value to match its column, so the missing preview is a
        // typed empty optional and not std::nullopt.
        const std::optional<QString> none;
        QTest::newRow("name, subject, preview trimmed")
            << R"({"fromName": "  Anna Colombo ", "fromEmail": "a@b.it", "subject": "SAL 3",
                  "bodyPreview": "  In allegato il SAL.  "})"
            << "Anna Colombo"
            << "AN"
            << "SAL 3" << std::optional<QString>("In allegato il SAL.");
        // Three spaces trim to nothing, so the name counts as missing and the address, trimmed as
        // well, takes its place.
        QTest::newRow("blank name: the address")
            << R"({"fromName": "   ", "fromEmail": " ufficio@adda.it ", "subject": "Ordine"})"
            << "ufficio@adda.it"
            << "UF"
            << "Ordine" << none;
        // Sender and subject are cut from the sentence: what stands between "da" and the colon,
        // and what follows the colon. The initials are UF, the start of the first word, and not UA
        // from the two words.
        QTest::newRow("from the message")
            << R"({"message": "Nuova mail da Ufficio Acquisti: Ordine 12"})"
            << "Ufficio Acquisti"
            << "UF"
            << "Ordine 12" << none;
        // This message has no sender and no colon to cut at, so both texts fall back, and the
        // initials come from the fallback sender: "Mittente sconosciuto" gives MI.
        QTest::newRow("nothing usable") << R"({"message": "Hai una nuova mail"})"
                                        << "Mittente sconosciuto"
                                        << "MI"
                                        << "(nessun oggetto)" << none;
        // With one character to take, the initials are that character and are not padded.
        QTest::newRow("one-character sender") << R"({"fromName": "x", "subject": "Ciao"})"
                                              << "x"
                                              << "X"
                                              << "Ciao" << none;
        // The preview is sent but trims to nothing: the optional then holds an empty string, which
        // is not the same as the unset optional of the rows without bodyPreview.
        QTest::newRow("empty preview is still a preview")
            << R"({"fromName": "Lia", "bodyPreview": "  "})"
            << "Lia"
            << "LI"
            << "(nessun oggetto)" << std::optional<QString>(QString());
    }
    void mailRowTexts() {
        QFETCH(QString, payload);
        QFETCH(QString, sender);
        QFETCH(QString, initials);
        QFETCH(QString, subject);
        QFETCH(std::optional<QString>, preview);
        const MailRowText text = mailRowText(mail(1, Json::parse(payload.toStdString())));
        QCOMPARE(text.sender, sender);
        QCOMPARE(text.initials, initials);
        QCOMPARE(text.subject, subject);
        // Comparing the optionals themselves keeps a missing preview apart from an empty one;
        // comparing their texts would not.
        QCOMPARE(text.preview, preview);
    }

    // The edges of the badge: nothing at 0, 99 as the last number written out, and "99+" from 100.
    void badgeTexts() {
        QCOMPARE(bellBadgeText(0), QString());
        QCOMPARE(bellBadgeText(1), QStringLiteral("1"));
        QCOMPARE(bellBadgeText(99), QStringLiteral("99"));
        QCOMPARE(bellBadgeText(100), QStringLiteral("99+"));
    }

    // 102 mails go in: 100 unread, one already read and one unread but opened in this run. The
    // last two must drop out for different reasons, readAt and readMailIdsProvider, which leaves
    // 100 and so the first value that shows "99+".
    void mailBellListsUnreadMailsNotOpenedInThisRun() {
        std::vector<AppNotification> mails;
        // Notification ids run from 1 to 100 but mail ids from m0 to m99, so the mail "m0" is
        // notification 1 and "Mittente 1" is notification 2.
        for (int n = 0; n < 100; ++n)
            mails.push_back(mail(n + 1, Json{{"mailId", "m" + std::to_string(n)},
                                             {"fromName", "Mittente " + std::to_string(n)}}));
        mails.push_back(mail(500, Json{{"mailId", "letta"}, {"fromName", "Letta"}}, true));
        // The mail id is the number 7 here, while the set of opened mails holds the string "7":
        // the two match only if the payload's id is turned into text first.
        mails.push_back(mail(501, Json{{"mailId", 7}, {"fromName", "Aperta"}}));
        BellsApp app;
        QVERIFY(app.start(fixedLists(mails, {}, {})));
        // Added before the bell exists, so its first count must already respect the set and not
        // just later changes to it.
        app.container().notifier(readMailIdsProvider).add(QStringLiteral("7"));
        auto* bells = app.add(new MailNotifications);
        QVERIFY(waitUntil([&] { return bells->count() == 100; }));
        QCOMPARE(bells->bell()->badge()->text(), QStringLiteral("99+"));

        // One more opened: 99 left.
        app.container().notifier(readMailIdsProvider).add(QStringLiteral("m0"));
        app.settle();
        QCOMPARE(bells->count(), 99);
        QCOMPARE(bells->bell()->badge()->text(), QStringLiteral("99"));
        // Opening m0 took out notification 1, so 2 now leads: the remaining mails keep the order
        // of the list.
        QCOMPARE(bells->entries().front().id, 2);
        // The badge lies over the bell's top-right corner, 4 px beyond both edges.
        VBadgeUi* badge = bells->bell()->badge();
        QVERIFY(badge->isVisible());
        // Bell and badge are both mapped to the window, because their own positions may count from
        // different parents and could not be compared.
        const QRect bell(bells->bell()->mapTo(app.scope.get(), QPoint()), bells->bell()->size());
        const QRect onWindow(badge->mapTo(app.scope.get(), QPoint()), badge->size());
        QCOMPARE(onWindow.top(), bell.top() - 4);
        // QRect::right() is left + width - 1 for both rectangles, so the missing pixel cancels out
        // and the difference is the true 4 px.
        QCOMPARE(onWindow.right(), bell.right() + 4);

        open(app, bells);
        QVERIFY(bells->popover().isOpen());
        // The cap at 99 belongs to the badge text. The popover has a row for each counted mail.
        QCOMPARE(rowsOf(bells).size(), 99);
        QCOMPARE(rowsOf(bells).first()->title(), QStringLiteral("Mittente 1"));
        QVERIFY(buttonIn(bells->popover().surface(), "Svuota")->isActive());
    }

    void emptyOrFailedListsCountNothing() {
        BellsApp app;
        // The service refuses the lists: they have no value, so they count as empty.
        app.service.addRule(Json{{"path", "/api/webchat/notifications*"},
                                 {"action", "status"},
                                 {"status", 500},
                                 {"times", 50}});
        // The rule is in place before the start, so the very first reads already fail. Its path
        // ends in a star to take in the summary too, and 50 times leaves room for repeated reads.
        QVERIFY(app.start());
        auto* mailBell = app.add(new MailNotifications);
        auto* systemBell = app.add(new SystemNotifications);
        // A count of 0 also holds before any answer, so the test first makes sure the requests
        // went out: one for the summary and two to the shared list path, one per bell.
        QVERIFY(waitUntil([&] {
            return app.sent("GET", "/api/webchat/notifications/summary").size() >= 1 &&
                   app.sent("GET", "/api/webchat/notifications").size() >= 2;
        }));
        app.settle();
        QCOMPARE(mailBell->count(), 0);
        QCOMPARE(systemBell->count(), 0);
        QVERIFY(!mailBell->bell()->badge()->isVisible());
        open(app, mailBell);
        QVERIFY(showsText(mailBell->popover().surface(), "Nessuna mail nuova."));
        // With nothing to clear the button stays in place but is inactive.
        QVERIFY(!buttonIn(mailBell->popover().surface(), "Svuota")->isActive());
        mailBell->popover().close();
        app.playOut();
        open(app, systemBell);
        QWidget* surface = systemBell->popover().surface();
        QCOMPARE(rowsOf(systemBell).size(), 0);
        // Counts the texts instead of using showsText, which would be content with one: both
        // sections must announce that they are empty.
        int empties = 0;
        for (QWidget* w : surface->findChildren<QWidget*>())
            empties += w->accessibleName() == "Nessuna notifica." && w->isVisibleTo(surface);
        QCOMPARE(empties, 2);
        QVERIFY(!buttonIn(surface, "Svuota tutto")->isActive());
    }

    // The count comes from the summary and not from the rows: 5 + 2 = 7 although three rows are
    // shown, and the 9 of "mail" are left to the other bell.
    void systemBellCountsAndSections() {
        // Number 3 is a mail and must not appear among the rows. Number 4 is read, yet keeps its
        // row: unlike the mail bell, this one lists read notifications as well.
        const std::vector<AppNotification> all{
            bellNotification(1, "fattura_ricevuta", "gestione",
                             Json{{"message", "Fattura da Noleggi"}}),
            bellNotification(2, "sdi_scarto", "errore", Json{{"message", "Scartata"}}),
            bellNotification(3, "mail_ricevuta", "mail", Json{}),
            bellNotification(4, "tipo_nuovo", "gestione", Json{}, true),
        };
        const std::map<QString, NotifTypeMeta> types{
            {"fattura_ricevuta", {"Fattura ricevuta", "Receipt"}},
            {"sdi_scarto", {"Scarto SdI", "ShieldAlert"}}};
        BellsApp app;
        QVERIFY(
            app.start(fixedLists({}, all, {{"gestione", 5}, {"errore", 2}, {"mail", 9}}, types)));
        auto* bells = app.add(new SystemNotifications);
        QVERIFY(waitUntil([&] { return bells->count() == 7; }));
        QCOMPARE(bells->bell()->badge()->text(), QStringLiteral("7"));
        open(app, bells);
        // Sections in order, rows in list order; a type without description shows the type.
        QCOMPARE(titlesOf(bells), (QStringList{"Fattura ricevuta", "tipo_nuovo", "Scarto SdI"}));
        const QList<NotifRow*> rows = rowsOf(bells);
        QCOMPARE(rows[0]->body(), QStringLiteral("Fattura da Noleggi"));
        QCOMPARE(rows[0]->preview(), std::optional<QString>());
        QVERIFY(rows[0]->isUnread());
        QVERIFY(!rows[1]->isUnread());
        // Number 4 has an empty payload: without a message the body is an empty string.
        QCOMPARE(rows[1]->body(), QString());
        // The popover may take 80 % of the window's height.
        QCOMPARE(bells->popover().heightCap(), app.scope->height() * 0.8);
    }

    // Follows one click through its effects: the popover closes, the page changes, the service is
    // told, and the reads that follow bring the count down from 4 to 3.
    void openingASystemRowMarksItReadAndGoes() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* bells = app.add(new SystemNotifications);
        // Unread: 9003, 9007 and 9008 of "gestione" and 9005 of "errore"; 9004 is read.
        QVERIFY(waitUntil([&] { return bells->count() == 4; }));
        open(app, bells);
        // Five rows against a count of 4, because the read 9004 is listed but not counted. Rows
        // and count come from separate requests, so both are waited for.
        QVERIFY(waitUntil([&] { return rowsOf(bells).size() == 5; }));
        // Forgets the requests of the start, so that the POST found below can only stem from the
        // click.
        app.service.clearReceived();
        // Looked up by id, so the test does not depend on where the row stands.
        NotifRow* received = nullptr;
        for (NotifRow* row : rowsOf(bells)) {
            if (row->notification().id == 9003)
                received = row;
        }
        QVERIFY(received);
        received->activate();
        app.playOut();
        // 602 is the invoice in the payload and 9003 the notification itself, as in rule 1 of
        // deepLinkTargets.
        QCOMPARE(app.location(), QStringLiteral("/fatture-acquisto?openId=602&notif=9003"));
        QVERIFY(!bells->popover().isOpen());
        QVERIFY(waitUntil(
            [&] { return !app.sent("POST", "/api/webchat/notifications/9003/read").isEmpty(); }));
        // Read on the service: the providers were read again and the count dropped.
        QVERIFY(waitUntil([&] { return bells->count() == 3; }));
    }

    void openingAReadRowSendsNothing() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* bells = app.add(new SystemNotifications);
        open(app, bells);
        QVERIFY(waitUntil([&] { return rowsOf(bells).size() == 5; }));
        app.service.clearReceived();
        // The loop does not itself check that 9004 was found; the location compared below does, as
        // it changes to this id only if the row was activated.
        for (NotifRow* row : rowsOf(bells)) {
            if (row->notification().id == 9004)
                row->activate();
        }
        app.playOut();
        QCOMPARE(app.location(), QStringLiteral("/notifications?openId=9004"));
        // Looks at whatever was received since the clear, not just at the read path, so a POST of
        // any other kind fails the test as well.
        for (const auto& request : app.service.received())
            QVERIFY2(request.method != "POST", qPrintable(request.path));
    }

    // A mail row tells the service twice, once for the message in its mailbox and once for the
    // notifications about it, and leaves the bell's count without waiting for either.
    void openingAMailRowMarksTheMailRead() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* bells = app.add(new MailNotifications);
        QVERIFY(waitUntil([&] { return bells->count() == 2; }));
        open(app, bells);
        app.service.clearReceived();
        NotifRow* first = rowsOf(bells).first();
        QCOMPARE(first->notification().id, 9001);
        first->activate();
        // Counted out at once, before the service answers.
        QCOMPARE(bells->count(), 1);
        app.playOut();
        QCOMPARE(app.location(), QStringLiteral("/mail?openMailId=AAMkAGI2TG93AAA%3D&accountId=3"));
        // The path names the account, 3, and the message. The id's "=" is written %3D in the path,
        // as in the link.
        QVERIFY(waitUntil([&] {
            return !app.sent("POST",
                             "/api/webchat/connectors/microsoft365/3/mail/"
                             "AAMkAGI2TG93AAA%3D/read")
                        .isEmpty();
        }));
        const auto marked = app.sent("POST", "/api/webchat/notifications/mark-read-by-mail");
        QCOMPARE(marked.size(), 1);
        // The body carries the id as it is, with its "=": JSON needs none of the encoding used in
        // the path.
        QVERIFY(Json::parse(marked.first().body.toStdString()) ==
                (Json{{"mailId", "AAMkAGI2TG93AAA="}}));
        // The request by mail takes the place of the one by notification id that a system row
        // sends.
        QVERIFY(app.sent("POST", "/api/webchat/notifications/9001/read").isEmpty());
    }

    // The payload has a mailId but no connectorId. The link can then go no further than the
    // mailbox, and no message can be marked there, but the rest of the opening still happens.
    void mailWithoutAccountGoesToTheMailbox() {
        BellsApp app;
        QVERIFY(
            app.start(fixedLists({mail(5, Json{{"mailId", "Z1"}, {"fromName", "Lia"}})}, {}, {})));
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* bells = app.add(new MailNotifications);
        open(app, bells);
        QCOMPARE(rowsOf(bells).size(), 1);
        app.service.clearReceived();
        rowsOf(bells).first()->activate();
        app.playOut();
        QCOMPARE(app.location(), QStringLiteral("/mail"));
        // The mail joins those opened in this run even though its page was not reached, so the
        // bell stops counting it.
        QVERIFY(app.container().read(readMailIdsProvider).contains("Z1"));
        QVERIFY(waitUntil([&] {
            return !app.sent("POST", "/api/webchat/notifications/mark-read-by-mail").isEmpty();
        }));
        // A request that must not come needs time to come: the app settles first, then the
        // received list is searched.
        app.settle();
        for (const auto& request : app.service.received())
            QVERIFY(!request.path.contains("microsoft365"));
    }

    // One click clears two categories, but the service takes one category per request, so two
    // POSTs go out and their results end in a single toast.
    void clearingEverythingSystemSendsBothCategories() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* bells = app.add(new SystemNotifications);
        open(app, bells);
        QVERIFY(waitUntil([&] { return rowsOf(bells).size() == 5; }));
        app.service.clearReceived();
        buttonIn(bells->popover().surface(), "Svuota tutto")->activate();
        app.playOut();
        VDialogRoute* confirm = app.openDialog();
        QVERIFY(confirm);
        QVERIFY(showsText(confirm->page(),
                          "Eliminare tutte le notifiche di sistema ed errori? "
                          "L'operazione non si può annullare."));
        // Found by object name, which does not depend on the label shown on the button.
        confirm->page()->findChild<VButton*>("confirm")->activate();
        app.playOut();
        QVERIFY(waitUntil([&] { return toastMessages(app.scope.get()).size() == 1; }));
        // The sum of both answers: 4 of "gestione", the read one included, and 1 of "errore".
        QCOMPARE(toastMessages(app.scope.get()), QStringList{"5 notifiche eliminate."});
        const auto clears = app.sent("POST", "/api/webchat/notifications/clear");
        QCOMPARE(clears.size(), 2);
        // The requests are compared by position, so their order counts: "gestione" first, then
        // "errore".
        QVERIFY(Json::parse(clears[0].body.toStdString()) == (Json{{"category", "gestione"}}));
        QVERIFY(Json::parse(clears[1].body.toStdString()) == (Json{{"category", "errore"}}));
        // Still open, refilled by the providers read again.
        QVERIFY(bells->popover().isOpen());
        // Rows and count are read by separate requests, so the test waits until both have come
        // down to zero.
        QVERIFY(waitUntil([&] { return rowsOf(bells).isEmpty() && bells->count() == 0; }));
    }

    void clearingOneSectionNamesItsRows() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* bells = app.add(new SystemNotifications);
        open(app, bells);
        QVERIFY(waitUntil([&] { return rowsOf(bells).size() == 5; }));
        // The links beside the section titles are looked up as Hoverable by accessible name, since
        // buttonIn searches VButtons. The exact comparison keeps "Svuota tutto" out.
        QList<Hoverable*> links;
        for (Hoverable* link : bells->popover().surface()->findChildren<Hoverable*>()) {
            if (link->accessibleName() == "Svuota")
                links << link;
        }
        QCOMPARE(links.size(), 2);
        links.last()->activate();  // "Errori"
        app.playOut();
        VDialogRoute* confirm = app.openDialog();
        QVERIFY(confirm);
        QVERIFY(showsText(confirm->page(),
                          "Eliminare la notifica \"Errori\"? "
                          "L'operazione non si può annullare."));
        confirm->page()->findChild<VButton*>("confirm")->activate();
        QVERIFY(waitUntil([&] { return toastMessages(app.scope.get()).size() == 1; }));
        // One notification takes the singular, against "5 notifiche eliminate." when both sections
        // are cleared.
        QCOMPARE(toastMessages(app.scope.get()), QStringList{"1 notifica eliminata."});
    }

    // Two runs over the same open popover: first the dialog is declined, then it is confirmed
    // while the service refuses. Both must leave the five rows as they were.
    void declinedOrFailedClearingChangesNothing() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* bells = app.add(new SystemNotifications);
        open(app, bells);
        QVERIFY(waitUntil([&] { return rowsOf(bells).size() == 5; }));
        // From here on the received list holds what the two attempts send, which the counts of 0
        // and 1 below rely on.
        app.service.clearReceived();

        buttonIn(bells->popover().surface(), "Svuota tutto")->activate();
        app.playOut();
        buttonIn(app.openDialog()->page(), "Annulla")->activate();
        app.playOut();
        QVERIFY(app.sent("POST", "/api/webchat/notifications/clear").isEmpty());

        // The first request fails: the second is not sent, and nothing is said.
        app.service.addRule(Json{{"method", "POST"},
                                 {"path", "/api/webchat/notifications/clear"},
                                 {"action", "status"},
                                 {"status", 500}});
        buttonIn(bells->popover().surface(), "Svuota tutto")->activate();
        app.playOut();
        app.openDialog()->page()->findChild<VButton*>("confirm")->activate();
        // Waiting for the first request is not enough, as a second would follow its answer. The
        // app is played out and the number taken again: it must still be 1.
        QVERIFY(waitUntil(
            [&] { return app.sent("POST", "/api/webchat/notifications/clear").size() == 1; }));
        app.playOut();
        QCOMPARE(app.sent("POST", "/api/webchat/notifications/clear").size(), 1);
        QVERIFY(toastMessages(app.scope.get()).isEmpty());
        QCOMPARE(rowsOf(bells).size(), 5);
    }

    // The lists are empty on purpose: both buttons must lead to their pages even when there is
    // nothing to show.
    void navigationButtonsCloseAndGo() {
        BellsApp app;
        QVERIFY(app.start(fixedLists({}, {}, {})));
        auto* mailBell = app.add(new MailNotifications);
        auto* systemBell = app.add(new SystemNotifications);
        open(app, mailBell);
        buttonIn(mailBell->popover().surface(), "Vai alla posta")->activate();
        app.playOut();
        QCOMPARE(app.location(), QStringLiteral("/mail"));
        QVERIFY(!mailBell->popover().isOpen());
        open(app, systemBell);
        buttonIn(systemBell->popover().surface(), "Vedi tutte")->activate();
        app.playOut();
        QCOMPARE(app.location(), QStringLiteral("/notifications"));
        QVERIFY(!systemBell->popover().isOpen());
        // The bell toggles its popover.
        open(app, systemBell);
        QVERIFY(systemBell->popover().isOpen());
        // The second activation of the same bell, with the popover open, closes it.
        systemBell->bell()->activate();
        app.playOut();
        QVERIFY(!systemBell->popover().isOpen());
    }

    // Both bells read their lists and counts again every 15 s. An answer the same as the last
    // leaves each bell the very list it held and draws nothing again, not even the open
    // popover's rows; what came meanwhile shows at the next read.
    void reReadsDrawAgainOnlyWhatChanged() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto* mails = app.add(new MailNotifications);
        auto* system = app.add(new SystemNotifications);
        // Everything must be loaded before the comparison starts, or a late first answer would
        // pass for a change made by a re-read.
        QVERIFY(waitUntil([&] { return mails->count() == 2 && system->count() == 4; }));
        open(app, system);
        QVERIFY(waitUntil([&] { return rowsOf(system).size() == 5; }));
        const QString lists = QStringLiteral("/api/webchat/notifications");
        const QString counts = lists + QStringLiteral("/summary");
        kit::ProviderContainer& container = app.container();
        // Plays one round of re-reads and tells whether it was exactly one: two more list
        // requests, one per bell, and one more for the summary. The numbers are compared for
        // equality, so a surplus request makes the wait fail. A received request is not yet an
        // applied answer, hence the wait until no provider is loading.
        const auto readAgain = [&] {
            // Both numbers are taken before the clock moves, or the new requests could already be
            // among them.
            const qsizetype listsBefore = app.sent("GET", lists).size();
            const qsizetype countsBefore = app.sent("GET", counts).size();
            app.advance(15'000);
            const bool read = waitUntil([&] {
                return app.sent("GET", lists).size() == listsBefore + 2 &&
                       app.sent("GET", counts).size() == countsBefore + 1 &&
                       !container.read(mailNotificationsProvider).isLoading() &&
                       !container.read(systemNotificationsProvider).isLoading() &&
                       !container.read(notificationsSummaryProvider).isLoading();
            });
            app.playOut();
            return read;
        };

        const NotificationList mailsBefore = mails->entries();
        // A QPointer turns null when its row is deleted, which shows that the rows were rebuilt. A
        // plain pointer would dangle, and a new row at the same address could pass for the old
        // one.
        const QPointer<NotifRow> firstRow = rowsOf(system).first();
        // The spies are attached after the first drawing, so they start from zero and record what
        // the re-reads cause.
        QSignalSpy mailsDrawn(mails, &BellBase::changed);
        QSignalSpy systemDrawn(system, &BellBase::changed);
        QVERIFY(readAgain());
        QVERIFY(mails->entries().sameAs(mailsBefore));
        QCOMPARE(mailsDrawn.size(), 0);
        QCOMPARE(systemDrawn.size(), 0);
        QVERIFY(firstRow);
        QCOMPARE(rowsOf(system).first(), firstRow.data());

        // A mail and an invoice arrive, each the newest of its kind.
        service::Json& stored =
            app.service.service().store().area(QStringLiteral("notifications"))["notifications"];
        // The entries go straight into the service's store, so the app learns of them at the next
        // read. They are appended at the end but carry the current time, and must still come first
        // in the lists.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        stored.push_back(Json{{"id", 9101},
                              {"type", "mail_ricevuta"},
                              {"category", "mail"},
                              {"payload", {{"mailId", "AAMk-nuova"}, {"connectorId", 3}}},
                              {"created_at", now},
                              {"read_at", nullptr}});
        stored.push_back(Json{{"id", 9102},
                              {"type", "fattura_ricevuta"},
                              {"category", "gestione"},
                              {"payload", {{"message", "Fattura nuova"}}},
                              {"created_at", now},
                              {"read_at", nullptr}});
        QVERIFY(readAgain());
        // One new entry each: mails go from 2 to 3, the system count from 4 to 5, and its rows,
        // with the read one, from 5 to 6.
        QCOMPARE(mails->count(), 3);
        QCOMPARE(mails->entries().front().id, 9101);
        QCOMPARE(system->count(), 5);
        QCOMPARE(rowsOf(system).size(), 6);
        // The popover stayed open throughout, so the new row has to appear without opening it
        // again.
        QCOMPARE(rowsOf(system).first()->notification().id, 9102);
    }
};

}  // namespace

// The include that follows brings in moc's output. It is needed here because the Q_OBJECT class is
// defined in this source file and not in a header, and it must come after the class.
VELLUTARA_TEST_MAIN(TestNotificationBells)
#include "tst_notification_bells.moc"
