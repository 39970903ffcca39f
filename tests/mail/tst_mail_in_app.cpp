// The mailbox through the whole App, as a person and a screen reader meet it: the reader's
// sender, date and body reached from the window and read as text (a plain and an HTML body),
// the composer's signature read as its words, the sent items grouped by day newest first on
// the days where weeks and months turn (the mailbox's clock moved with the App's), and what the
// list shows of a message the user sent: its own sender, a preview in words; with pictures of
// the sent items, light and dark, desktop and phone.

#include "accessible_walk.h"
#include "controls/toast.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "labelled.h"
#include "pointer_window.h"
#include "screens/mail/compose_window.h"
#include "screens/mail/mail_folder_pane.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/mail_rows.h"
#include "screens/mail/mail_screen.h"
#include "screens/mail/message_card.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>

#include <algorithm>

using namespace vellutara;
using service::Json;

namespace {

using kit::AnimationDriver;

// Characters a reader must never be given: Qt's frame, object and separator marks.
bool holdsMarks(const QString& text) {
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == 0xFDD0 || unit == 0xFDD1 || unit == QChar::ObjectReplacementCharacter ||
            unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator ||
            c.category() == QChar::Other_PrivateUse)
            return true;
    }
    return false;
}

// What a screen reader meets walking down from the window, through each interface's children
// in the order it reports them; hidden ones left out, as a reader leaves them.
std::vector<QAccessibleInterface*> reachable(QWidget* window) {
    std::vector<QAccessibleInterface*> found;
    test::walkDown(QAccessible::queryAccessibleInterface(window),
                   [&found](QAccessibleInterface* face, int) {
                       if (face->state().invisible)
                           return false;
                       found.push_back(face);
                       return true;
                   });
    return found;
}

std::vector<QAccessibleInterface*> named(const std::vector<QAccessibleInterface*>& faces,
                                         const QString& name) {
    std::vector<QAccessibleInterface*> out;
    for (QAccessibleInterface* face : faces) {
        if (face->text(QAccessible::Name) == name)
            out.push_back(face);
    }
    return out;
}

QString wholeText(QAccessibleInterface* face) {
    QAccessibleTextInterface* text = face->textInterface();
    return text ? text->text(0, text->characterCount()) : QString();
}

// A clock that stands at `start` when the App's clock is where it is now and runs with it.
std::vector<kit::Override> mailClockAt(const QDateTime& start) {
    if (!start.isValid())
        return {};
    const qint64 from = AnimationDriver::instance().now();
    return {mail::mailClockProvider.overrideWithValue(mail::MailClock(
        [start, from] { return start.addMSecs(AnimationDriver::instance().now() - from); }))};
}

constexpr QSize kDesktop(1440, 900);
constexpr QSize kPhone(402, 860);

// The group labels the list shows, each with the subjects under it.
QStringList groupsOf(const MailList* list) {
    QStringList out;
    for (const mail::DayGroup& group : list->groups()) {
        QStringList subjects;
        for (const Rec& message : group.messages) subjects << message.s("subject");
        out << group.label + QStringLiteral(": ") + subjects.join(QStringLiteral(", "));
    }
    return out;
}

Json sentMessage(const QString& subject, const QDateTime& when) {
    return Json{{"id", ("S-" + subject).toStdString()},
                {"conversationId", ("c-" + subject).toStdString()},
                {"subject", subject.toStdString()},
                {"from", Json{{"emailAddress", Json{{"name", "Giulia Ferri"},
                                                    {"address", "giulia.ferri@edilferri.it"}}}}},
                {"receivedDateTime", when.toUTC().toString(Qt::ISODate).toStdString()},
                {"bodyPreview", "Buongiorno."},
                {"body", Json{{"contentType", "text"}, {"content", "Buongiorno."}}},
                {"isRead", true},
                {"hasAttachments", false}};
}

}  // namespace

