// The reading pane over the stand-in mailbox: the conversation read and scrolled to the open
// message, the single-message fallback and the failure text, the header's sender cases, the
// buttons each folder offers and what they hand back, the quick reply, and deleting out of the
// bin only after asking; and what a screen reader hears of the header and of a failed read.

#include "accessible_read.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_text_field.h"
#include "dialogs.h"
#include "kit/url_encoding.h"
#include "labelled.h"
#include "mail_window.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/mail_rows.h"
#include "screens/mail/message_card.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// The 3 in this prefix is the account id, and it has to match the accountId in optionsFor: the
// tests count requests and place rules by exact path.
const QString kReaderMailPath = QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/");
// These ids hold a slash, a plus and an equals sign, so a path built without encoding the id would
// not match the reader's requests.
const QString kFirst = QStringLiteral("AAMkAGT1/Bg+Aa=");
const QString kMiddle = QStringLiteral("AAMkAGT1/Bg+Bb=");  // the reply, in the sent items
const QString kLoose = QStringLiteral("AAMkAGI2TG93AAA=");  // names no conversation

// Only the id is encoded. The tail is added as it stands, so the slash that opens "/conversation"
// stays a path separator.
QString readerMessagePath(const QString& id, const QString& tail = {}) {
    return kReaderMailPath + kit::percentEncoded(id) + tail;
}

// Reads the message through the window's own client, giving the record a list would pass to the
// reader. The read is a real GET at the service, so a test that counts requests must count it too
// or clear the record first.
Rec listed(test::MailWindow& window, const QString& id) {
    return Rec::of(test::runTask(window.client->get(readerMessagePath(id))));
}

// Collects what the reader's callbacks hand out, in the order they run. The callbacks hold a
// reference to it, so it must outlive every click a test makes on the reader.
struct Handed {
    QStringList calls;
};

// Fills in every callback whatever the folder, so the buttons a reader offers depend on the folder
// and the full-screen flag and not on a callback left out.
MailReaderOptions optionsFor(const Rec& message, const QString& folder, Handed& handed,
                             bool fullScreen = false) {
    // Builds a callback that writes its name and the message's id, so archiving kLoose records
    // "archive:AAMkAGI2TG93AAA=". The inner lambda copies the pointer to the name, which stays
    // valid because the names passed in are string literals, and refers to the test's own Handed,
    // so it can outlive this call.
    auto note = [&handed](const char* what) {
        return [&handed, what](const Rec& m) {
            handed.calls << QString::fromLatin1(what) + u':' + jsonText(m.raw("id"));
        };
    };
    return {.accountId = 3,
            .message = message,
            .folder = folder,
            .fullScreen = fullScreen,
            .onFullScreenOn = [&handed] { handed.calls << QStringLiteral("on"); },
            .onFullScreenOff = [&handed] { handed.calls << QStringLiteral("off"); },
            .onEditDraft = note("draft"),
            .onArchive = note("archive"),
            .onDelete = note("delete")};
}

// Lists the labels on view, text buttons first and the full-screen icon after them. "Schermo
// intero" therefore comes last in an expected list wherever it sits in the bar.
QStringList buttonsOf(MailReader* reader) {
    QStringList labels;
    // findChildren also returns hidden buttons. The visibility check keeps out those that are not
    // on offer, such as "Annulla" while the reply box is closed.
    for (VButton* button : reader->findChildren<VButton*>()) {
        if (button->isVisible())
            labels << button->options().label;
    }
    // Icon buttons are matched by their accessible name, and those with another name are passed
    // over, so an icon elsewhere in the pane does not upset the expected lists.
    for (VIconButton* button : reader->findChildren<VIconButton*>()) {
        if (button->isVisible() && button->accessibleName() == QStringLiteral("Schermo intero"))
            labels << button->accessibleName();
    }
    return labels;
}

// Each test gets its own window and mailbox from init. Most go through open, which returns a
// reader whose first read has ended; the header and empty-pane tests build the reader directly
// because they need no answer from the service.
class TestMailReader : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;

    MailReader* open(const Rec& message, const QString& folder, Handed& handed,
                     bool fullScreen = false) {
        auto* reader =
            window_->add(new MailReader(optionsFor(message, folder, handed, fullScreen)));
        // Loading ends on a failed read as well as on a good one, so the failure tests can use the
        // same helper.
        waitUntil([reader] { return !reader->isLoading(); });
        test::settle();
        return reader;
    }

private Q_SLOTS:
    void init() {
        // The cache is a single shared instance that outlives the window. Without this, what one
        // test read could still be there for the next and change its cards or its request counts.
        MailReadCache::instance().clear();
        window_ = std::make_unique<test::MailWindow>();
        // The pane is kept low on purpose of the scroll test, which needs the three cards to be
        // taller than the view.
        QVERIFY(window_->start(QSize(900, 560)));
    }
    void cleanup() { window_.reset(); }

    // Three messages with the open one in the middle: all three cards in the service's order,
    // the middle one marked, the count in the header, and the list scrolled to its card.
    void conversation() {
        Handed handed;
        const Rec middle = listed(*window_, kMiddle);
        // Read once so that the cards come back with their pictures and keep their heights.
        MailReader* first = open(middle, QStringLiteral("sentitems"), handed);
        // The last card carries two pictures. Waiting for both means the heights are final before
        // this reader goes, so the cards of the second one do not move during the scroll check.
        QVERIFY(waitUntil([&] {
            return first->cards().size() == 3 && first->cards()[2]->pictures().size() == 2;
        }));
        // Only the reader goes; the cache is left as it is, which is what lets the second reader
        // start with known pictures.
        delete first;
        // Drops the requests made by listed and by the first reader, so the single conversation
        // read counted at the end belongs to the second reader.
        window_->service.clearReceived();
        MailReader* reader = open(middle, QStringLiteral("sentitems"), handed);
        QCOMPARE(reader->messages().size(), size_t(3));
        const std::vector<MessageCard*> cards = reader->cards();
        QCOMPARE(cards.size(), size_t(3));
        QCOMPARE(cards[0]->messageId(), kFirst);
        QCOMPARE(cards[1]->messageId(), kMiddle);
        QVERIFY(!cards[0]->isSelected() && cards[1]->isSelected() && !cards[2]->isSelected());
        QVERIFY(test::textsIn(reader).contains(QStringLiteral("Conversazione: 3 messaggi")));
        // There must be something to scroll, or the final position would be 0 with or without a
        // scroll. The value is still 0 here because the movement is animated and its time has not
        // yet passed.
        QScrollBar* bar = reader->conversation()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        // Lets the whole scroll run, with 50 ms to spare, before the resting position is read.
        test::settle(MailReader::kScrollMs + 50, 8);
        QVERIFY(cards[1]->y() > 0);
        // A bar cannot go past its maximum. A card at 700 with a maximum of 500 ends at 500, and
        // one at 300 ends at 300 with its top at the top of the view.
        QCOMPARE(bar->value(), std::min(cards[1]->y(), bar->maximum()));
        QCOMPARE(window_->sent("GET", readerMessagePath(kMiddle, QStringLiteral("/conversation")))
                     .size(),
                 1);
    }

    // A message that names no conversation: the message alone, no count.
    void singleMessageFallback() {
        Handed handed;
        MailReader* reader = open(listed(*window_, kLoose), QStringLiteral("inbox"), handed);
        QCOMPARE(reader->cards().size(), size_t(1));
        QVERIFY(!test::textsIn(reader).join(u'|').contains(QStringLiteral("Conversazione:")));
        QCOMPARE(window_->sent("GET", readerMessagePath(kLoose)).size(),
                 2);  // the test's and the reader's
    }

    // Either read failing leaves the failure text, with the bar still there.
    void readFailure_data() {
        // The second column is the tail of the path that fails. kMiddle belongs to a conversation,
        // so that read is broken; kLoose has none, so an empty tail breaks the read of the message
        // itself.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("failing");
        QTest::newRow("conversation") << kMiddle << QStringLiteral("/conversation");
        QTest::newRow("the message alone") << kLoose << QString();
    }
    void readFailure() {
        QFETCH(QString, id);
        QFETCH(QString, failing);
        // This must come before the rule: for kLoose the rule covers the very path that listed
        // reads, and the test's own request would get the 500.
        const Rec message = listed(*window_, id);
        window_->service.addRule(Json{{"method", "GET"},
                                      {"path", readerMessagePath(id, failing).toStdString()},
                                      {"action", "status"},
                                      {"status", 500}});
        Handed handed;
        MailReader* reader = open(message, QStringLiteral("inbox"), handed);
        QVERIFY(reader->hasError());
        const QString failure = QStringLiteral("Non sono riuscito a leggere questo messaggio.");
        QVERIFY(test::textsIn(reader).contains(failure));
        QVERIFY(reader->cards().empty());
        QVERIFY(test::labelled<VButton>(reader, QStringLiteral("Rispondi")));
        // A screen reader finds the failure as an alert that says it, not as a text named
        // after the pane's state.
        const test::AccessibleReading reading = test::readAccessibleTree(reader);
        const test::AccessibleEntry* alert = reading.find(QAccessible::AlertMessage, failure);
        QVERIFY(alert && !alert->hidden);
    }

    // The header read aloud: the subject, the sender's name and address themselves, each
    // with what it is as its description.
    void headerReadAloud() {
        Handed handed;
        const Rec message =
            Rec::of(Json::parse(R"({"id":"x5","subject":"Preventivo bagno","from":{"emailAddress":)"
                                R"({"name":"Anna Rota","address":"anna@rota.it"}}})"));
        // No wait for a read is needed, since the subject and the sender come from the record
        // passed in.
        auto* reader = window_->add(new MailReader(optionsFor(message, "inbox", handed)));
        const test::AccessibleReading reading = test::readAccessibleTree(reader);
        const std::pair<QString, QString> heard[] = {
            {QStringLiteral("Preventivo bagno"), QStringLiteral("Oggetto")},
            {QStringLiteral("Anna Rota"), QStringLiteral("Mittente")},
            {QStringLiteral("anna@rota.it"), QStringLiteral("Indirizzo del mittente")}};
        // Each text is looked up by its own content as static text, so a label such as "Mittente"
        // used as the name in place of the sender would not be found.
        for (const auto& [text, what] : heard) {
            const test::AccessibleEntry* entry = reading.find(QAccessible::StaticText, text);
            QVERIFY2(entry, qPrintable(text));
            QCOMPARE(entry->description, what);
        }
    }

    // The lists follow the order of buttonsOf. Drafts offer editing in place of replying, the
    // archive has no "Archivia", and full screen swaps the "Schermo intero" icon for "Torna alla
    // posta".
    void buttonsPerFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("inbox") << "inbox" << false
                               << QStringList{"Rispondi", "Rispondi a tutti", "Archivia", "Elimina",
                                              "Schermo intero"};
        QTest::newRow("drafts") << "drafts" << false
                                << QStringList{"Modifica bozza", "Elimina", "Schermo intero"};
        QTest::newRow("archive") << "archive" << false
                                 << QStringList{"Rispondi", "Rispondi a tutti", "Elimina",
                                                "Schermo intero"};
        QTest::newRow("full screen") << "inbox" << true
                                     << QStringList{"Torna alla posta", "Rispondi",
                                                    "Rispondi a tutti", "Archivia", "Elimina"};
    }
    void buttonsPerFolder() {
        QFETCH(QString, folder);
        QFETCH(bool, fullScreen);
        QFETCH(QStringList, buttons);
        Handed handed;
        MailReader* reader = open(listed(*window_, kLoose), folder, handed, fullScreen);
        // Compares order as well as content, so a button that is added, missing or moved among the
        // text buttons fails here.
        QCOMPARE(buttonsOf(reader), buttons);
        // Each hands the open message back, at once.
        const QStringList expected{QStringLiteral("off"), QStringLiteral("draft:") + kLoose,
                                   QStringLiteral("archive:") + kLoose,
                                   QStringLiteral("delete:") + kLoose, QStringLiteral("on")};
        // The two reply buttons are left out because they open the box inside the reader and hand
        // nothing back.
        for (const QString& label :
             {QStringLiteral("Torna alla posta"), QStringLiteral("Modifica bozza"),
              QStringLiteral("Archivia"), QStringLiteral("Elimina")}) {
            // A button the folder does not offer is skipped, which lets one loop serve all the
            // rows.
            if (auto* button = test::labelled<VButton>(reader, label))
                test::clickThroughWindow(button);
        }
        if (auto* full = test::labelled<VIconButton>(reader, QStringLiteral("Schermo intero")))
            test::clickThroughWindow(full);
        test::settle();
        for (const QString& call : handed.calls)
            QVERIFY2(expected.contains(call), qPrintable(call));
        // Every button but the two replies must have made one call. For the inbox that is 5 - 2 =
        // 3: archive, delete and on; for drafts, which have no reply, it is 3 - 0 = 3. The
        // contains call matches a whole entry of the list, not part of a label.
        QCOMPARE(handed.calls.size(), buttons.size() - int(buttons.contains("Rispondi")) * 2);
    }

    // In the bin, Elimina asks first; cancelling keeps the message, confirming hands it over.
    void deletingFromTheBinAsks() {
        Handed handed;
        MailReader* reader = open(listed(*window_, kLoose), QStringLiteral("deleteditems"), handed);
        auto* elimina = test::labelled<VButton>(reader, QStringLiteral("Elimina"));
        test::clickThroughWindow(elimina);
        QVERIFY(waitUntil([&] { return test::openDialog(window_->scope.get()); }));
        QVERIFY(handed.calls.isEmpty());
        // Closing the route without an answer stands for cancelling.
        test::openDialog(window_->scope.get())->pop();
        test::settle(400);
        QVERIFY(handed.calls.isEmpty());

        test::clickThroughWindow(elimina);
        QVERIFY(waitUntil([&] { return test::openDialog(window_->scope.get()); }));
        // Looked up again because the second click opens a new route; the first one was popped.
        VDialogRoute* route = test::openDialog(window_->scope.get());
        // Waits out the entry animation so that the click on the confirm button lands where the
        // button comes to rest.
        test::settle(VDialogRoute::kEntryMs + 50);
        QVERIFY(
            test::textsIn(route->page()).contains(QStringLiteral("Eliminare definitivamente?")));
        auto* confirm = route->page()->findChild<VButton*>(QStringLiteral("confirm"));
        QVERIFY(confirm && confirm->isVisible());
        test::clickThroughWindow(confirm);
        // The message is handed over only after the dialog's answer gets back to the reader, so
        // the test waits instead of checking right after the click.
        QVERIFY(waitUntil([&] { return handed.calls.size() == 1; }));
        QCOMPARE(handed.calls.first(), QStringLiteral("delete:") + kLoose);
    }

    // The quick reply: offered only for text that is not blank, sent as typed with the mode,
    // then closed and emptied; a failure keeps both for another try.
    void quickReply() {
        Handed handed;
        MailReader* reader = open(listed(*window_, kMiddle), QStringLiteral("sentitems"), handed);
        test::clickThroughWindow(test::labelled<VButton>(reader, QStringLiteral("Rispondi")));
        test::settle();
        QCOMPARE(reader->replyMode(), ReplyMode::reply);
        QVERIFY(reader->replyField()->isVisible());
        reader->replyText()->setText(QStringLiteral("   \n  "));
        test::settle();
        // An empty onPressed is how a button is off. Spaces and a newline alone must not make a
        // reply that can be sent.
        QVERIFY(!reader->sendButton()->options().onPressed);

        // The box is still open from "Rispondi", so this also checks that the mode can change
        // without closing it first.
        test::clickThroughWindow(
            test::labelled<VButton>(reader, QStringLiteral("Rispondi a tutti")));
        test::settle();
        QCOMPARE(reader->replyMode(), ReplyMode::replyAll);
        // The spaces in front and the newline at the end are there to show that the text is
        // neither trimmed on sending nor altered by a failure.
        const QString typed = QStringLiteral("  Confermo giovedì alle 9.\n");
        reader->replyText()->setText(typed);
        test::settle();
        QVERIFY(reader->sendButton()->options().onPressed);

        const QString path = readerMessagePath(kMiddle, QStringLiteral("/reply"));
        // The rule is never removed, yet the second send below must succeed, so the test counts on
        // it answering just the first POST.
        window_->service.addRule(Json{{"method", "POST"},
                                      {"path", path.toStdString()},
                                      {"action", "status"},
                                      {"status", 500}});
        test::clickThroughWindow(reader->sendButton());
        // Both halves are needed: isSending can be false before the request has left, and the
        // request can arrive before the reader has dealt with the answer.
        QVERIFY(waitUntil(
            [&] { return !window_->sent("POST", path).isEmpty() && !reader->isSending(); }));
        QCOMPARE(reader->replyMode(), ReplyMode::replyAll);
        QCOMPARE(reader->replyText()->text(), typed);

        // The error toast sits over the corner until it leaves.
        test::settle(VToast::kErrorLifeMs + VToast::kRemovalDelayMs + 400, 8);
        // Pictures arriving meanwhile have pushed the box down: scrolled back to it, as a person
        // would.
        reader->conversation()->ensureWidgetVisible(reader->sendButton());
        test::settle();
        test::clickThroughWindow(reader->sendButton());
        // The mode goes back to none only when the reply has been accepted, so this tells the
        // second try from the failed one.
        QVERIFY(waitUntil([&] { return reader->replyMode() == ReplyMode::none; }));
        const auto sent = window_->sent("POST", path);
        QCOMPARE(sent.size(), 2);
        // The whole body is compared, so an extra field would fail as well. The text must match to
        // the last newline, and replyAll comes from the mode chosen before the first try.
        QVERIFY(Json::parse(sent.last().body.toStdString()) ==
                (Json{{"comment", typed.toStdString()}, {"replyAll", true}}));
        QVERIFY(reader->replyText()->text().isEmpty());
        QVERIFY(!reader->replyField()->isVisible());
        // The conversation is not read again.
        QCOMPARE(window_->sent("GET", readerMessagePath(kMiddle, QStringLiteral("/conversation")))
                     .size(),
                 1);
    }

    // "Annulla" closes the box and keeps what was typed.
    void cancelKeepsText() {
        Handed handed;
        MailReader* reader = open(listed(*window_, kLoose), QStringLiteral("inbox"), handed);
        test::clickThroughWindow(test::labelled<VButton>(reader, QStringLiteral("Rispondi")));
        reader->replyText()->setText(QStringLiteral("Bozza di risposta"));
        test::settle();
        test::clickThroughWindow(test::labelled<VButton>(reader, QStringLiteral("Annulla")));
        test::settle();
        QCOMPARE(reader->replyMode(), ReplyMode::none);
        QVERIFY(!reader->replyField()->isVisible());
        QCOMPARE(reader->replyText()->text(), QStringLiteral("Bozza di risposta"));
    }

    // The shown lists mix the header's texts with the avatar's initials, which the test adds to
    // the texts it finds. For "Anna Rota" the row expects the name, the address and "AR".
    void header_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("no subject, no sender")
            << QByteArray("{\"id\":\"x1\"}") << QStringList{"(nessun oggetto)", "?"}
            << QStringList{};
        QTest::newRow("empty subject") << QByteArray("{\"id\":\"x2\",\"subject\":\"\"}")
                                       << QStringList{"(nessun oggetto)"} << QStringList{};
        QTest::newRow("address only")
            << QByteArray(
                   "{\"id\":\"x3\",\"subject\":\"DURC\",\"from\":{\"emailAddress\":{\"address\":"
                   "\"durc@cassaedilebg.it\"}}}")
            << QStringList{"DURC", "durc@cassaedilebg.it", "DI"} << QStringList{};
        QTest::newRow("name and address")
            << QByteArray(
                   "{\"id\":\"x4\",\"subject\":\"S\",\"from\":{\"emailAddress\":{\"name\":\"Anna "
                   "Rota\",\"address\":\"anna@rota.it\"}}}")
            << QStringList{"Anna Rota", "anna@rota.it", "AR"} << QStringList{};
    }
    void header() {
        QFETCH(QByteArray, message);
        QFETCH(QStringList, shown);
        Handed handed;
        // The stand-in knows none of these: the header comes from the listed message alone.
        const Rec listedMessage = Rec::of(Json::parse(message.toStdString()));
        auto* reader = window_->add(new MailReader(optionsFor(listedMessage, "inbox", handed)));
        QStringList texts = test::textsIn(reader);
        const QList<MailAvatar*> avatars = reader->findChildren<MailAvatar*>();
        QCOMPARE(avatars.size(), 1);
        // The initials are worked out from the avatar's text with the mail helper and put beside
        // the other texts, so one loop can check them all.
        texts << mail::initials(avatars.first()->text());
        // The sender looks the same in the reader as in the list.
        if (listedMessage.o("from")) {
            // A list row is built from the same record, and its avatar must hold the same text.
            // Records without a sender skip this, which leaves out the first two rows.
            MailRow row;
            row.show({.message = listedMessage}, {});
            QCOMPARE(avatars.first()->text(), row.avatar()->text());
        }
        for (const QString& text : shown)
            QVERIFY2(texts.contains(text), qPrintable(texts.join(u'|')));
        // An address shown in the bold line is not repeated under it.
        QCOMPARE(texts.count(QStringLiteral("durc@cassaedilebg.it")),
                 shown.contains(QStringLiteral("durc@cassaedilebg.it")) ? 1 : 0);
    }

    void noMessage() {
        Handed handed;
        auto* reader = window_->add(new MailReader({.accountId = 3}));
        QVERIFY(
            test::textsIn(reader).contains(QStringLiteral("Seleziona un messaggio per leggerlo.")));
        // Gives a read started late the time to reach the service, so that the empty record below
        // means no request was made.
        test::settle();
        QVERIFY(window_->service.received().isEmpty());
    }
};

}  // namespace

// The class is declared in a .cpp file with Q_OBJECT, so its generated moc code has to be included
// here, after the full definition.
VELLUTARA_TEST_MAIN(TestMailReader)
#include "tst_mail_reader.moc"