namespace vellutara::test {

// The whole App on the demo owner's mail page, its mailbox clock standing where a test puts it.
class InAppMail : public WholeApp {
public:
    explicit InAppMail(QSize size = kDesktop, const QDateTime& today = {})
        : WholeApp(size, {}, ApiClientConfig().receiveTimeoutMs, mailClockAt(today)) {}

    Json& store(const char* area) { return service.service().store().area(area); }
    Json& folder(const char* name) { return store("mailbox")["folders"]["3"][name]; }
    Json& inbox() { return store("connectors")["microsoft365"]["mail"]["3"]; }

    // Signed in as the owner, on the mail page with its first list read.
    MailScreen* openMail() {
        if (!signInPastSplash(demo::kOwnerEmail, demo::kTotpCode))
            return nullptr;
        app->router()->go(QStringLiteral("/mail"));
        MailScreen* screen = nullptr;
        passUntil([&] {
            screen = page<MailScreen>();
            return screen && screen->list() && !screen->isLoading() && screen->accounts();
        });
        pass(600);
        return screen && !screen->isLoading() ? screen : nullptr;
    }

    // The folder entry pressed as a person does, and its list read.
    bool chooseFolder(MailScreen* screen, const QString& label, const QString& id) {
        QWidget* entry = labelled(screen->folderPane(), label);
        if (!entry)
            return false;
        clickThroughWindow(entry);
        return passUntil([&] { return screen->folder() == id && !screen->isLoading(); });
    }

    // The row whose accessible name ends with `subject`, scrolled into view and pressed.
    MailRow* pressRow(MailScreen* screen, const QString& subject) {
        for (VToast* toast : view.findChildren<VToast*>()) toast->dismiss();
        pass(400);
        MailRow* row = rowNamed(screen, subject);
        if (!row)
            return nullptr;
        clickThroughWindow(row, QPoint(row->width() / 2, row->height() / 2));
        pass(200);
        return row;
    }
    MailRow* rowNamed(MailScreen* screen, const QString& subject) {
        MailRow* found = nullptr;
        passUntil([&] {
            for (MailRow* row : screen->list()->findChildren<MailRow*>()) {
                if (row->isVisible() &&
                    row->accessibleName().endsWith(QStringLiteral(", ") + subject))
                    found = row;
            }
            return found != nullptr;
        });
        return found;
    }

    // The reader once its conversation and every card's body are in.
    MailReader* readerReady(MailScreen* screen) {
        passUntil([&] {
            MailReader* reader = screen->reader();
            if (!reader || reader->isLoading() || reader->cards().empty())
                return false;
            for (MessageCard* card : reader->cards()) {
                if (!card->bodyComplete())
                    return false;
            }
            return true;
        });
        pass(300);
        return screen->reader();
    }

    // A field known by its label, typed into.
    bool type(const QString& label, const QString& text) {
        QWidget* editor = nullptr;
        if (!passUntil([&] { return (editor = editorOf(label)) != nullptr; }))
            return false;
        editor->setFocus();
        QTest::keyClicks(editor, text);
        pass(100);
        return true;
    }
    bool pressButton(QWidget* root, const QString& label) {
        VButton* button = nullptr;
        passUntil([&] { return (button = buttonIn(root, label)) != nullptr; });
        if (!button)
            return false;
        clickThroughWindow(button);
        pass(200);
        return true;
    }
};

}  // namespace vellutara::test

using vellutara::test::InAppMail;

class TestMailInApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() {
        MailReadCache::instance().clear();
        AnimationDriver::instance().setManualClock(true);
    }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // The open message's sender, date and body, reached from the window: the sender and the
    // date as static texts whose value is what they show, the body as a read-only text whose
    // words a reader reads and walks with a caret; for a plain body and for an HTML one, and the
    // row of the list says its time and preview too.
    void readerReadsTheMessage_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain body") << "Arrivata"
                                    << "inbox"
                                    << "Sopralluogo di venerdì"
                                    << "Condominio Le Betulle <amministratore@lebetulle.it>"
                                    << "Confermo il sopralluogo di venerdì alle 9:30";
        QTest::newRow("html body") << "Inviata"
                                   << "sentitems"
                                   << "RE: Ristrutturazione bagni scuola via Manzoni"
                                   << "Giulia Ferri <giulia.ferri@edilferri.it>"
                                   << "possiamo fare un sopralluogo giovedì mattina alle 9?";
    }
    void readerReadsTheMessage() {
        QFETCH(QString, folder);
        QFETCH(QString, folderId);
        QFETCH(QString, subject);
        QFETCH(QString, sender);
        QFETCH(QString, body);
        InAppMail app;
        MailScreen* screen = app.openMail();
        QVERIFY(screen);
        if (folderId != QStringLiteral("inbox"))
            QVERIFY(app.chooseFolder(screen, folder, folderId));
        MailRow* row = app.pressRow(screen, subject);
        QVERIFY(row);
        const QString time = mail::shortTime(row->inputs().message.s("receivedDateTime"));
        QVERIFY(row->accessibleDescription().contains(time));
        QVERIFY2(row->accessibleDescription().contains(row->preview().left(30)),
                 qPrintable(row->accessibleDescription()));
        MailReader* reader = app.readerReady(screen);
        QVERIFY(reader);
        MessageCard* open = nullptr;
        for (MessageCard* card : reader->cards()) {
            if (card->isSelected())
                open = card;
        }
        QVERIFY(open);

        const std::vector<QAccessibleInterface*> faces = reachable(&app.view);
        // The open card's sender and date, as its own interfaces under the card's.
        QAccessibleInterface* cardFace = QAccessible::queryAccessibleInterface(open);
        QVERIFY(std::find(faces.begin(), faces.end(), cardFace) != faces.end());
        const auto inCard = [&](QAccessibleInterface* face) {
            for (QAccessibleInterface* up = face; up; up = up->parent()) {
                if (up == cardFace)
                    return true;
            }
            return false;
        };
        QStringList senders;
        QStringList dates;
        QStringList bodies;
        for (QAccessibleInterface* face : named(faces, QStringLiteral("Mittente"))) {
            if (inCard(face) && face->role() == QAccessible::StaticText)
                senders << face->text(QAccessible::Value);
        }
        for (QAccessibleInterface* face : named(faces, QStringLiteral("Data"))) {
            if (inCard(face) && face->role() == QAccessible::StaticText)
                dates << face->text(QAccessible::Value);
        }
        QAccessibleInterface* bodyFace = nullptr;
        for (QAccessibleInterface* face : named(faces, QStringLiteral("Testo del messaggio"))) {
            if (!inCard(face))
                continue;
            bodies << wholeText(face);
            if (!bodyFace && wholeText(face).contains(body))
                bodyFace = face;
        }
        QCOMPARE(senders, QStringList{sender});
        QCOMPARE(dates, QStringList{formatMailDate(open->message().s("receivedDateTime"))});
        QVERIFY2(bodyFace, qPrintable(bodies.join(QStringLiteral(" | "))));
        QCOMPARE(bodyFace->role(), QAccessible::StaticText);
        const QAccessible::State state = bodyFace->state();
        QVERIFY(state.readOnly && state.selectableText && !state.editable);
        QVERIFY(!holdsMarks(wholeText(bodyFace)));
        QVERIFY(bodyFace->text(QAccessible::Value).contains(body));

        // The caret walks the text: to the body's first word, word by word.
        QAccessibleTextInterface* text = bodyFace->textInterface();
        const int at = int(wholeText(bodyFace).indexOf(body));
        text->setCursorPosition(at);
        QCOMPARE(text->cursorPosition(), at);
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(at, QAccessible::WordBoundary, &start, &end),
                 body.section(u' ', 0, 0));
        QCOMPARE(start, at);
        QCOMPARE(text->textAfterOffset(at, QAccessible::WordBoundary, &start, &end),
                 QStringLiteral(" "));
        text->setSelection(0, at, at + 8);
        int from = -1;
        int to = -1;
        text->selection(0, &from, &to);
        QCOMPARE(QPair(from, to), QPair(at, at + 8));
        QVERIFY(!text->characterRect(at).isEmpty());
    }

    // The composer's signature is read as its words, never with the marks of the table and
    // picture it is laid out with; as HTML on paper or as a plain label.
    void signatureReadsAsWords_data() {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("words");
        QTest::newRow("html, table and picture") << QString()
                                                 << "Giulia Ferri\nUfficio tecnico · Edil Ferri "
                                                    "S.r.l.\nVia dell'Artigianato 14, 24033 "
                                                    "Calusco d'Adda (BG)\nwww.edilferri.it · 035 "
                                                    "791234";
        QTest::newRow("plain") << "Giulia Ferri\n\nUfficio tecnico"
                               << "Giulia Ferri\n\nUfficio tecnico";
    }
    void signatureReadsAsWords() {
        QFETCH(QString, signature);
        QFETCH(QString, words);
        InAppMail app;
        if (!signature.isEmpty())
            app.store("mailbox")["signatures"]["3"] = signature.toStdString();
        MailScreen* screen = app.openMail();
        QVERIFY(screen);
        QVERIFY(app.pressButton(&app.view, QStringLiteral("Nuovo messaggio")));
        QVERIFY(app.passUntil(
            [&] { return screen->compose() && screen->compose()->signaturePreview(); }));
        app.pass(300);
        QAccessibleInterface* firma = nullptr;
        for (QAccessibleInterface* face : named(reachable(&app.view), QStringLiteral("Firma"))) {
            if (face->role() != QAccessible::PushButton)
                firma = face;
        }
        QVERIFY(firma);
        QCOMPARE(firma->text(QAccessible::Value), words);
        QVERIFY(firma->textInterface());
        QVERIFY(!holdsMarks(wholeText(firma)));
        QVERIFY(firma->state().readOnly);
    }

    // The sent items filed oldest first, seen on the days where a label turns: groups newest
    // first, each label once, Sunday under Monday; and moved on the App's clock past Sunday's
    // midnight, the same list regroups.
    void sentItemsByDay_data() {
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<QList<int>>("daysAgo");
        QTest::addColumn<QStringList>("groups");
        // 17 December 2026 is a Thursday.
        const QTime morning(10, 0);
        QTest::newRow("thursday") << QDateTime(QDate(2026, 12, 17), morning)
                                  << QList<int>{7, 4, 3, 2, 1, 0}
                                  << QStringList{"Oggi: 0", "Ieri: 1",
                                                 "Questa settimana: 2, 3, 4", "Questo mese: 7"};
        QTest::newRow("sunday") << QDateTime(QDate(2026, 12, 20), morning)
                                << QList<int>{7, 6, 2, 1, 0}
                                << QStringList{"Oggi: 0", "Ieri: 1", "Questa settimana: 2, 6",
                                               "Questo mese: 7"};
        QTest::newRow("monday") << QDateTime(QDate(2026, 12, 21), morning)
                                << QList<int>{31, 7, 2, 1, 0}
                                << QStringList{"Oggi: 0", "Ieri: 1", "Questa settimana: 2",
                                               "Questo mese: 7", "Più vecchi: 31"};
        // 3 December: last month's days are still this month's group up to 30 days back.
        QTest::newRow("month start")
            << QDateTime(QDate(2026, 12, 3), morning) << QList<int>{31, 30, 6, 0}
            << QStringList{"Oggi: 0", "Questa settimana: 6", "Questo mese: 30", "Più vecchi: 31"};
    }
    void sentItemsByDay() {
        QFETCH(QDateTime, today);
        QFETCH(QList<int>, daysAgo);
        QFETCH(QStringList, groups);
        InAppMail app(kDesktop, today);
        Json filed = Json::array();
        for (const int days : daysAgo)
            filed.push_back(sentMessage(QString::number(days), today.addDays(-days)));
        app.folder("sentitems") = filed;
        MailScreen* screen = app.openMail();
        QVERIFY(screen);
        QVERIFY(app.chooseFolder(screen, QStringLiteral("Inviata"), QStringLiteral("sentitems")));
        QCOMPARE(groupsOf(screen->list()), groups);
        // The rows stand in that order on screen, top to bottom.
        std::vector<std::pair<int, QString>> rows;
        for (MailRow* row : screen->list()->findChildren<MailRow*>()) {
            if (row->isVisible())
                rows.emplace_back(row->mapTo(&app.view, QPoint()).y(),
                                  row->inputs().message.s("subject"));
        }
        std::sort(rows.begin(), rows.end());
        QStringList shown;
        for (const auto& [top, subject] : rows) shown << subject;
        QStringList expected;
        for (const QString& group : groups)
            expected << group.section(QStringLiteral(": "), 1).split(QStringLiteral(", "));
        QCOMPARE(shown, expected);
    }

    // Standing on Sunday just before midnight, the App's clock passes into Monday: the same
    // list, read again quietly, regroups as Monday sees it.
    void regroupsPastMidnight() {
        const QDateTime sunday(QDate(2026, 12, 20), QTime(23, 59, 30));
        InAppMail app(kDesktop, sunday);
        Json filed = Json::array();
        for (const int days : {6, 2, 1})
            filed.push_back(sentMessage(QString::number(days), sunday.addDays(-days)));
        app.folder("sentitems") = filed;
        MailScreen* screen = app.openMail();
        QVERIFY(screen);
        QVERIFY(app.chooseFolder(screen, QStringLiteral("Inviata"), QStringLiteral("sentitems")));
        QCOMPARE(groupsOf(screen->list()), (QStringList{"Ieri: 1", "Questa settimana: 2, 6"}));
        // Past midnight, and on to the next quiet read.
        app.pass(30'000 + MailScreen::kRefreshMs);
        QVERIFY(app.passUntil(
            [&] {
                return groupsOf(screen->list()) ==
                       QStringList{"Questa settimana: 1, 2", "Questo mese: 6"};
            }));
    }

    // What the list shows of messages the user sent: a quick reply names the mailbox as its
    // sender, and a new message from the composer previews its words, not its markup.
    void ownMessagesInTheList() {
        InAppMail app;
        MailScreen* screen = app.openMail();
        QVERIFY(screen);
        QVERIFY(app.pressRow(screen, QStringLiteral("Sopralluogo di venerdì")));
        MailReader* reader = app.readerReady(screen);
        QVERIFY(reader);
        QVERIFY(app.pressButton(reader, QStringLiteral("Rispondi")));
        QVERIFY(app.type(QStringLiteral("Risposta"), QStringLiteral("Confermo, a venerdi.")));
        QVERIFY(app.pressButton(reader, QStringLiteral("Invia")));
        QVERIFY(app.passUntil([&] { return app.folder("sentitems").size() == 4; }));

        QVERIFY(app.pressButton(&app.view, QStringLiteral("Nuovo messaggio")));
        QVERIFY(
            app.passUntil([&] { return screen->compose() && !screen->compose()->isLoading(); }));
        QVERIFY(app.type(QStringLiteral("A"), QStringLiteral("magazzino@edilferri.it")));
        QVERIFY(app.type(QStringLiteral("Oggetto"), QStringLiteral("Consegna & ritiro")));
        QVERIFY(app.type(QStringLiteral("Testo del messaggio"),
                         QStringLiteral("Consegna <martedi> alle 8 & ritiro bancali.")));
        QVERIFY(app.pressButton(&app.view, QStringLiteral("Invia")));
        QVERIFY(app.passUntil([&] {
            return !screen->isComposing() && screen->folder() == QStringLiteral("sentitems") &&
                   !screen->isLoading();
        }));

        MailRow* sent = app.rowNamed(screen, QStringLiteral("Consegna & ritiro"));
        QVERIFY(sent);
        QVERIFY2(sent->preview().startsWith(
                     QStringLiteral("Consegna <martedi> alle 8 & ritiro bancali. Giulia Ferri")),
                 qPrintable(sent->preview()));
        QVERIFY(sent->accessibleDescription().contains(QStringLiteral("Consegna <martedi>")));
        MailRow* reply = app.rowNamed(screen, QStringLiteral("RE: Sopralluogo di venerdì"));
        QVERIFY(reply);
        QVERIFY2(reply->accessibleName().startsWith(QStringLiteral("Giulia Ferri, ")),
                 qPrintable(reply->accessibleName()));
        QCOMPARE(reply->avatar()->text(), QStringLiteral("Giulia Ferri"));
    }

    // The sent items with a new message and a reply, on the day the demo's mail was written:
    // light and dark, desktop and phone.
    void sentItemsPictures_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dark");
        for (const bool phone : {false, true}) {
            for (const bool dark : {false, true}) {
                QTest::addRow("%s, %s", phone ? "phone" : "desktop", dark ? "dark" : "light")
                    << phone << dark;
            }
        }
    }
    void sentItemsPictures() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        const QDateTime today(QDate(2026, 12, 17), QTime(11, 30));
        InAppMail app(phone ? kPhone : kDesktop, today);
        Json& sent = app.folder("sentitems");
        // As a mailbox may give them: a quick reply naming no sender, a message whose preview
        // is its HTML.
        Json reply = sentMessage(QStringLiteral("RE: Sopralluogo di venerdì"), today.addSecs(-600));
        reply["from"] = Json{{"emailAddress", Json::object()}};
        Json html = sentMessage(QStringLiteral("Consegna materiali"), today.addSecs(-60));
        html["bodyPreview"] =
            "<div>Buongiorno,<br>consegna mercoled&igrave; alle 8 &amp; ritiro bancali.</div>";
        sent.insert(sent.begin(), reply);
        sent.insert(sent.begin(), html);
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        MailScreen* screen = app.openMail();
        QVERIFY(screen);
        if (phone) {
            screen->chooseFolder(QStringLiteral("sentitems"));
            QVERIFY(app.passUntil([&] { return !screen->isLoading(); }));
        } else {
            QVERIFY(
                app.chooseFolder(screen, QStringLiteral("Inviata"), QStringLiteral("sentitems")));
        }
        app.pass(1200);
        const QImage image = app.view.grab().toImage();
        QVERIFY(
            test::saveShot(image, QStringLiteral("mail-sent-%1-%2.png")
                                      .arg(phone ? "phone" : "desktop", dark ? "dark" : "light")));
        VERIFY_SHOT(test::themeFault(image, dark));
        MailRow* row = app.rowNamed(screen, QStringLiteral("Consegna materiali"));
        QVERIFY(row);
        QCOMPARE(row->preview(),
                 QStringLiteral("Buongiorno, consegna mercoledì alle 8 & ritiro bancali."));
        QVERIFY(app.rowNamed(screen, QStringLiteral("RE: Sopralluogo di venerdì"))
                    ->accessibleName()
                    .startsWith(QStringLiteral("giulia.ferri@edilferri.it, ")));
        QCOMPARE(screen->list()->groups().front().label, QStringLiteral("Oggi"));
        QCOMPARE(screen->list()->groups().size(), size_t(3));
    }
};

VELLUTARA_TEST_MAIN(TestMailInApp)
#include "tst_mail_in_app.moc"
