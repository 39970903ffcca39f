// The recipient input and the mail composer over the stand-in mailbox: the term searched and
// the text after a pick, suggestions capped and dropped when stale, what Invia sends for each
// kind of signature, hidden copy rows left out, when Invia is offered, "mail.fill" through the
// assistant's protocol, the content policy of the shown signature (nothing fetched), and the
// recipient fields found by a screen reader under their rows' labels.

#include "accessible_read.h"
#include "controls/html_parts.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_menu.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/screen_context.h"
#include "fake_channels.h"
#include "labelled.h"
#include "mail_window.h"
#include "models/app_error.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/recipient_input.h"

#include <QTcpServer>
#include <QTest>
#include <QTextDocument>

using namespace vellutara;
using test::waitUntil;

namespace {

// The mailbox id goes into %1, so tests ask for kMailSendPath.arg(3) and get
// "/api/webchat/connectors/microsoft365/3/mail/send". The same text serves to read the last body
// posted and to count the posts, which keeps both checks on one address.
const QString kMailSendPath = QStringLiteral("/api/webchat/connectors/microsoft365/%1/mail/send");

// Counts the calls of onSent. composerFor hands the composer a reference to it, so a test must
// keep its Sent alive for as long as that composer can still finish a send.
struct Sent {
    int count = 0;
};

// Waits for the mailboxes and, unless the mailbox has none, for the signature: with no signature
// stored there is nothing to wait for, since the composer's stays empty either way.
MailComposer* composerFor(test::MailWindow& window, Sent& sent, MailComposerOptions options = {},
                          bool signatureExpected = true) {
    // Only the title is a default the caller can replace. onSent and successMessage are set below
    // whatever the options held, so a test that wants its own must build the composer itself.
    if (options.title.isEmpty())
        options.title = QStringLiteral("Invia per email");
    options.onSent = [&sent] {
        ++sent.count;
    };
    options.successMessage = QStringLiteral("Fattura inviata per email.");
    auto* composer = window.add(new MailComposer(std::move(options)));
    // The wait is for some signature, not for a particular one, and its result does not stop the
    // test. Callers that depend on a chosen mailbox or an exact signature check again with
    // QVERIFY.
    waitUntil([composer, signatureExpected] {
        return !composer->accounts().empty() &&
               (!signatureExpected || !composer->signature().isEmpty());
    });
    return composer;
}

// Stores the signature through the window's own client. Call it before building the composer that
// should show it. A null QString is posted as JSON null, meaning no signature, while an empty but
// non-null one would be posted as "".
void setSignature(test::MailWindow& window, qint64 account, const QString& signature) {
    test::runTask(window.client->post(
        QStringLiteral("/api/webchat/connectors/microsoft365/%1/signature").arg(account),
        Json{{"signature", signature.isNull() ? Json() : Json(signature.toStdString())}}));
}

class TestMailComposer : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;

private Q_SLOTS:
    // Runs before every data row, not just once per test function, so rules and recorded requests
    // of one row cannot reach the next. When a QVERIFY fails here, Qt Test skips the test
    // function, which may therefore use window_ without a null check.
    void init() {
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
    }
    // Destroying the window also destroys the widgets added to it, so tests need not delete their
    // composers unless the deletion itself is part of the check.
    void cleanup() { window_.reset(); }

    void term_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::newRow("empty") << ""
                               << "";
        // Only blanks follow the last separator, so the term is empty. The suggestions test shows
        // what follows from that: no request and an empty list.
        QTest::newRow("ends in a comma and blanks") << "a@x.it,  "
                                                    << "";
        QTest::newRow("capitals") << "  GiUlIa"
                                  << "giulia";
        QTest::newRow("third of three") << "a@x.it, b@x.it, Ros"
                                        << "ros";
        QTest::newRow("after a semicolon") << "a@x.it; bo"
                                           << "bo";
    }
    // termOf is static and works on the text alone, so no input is built and nothing has to be
    // waited for.
    void term() {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QCOMPARE(RecipientInput::termOf(text), term);
    }

    // Every recipient before the word being typed survives a pick, after "," or ";".
    void pickedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("picked");
        // With nothing before the word, the whole text is replaced. The pick also adds ", " so
        // that the next recipient can be typed at once.
        QTest::newRow("no separator") << "ros"
                                      << "r@x.it, ";
        QTest::newRow("one finished, one partial") << "a@x.it, ro"
                                                   << "a@x.it, r@x.it, ";
        // The capitals and the blank before the first comma stay, since finished recipients are
        // not reformatted. Only the partial word "ro" is replaced, with a blank put after the
        // comma that precedes it.
        QTest::newRow("kept exactly as typed") << "A@X.it ,b@x.it,ro"
                                               << "A@X.it ,b@x.it, r@x.it, ";
        // The user's ";" is kept in front of the pick, while the separator added after it is a
        // comma. Mixed separators in one text are therefore normal and the input must accept both.
        QTest::newRow("semicolon") << "a@x.it; ro"
                                   << "a@x.it; r@x.it, ";
    }
    void pickedText() {
        QFETCH(QString, text);
        QFETCH(QString, picked);
        QCOMPARE(RecipientInput::pickedText(text, QStringLiteral("r@x.it")), picked);
    }

    // Typing asks the address book once after the pause; ten answers show six rows; a click on a
    // row picks it; a text ending in a separator clears the list with no request; without a
    // mailbox nothing is ever asked.
    void suggestions() {
        VTextController text;
        int changes = 0;
        // The controller belongs to the test, which lets it read the text and the cursor after a
        // pick without going through the editor.
        auto* input = window_->add(new RecipientInput({.controller = &text,
                                                       .accountId = 3,
                                                       .onChanged =
                                                           [&changes] {
                                                               ++changes;
                                                           }}),
                                   0);
        window_->column->addStretch(1);
        const QString path =
            QStringLiteral("/api/webchat/connectors/microsoft365/3/contacts-local");
        input->field()->editor()->setFocus();
        // Nine keys are typed, yet a single request is expected below: each key restarts the
        // pause, and only the term left at the end, "e" from " E", is asked for.
        QTest::keyClicks(input->field()->editor(), QStringLiteral("a@x.it; E"));
        QVERIFY(waitUntil([&] { return input->rows().size() == 6; }));
        QCOMPARE(window_->sent("GET", path).size(), 1);
        QCOMPARE(window_->sent("GET", path)[0].queryValue(QStringLiteral("q")),
                 QStringLiteral("e"));
        // The first row is already selected when the list opens. The click below goes to the
        // second row, so the text proves that the clicked row was taken and not the selected one.
        QCOMPARE(input->rows().first()->options().selected, true);
        QCOMPARE(input->list()->width() > input->width(), true);

        test::clickThroughWindow(input->rows().at(1));
        QCOMPARE(text.text(), QStringLiteral("a@x.it; amministratore@lebetulle.it, "));
        QVERIFY(input->rows().isEmpty());
        // The cursor must end after the added ", ". Left anywhere else, the keys typed next would
        // land inside the recipients already there.
        QCOMPARE(text.selectionStart(), int(text.text().size()));

        // One request is already on record. Without clearing it, the wait below for a count of 1
        // would be satisfied before "Zzzz" had been asked for.
        window_->service.clearReceived();
        QTest::keyClicks(input->field()->editor(), QStringLiteral("Zzzz"));
        QVERIFY(waitUntil([&] { return window_->sent("GET", path).size() == 1; }));
        // The request has been received but its answer may still be on the way. The list can be
        // judged empty only once that answer has been handled.
        window_->settle();
        QVERIFY(input->rows().isEmpty());
        QTest::keyClicks(input->field()->editor(), QStringLiteral(","));
        // An absence can only be checked by waiting. Twice the debounce pause is long enough for a
        // request started by the comma to have gone out.
        QTest::qWait(RecipientInput::kDebounceMs * 2);
        QCOMPARE(window_->sent("GET", path).size(), 1);

        // "rota" gives a term that would normally be searched, so the unchanged count is down to
        // the missing mailbox and not to the text.
        input->setAccountId(std::nullopt);
        QTest::keyClicks(input->field()->editor(), QStringLiteral("rota"));
        QTest::qWait(RecipientInput::kDebounceMs * 2);
        QCOMPARE(window_->sent("GET", path).size(), 1);
        // A loose lower bound: typing alone makes more than five edits, and the exact number of
        // notifications is left free.
        QVERIFY(changes > 5);
    }

    // What Invia sends for each kind of signature.
    void sendsBodyAndType_data() {
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("type");
        // The text holds "<", "&", ">" and a line break, the characters that differ between the
        // two body types. As Text they go out untouched; as HTML they are escaped or turned into
        // <br>.
        const QString typed = QStringLiteral("Costo < 5 & > 2\nSaluti");
        // QString() is null, so setSignature posts JSON null and the test tells composerFor not to
        // wait for a signature.
        QTest::newRow("no signature") << qint64(3) << QString() << typed << "Text";
        // A plain signature keeps the message as Text and is joined after one empty line, hence
        // the two line breaks before "Giulia".
        QTest::newRow("plain signature")
            << qint64(3) << "Giulia" << typed + QStringLiteral("\n\nGiulia") << "Text";
        // An HTML signature turns the whole message into HTML: the body is escaped and wrapped in
        // a <div>, and a <br> separates it from the signature. The signature's own sizes are
        // rewritten for sending, here 16px to 11pt and an image width of 100 to 78.
        QTest::newRow("HTML signature, escaped body and scaled signature")
            << qint64(3) << R"(<p style="font-size:16px"><img width="100">Giulia</p>)"
            << R"(<div>Costo &lt; 5 &amp; &gt; 2<br>Saluti</div><br><p style="font-size:11pt"><img width="78">Giulia</p>)"
            << "HTML";
    }
    void sendsBodyAndType() {
        QFETCH(qint64, account);
        QFETCH(QString, signature);
        QFETCH(QString, body);
        QFETCH(QString, type);
        // The signature has to be stored before the composer exists, because the composer reads it
        // while loading its mailbox.
        setSignature(*window_, account, signature);
        Sent sent;
        MailComposer* composer =
            composerFor(*window_, sent,
                        {.to = QStringLiteral("a@x.it, b@x.it"),
                         .subject = QStringLiteral(" Fattura 12 "),
                         .body = QStringLiteral("Costo < 5 & > 2\nSaluti"),
                         .loadAttachments = []() -> QCoro::Task<std::vector<MailAttachmentRecord>> {
                             // The lambda captures nothing, so the coroutine does not depend on a
                             // closure that could be gone when it resumes. The name holds "../"
                             // and an inner "/", which gives the sanitiser check below something
                             // to remove.
                             co_return std::vector<MailAttachmentRecord>{
                                 {QByteArray("%PDF"), QStringLiteral("../Fattura 12/2026.pdf"),
                                  QStringLiteral("application/pdf")}};
                         }},
                        !signature.isEmpty());
        // Without a signature composerFor returns as soon as the mailbox list is there. This waits
        // for the mailbox to be chosen as well, since a message needs one to be sent from.
        QVERIFY(waitUntil([&] { return composer->account().has_value(); }));
        window_->settle();
        QVERIFY(composer->canSend());
        test::clickThroughWindow(composer->sendButton());
        QVERIFY(waitUntil([&] { return sent.count == 1; }));
        const Json got = window_->lastBody(kMailSendPath.arg(account));
        QCOMPARE(QString::fromStdString(got["body"]), body);
        QCOMPARE(QString::fromStdString(got["bodyType"]), type);
        // The one text field becomes a JSON array, split at the comma with the blank after it
        // removed. The subject is treated differently: it goes out with its outer blanks as typed.
        QVERIFY(got["to"] == Json::array({"a@x.it", "b@x.it"}));
        QVERIFY(got["subject"] == Json(" Fattura 12 "));
        // The attachment's name reaches the service through the name sanitiser.
        const QString name = QString::fromStdString(got["attachments"][0]["name"]);
        QVERIFY(!name.contains(QLatin1Char('/')));
        QVERIFY(name.endsWith(QStringLiteral(".pdf")));
        // Busy until the caller closes it; pressing again sends nothing more.
        QVERIFY(composer->isSending());
        test::clickThroughWindow(composer->sendButton());
        window_->settle();
        QCOMPARE(window_->sent("POST", kMailSendPath.arg(account)).size(), 1);
    }

    // A Cc or Ccn row the user hid is not sent, whatever it still holds.
    // A stored HTML signature too long to lay out in one step (3 000 list items): the composer
    // shows its start and says that the message carries it whole, and sends it whole.
    void longSignatureShowsItsStart() {
        // The items are numbered and the closing paragraph is unique, so the text on view tells
        // where the cut fell: "Voce 0" must be there and "Cordiali saluti" must not.
        QString signature = QStringLiteral("<ul>");
        for (int item = 0; item < 3000; ++item)
            signature += QStringLiteral("<li>Voce %1 del computo</li>").arg(item);
        signature += QStringLiteral("</ul><p>Cordiali saluti</p>");
        setSignature(*window_, 3, signature);
        Sent sent;
        MailComposer* composer = composerFor(*window_, sent);
        // composerFor is content with any signature. Comparing the full string shows that the
        // composer holds the stored text uncut and that only the view is shortened.
        QVERIFY(waitUntil([&] { return composer->signature() == signature; }));
        window_->settle();
        const QTextDocument* shown = composer->signatureView()->document();
        QVERIFY(shown->toPlainText().contains(QStringLiteral("Voce 0 del computo")));
        QVERIFY(!shown->toPlainText().contains(QStringLiteral("Cordiali saluti")));
        // The bound follows html_parts::kMaxPartItems, with room for 8 blocks beyond the items. If
        // that limit changes, this check moves with it.
        QVERIFY2(shown->blockCount() <= html_parts::kMaxPartItems + 8,
                 qPrintable(QString::number(shown->blockCount())));
        // Found by its text, so the notice has to be a ToneText carrying exactly what
        // signatureCutNotice() returns.
        QVERIFY(test::labelled<ToneText>(composer, MailComposer::signatureCutNotice()));
    }

    // Opens both copy rows, fills them and closes only Ccn again. The controller of the closed row
    // is not emptied by the test, so the message has to leave it out by looking at which rows are
    // shown.
    void hiddenCopiesAreNotSent() {
        Sent sent;
        MailComposer* composer = composerFor(*window_, sent, {.to = QStringLiteral("a@x.it")});
        QVERIFY(waitUntil([&] { return composer->canSend(); }));
        // One click on this toggle opens both rows; the toggle used further down closes Ccn on its
        // own and leaves Cc open.
        test::clickThroughWindow(composer->bothToggle());
        QVERIFY(composer->showsCc() && composer->showsCcn());
        composer->cc()->setText(QStringLiteral("c@x.it"));
        composer->ccn()->setText(QStringLiteral("n@x.it"));
        test::clickThroughWindow(composer->ccnToggle());
        QVERIFY(composer->showsCc() && !composer->showsCcn());
        test::clickThroughWindow(composer->sendButton());
        QVERIFY(waitUntil([&] { return sent.count == 1; }));
        const Json got = window_->lastBody(kMailSendPath.arg(3));
        QVERIFY(got["cc"] == Json::array({"c@x.it"}));
        // The key must be missing altogether. An empty "bcc" array would fail here too.
        QVERIFY(!got.contains("bcc"));
    }

    // Invia follows the recipients, the caller's readiness and a failed send gives it back.
    void sendButtonAndFailure() {
        Sent sent;
        // Blanks alone do not count as recipients, but the ";" set below does. canSend looks for
        // text that is not blank and does not check that it holds an address, which is left to the
        // service.
        MailComposer* composer = composerFor(*window_, sent, {.to = QStringLiteral("   ")});
        QVERIFY(!composer->canSend());
        composer->to()->setText(QStringLiteral(";"));
        QVERIFY(composer->canSend());
        // Readiness comes from the caller and is combined with the composer's own conditions, so
        // switching it off withdraws Invia although the recipients have not changed.
        composer->setReady(false);
        QVERIFY(!composer->canSend());
        composer->setReady(true);
        // ";" holds no address: the stand-in refuses, the composer says so and keeps the text.
        test::clickThroughWindow(composer->sendButton());
        // isSending() is also false before the send has begun, so that half alone could pass too
        // early. The recorded POST shows that the attempt really took place.
        QVERIFY(waitUntil([&] {
            return !composer->isSending() && !window_->sent("POST", kMailSendPath.arg(3)).isEmpty();
        }));
        QCOMPARE(sent.count, 0);
        QCOMPARE(composer->to()->text(), QStringLiteral(";"));
        QVERIFY(composer->canSend());
    }

    // A loader that fails sends nothing: the error toast, Invia back, every field kept.
    void loaderFailure() {
        Sent sent;
        MailComposer* composer =
            composerFor(*window_, sent,
                        {.to = QStringLiteral("a@x.it"),
                         .subject = QStringLiteral("Fattura 12"),
                         .loadAttachments = []() -> QCoro::Task<std::vector<MailAttachmentRecord>> {
                             // The co_return after the throw is never reached, but it makes the
                             // lambda a coroutine. Without it the exception would leave the call
                             // itself instead of coming out of the awaited task.
                             throw AppError(QStringLiteral("PDF non pronto"));
                             co_return std::vector<MailAttachmentRecord>{};
                         }});
        QVERIFY(waitUntil([&] { return composer->canSend(); }));
        test::clickThroughWindow(composer->sendButton());
        QVERIFY(waitUntil([&] { return !composer->isSending(); }));
        // Error toasts are marked with "!" and the whole list is compared, which proves that there
        // is exactly one toast and that it is an error. Its text is the composer's general
        // message, not the loader's "PDF non pronto".
        QStringList toasts;
        for (const VToast* toast : window_->scope->findChildren<VToast*>())
            toasts << (toast->isError() ? QStringLiteral("!") : QString()) + toast->message();
        QCOMPARE(toasts, QStringList{QStringLiteral("!Invio non riuscito.")});
        QCOMPARE(sent.count, 0);
        // The attachments are loaded before anything is posted, so a failing loader must leave no
        // request behind.
        QVERIFY(window_->sent("POST", kMailSendPath.arg(3)).isEmpty());
        QCOMPARE(composer->subject()->text(), QStringLiteral("Fattura 12"));
        QVERIFY(composer->canSend());
    }

    // The signature of a mailbox left behind arrives late and is dropped: the chosen one stays.
    void lateSignatureOfAnotherMailbox() {
        Sent sent;
        MailComposer* composer = composerFor(*window_, sent, {.to = QStringLiteral("a@x.it")});
        QVERIFY(composer->accountSelect());
        // Added only after composerFor has seen the first signature, so the delay affects the next
        // request for mailbox 3 and not the initial load.
        window_->service.addRule(Json{{"method", "GET"},
                                      {"path", "/api/webchat/connectors/microsoft365/3/signature"},
                                      {"action", "delay"},
                                      {"ms", 600}});
        // The select's callback is called directly, three times with no wait between. Mailbox 3 is
        // chosen and left while its answer is held back for 600 ms, so that answer finds mailbox 4
        // selected.
        composer->accountSelect()->options().onChanged(qint64(4));
        composer->accountSelect()->options().onChanged(qint64(3));
        composer->accountSelect()->options().onChanged(qint64(4));
        QVERIFY(waitUntil([&] {
            return composer->signature().startsWith(QStringLiteral("Archivio Edil Ferri"));
        }));
        // 900 ms is longer than the 600 ms delay, so the late answer has had time to arrive.
        // Checking earlier would pass even if the composer accepted it.
        QTest::qWait(900);
        QCOMPARE(composer->account()->id, qint64(4));
        QVERIFY(composer->signature().startsWith(QStringLiteral("Archivio Edil Ferri")));
    }

    // One mailbox: no select, sent from it; a failing mailbox list leaves Invia off.
    void mailboxes() {
        // Replaces the mailbox list with a single entry, id 4. An empty label is enough, since no
        // select is built to show it.
        window_->service.addRule(Json{{"method", "GET"},
                                      {"path", "/api/webchat/connectors/microsoft365/accounts"},
                                      {"action", "status"},
                                      {"status", 200},
                                      {"body", Json::array({Json{{"id", 4}, {"label", ""}}})}});
        Sent sent;
        MailComposer* one = composerFor(*window_, sent, {.to = QStringLiteral("a@x.it")});
        QVERIFY(waitUntil([&] { return one->account().has_value(); }));
        QCOMPARE(one->account()->id, qint64(4));
        QVERIFY(one->accountSelect() == nullptr);
        delete one;

        // This rule matches the same path as the one above, and the last check relies on the newer
        // one answering.
        window_->service.addRule(Json{{"method", "GET"},
                                      {"path", "/api/webchat/connectors/microsoft365/accounts"},
                                      {"action", "status"},
                                      {"status", 500}});
        // Built without composerFor, which would wait for mailboxes that never come from a failing
        // list.
        auto* none = window_->add(new MailComposer({.to = QStringLiteral("a@x.it")}));
        window_->settle();
        QVERIFY(waitUntil([&] {
            return !window_->sent("GET", "/api/webchat/connectors/microsoft365/accounts").isEmpty();
        }));
        window_->settle();
        // The recipient is filled in, so the missing mailbox is what keeps Invia off.
        QVERIFY(!none->canSend());
    }

    // "mail.fill" through the assistant's protocol: only texts, the report names what was
    // filled; the action never sends; the state cuts the body at 4000 characters.
    void assistantFill_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("ccShown");
        // The keys "a", "oggetto" and "testo" are those of the protocol. The report lists what was
        // filled under names meant for the user, so "a" appears as "destinatari".
        QTest::newRow("recipients, subject, body")
            << R"({"action":"mail.fill","a":"x@y.it","oggetto":"Sollecito","testo":"Gentile cliente"})"
            << "Ho compilato: destinatari, oggetto, testo."
            << "Sollecito" << false;
        QTest::newRow("only the body") << R"({"action":"mail.fill","testo":"Solo testo"})"
                                       << "Ho compilato: testo."
                                       << "Oggetto iniziale" << false;
        // An empty string is still a text, so Cc is reported as filled. The row stays closed
        // because there is nothing in it to show.
        QTest::newRow("empty cc keeps the row hidden") << R"({"action":"mail.fill","cc":""})"
                                                       << "Ho compilato: Cc."
                                                       << "Oggetto iniziale" << false;
        QTest::newRow("cc shows its row") << R"({"action":"mail.fill","cc":"c@y.it"})"
                                          << "Ho compilato: Cc."
                                          << "Oggetto iniziale" << true;
        // Values that are not strings are passed over without an error. Nothing else was given, so
        // there is no report and the subject keeps its first value.
        QTest::newRow("a number as subject is ignored") << R"({"action":"mail.fill","oggetto":12})"
                                                        << ""
                                                        << "Oggetto iniziale" << false;
        QTest::newRow("another action") << R"({"action":"mail.send","testo":"x"})"
                                        << ""
                                        << "Oggetto iniziale" << false;
    }
    void assistantFill() {
        QFETCH(QString, action);
        QFETCH(QString, report);
        QFETCH(QString, subject);
        QFETCH(bool, ccShown);
        Sent sent;
        MailComposer* composer =
            composerFor(*window_, sent,
                        {.to = QStringLiteral("a@x.it"),
                         .subject = QStringLiteral("Oggetto iniziale"),
                         .attachmentLabels = {QStringLiteral("Fattura 12.pdf")}});
        // The composer has made itself the top screen context on being built. ScreenContext::apply
        // below names no composer, so the action finds it through that context.
        QCOMPARE(ScreenContext::top()->id, QStringLiteral("mail-composer"));
        // This has the shape of an assistant's reply: ordinary words, then a fenced block tagged
        // "vellutara-ui" with the JSON inside. Only the block should have an effect.
        const QStringList reports = ScreenContext::apply(
            QStringLiteral("Fatto.\n```vellutara-ui\n") + action + QStringLiteral("\n```"));
        // Joining with "|" makes a second report visible in the comparison, and an empty list
        // becomes the empty text used by the ignored rows.
        QCOMPARE(reports.join(QLatin1Char('|')), report);
        QCOMPARE(composer->subject()->text(), subject);
        QCOMPARE(composer->showsCc(), ccShown);
        window_->settle();
        QVERIFY(window_->sent("POST", kMailSendPath.arg(3)).isEmpty());

        // 5000 characters go in and 4000 come out. "x" takes one byte, so the size of the
        // std::string, which counts bytes, equals the number of characters.
        composer->body()->setText(QString(5000, QLatin1Char('x')));
        const Json state = ScreenContext::top()->state();
        QCOMPARE(state["testo"].get<std::string>().size(), size_t(4000));
        QVERIFY(state["allegati"] == Json::array({"Fattura 12.pdf"}));
        QCOMPARE(QString::fromStdString(state.begin().key()), QStringLiteral("a"));
        // Deleted by hand to show that the composer withdraws its context when it dies. Qt takes a
        // deleted child off its parent, so the window will not delete it a second time. The
        // context left on top may be none or another screen's.
        delete composer;
        QVERIFY(!ScreenContext::top() ||
                ScreenContext::top()->id != QStringLiteral("mail-composer"));
    }

    // The Cc row opens by its height over 220 ms on an ease-out curve and closes to nothing.
    void copyRowsOpenAndClose() {
        Sent sent;
        MailComposer* composer = composerFor(*window_, sent, {.to = QStringLiteral("a@x.it")});
        QWidget* row = composer->ccRow();
        QVERIFY(!row->isVisible());
        test::clickThroughWindow(composer->ccToggle());
        // Stops the clock near the middle, at 110 of the 220 ms, so that the height can be read
        // while the row is still moving.
        test::settle(MailComposer::kRowMotionMs / 2, 1);
        test::settle();
        const int half = row->height();
        test::settle(MailComposer::kRowMotionMs, 2);
        const int full = row->height();
        // Makes sure the row opened to a real height before the halves are compared; with a height
        // near zero the next check would mean little.
        QVERIFY(full > 20);
        // Past half way at half time: the curve eases out.
        QVERIFY(half > full / 2 && half < full);
        test::clickThroughWindow(composer->ccToggle());
        // The extra 20 ms goes past the end of the motion, since the row is hidden only when it
        // has finished closing.
        test::settle(MailComposer::kRowMotionMs + 20, 2);
        QVERIFY(!row->isVisible());
    }

    // A screen reader finds each recipient field by its row's label rather than by the example
    // shown in it; typing into the field so named fills that row's recipients.
    void recipientFieldsNamed() {
        Sent sent;
        // No recipients are given, so the three fields start empty and can later be compared with
        // exactly what was typed.
        MailComposer* composer = composerFor(*window_, sent);
        test::clickThroughWindow(composer->ccToggle());
        test::clickThroughWindow(composer->ccnToggle());
        // The rows must be fully open before the tree is read, because the check below rejects
        // entries reported as hidden.
        test::settle(MailComposer::kRowMotionMs + 20, 2);
        const test::AccessibleReading reading = test::readAccessibleTree(composer);
        // Pairs the name a screen reader should announce with the controller behind that row.
        // Typing goes through the named field and is read from the controller, so two swapped
        // labels would fail.
        const std::pair<QString, VTextController*> rows[] = {
            {QStringLiteral("A"), composer->to()},
            {QStringLiteral("Cc"), composer->cc()},
            {QStringLiteral("Ccn"), composer->ccn()}};
        for (const auto& [label, recipients] : rows) {
            const test::AccessibleEntry* entry = reading.find(QAccessible::EditableText, label);
            QVERIFY2(entry && entry->object && !entry->hidden, qPrintable(label));
            const QString typed = label.toLower() + QStringLiteral("@x.it");
            QTest::keyClicks(qobject_cast<QWidget*>(entry->object.data()), typed);
            QCOMPARE(recipients->text(), typed);
        }
    }

    // An HTML signature reads in either theme, whether it leaves its colours to the composer or
    // brings the dark greys a sender picks for white paper (the dark theme's card is near black).
    void htmlSignatureReads_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("html");
        const QString plain =
            QStringLiteral("<p><b>Giulia Ferri</b><br>Ufficio tecnico, Edil Ferri</p>");
        const QString ownGreys = QStringLiteral(
            "<p style=\"color:#1f2937\"><b>Giulia Ferri</b><br>"
            "<span style=\"color:#4b5563\">Ufficio tecnico, Edil Ferri</span></p>");
        QTest::newRow("light") << false << plain;
        QTest::newRow("dark") << true << plain;
        QTest::newRow("own greys, light") << false << ownGreys;
        QTest::newRow("own greys, dark") << true << ownGreys;
        // A link has its own colour, separate from the text around it, so it is checked in both
        // themes as well.
        const QString link =
            QStringLiteral("<p><a href=\"https://edilferri.it\">www.edilferri.it</a></p>");
        QTest::newRow("link, light") << false << link;
        QTest::newRow("link, dark") << true << link;
    }
    void htmlSignatureReads() {
        QFETCH(bool, dark);
        QFETCH(QString, html);
        // init() has already started a window in the default theme. It is released first because
        // make_unique would otherwise build the new one while the old still existed, and two
        // windows would be alive together.
        window_.reset();
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start(QSize(900, 720), dark ? VTokens::darkTokens() : VTokens::light()));
        setSignature(*window_, test::MailWindow::kUfficio, html);
        Sent sent;
        MailComposer* composer = composerFor(*window_, sent, {.to = QStringLiteral("a@x.it")});
        SafeHtmlView* view = composer->signatureView();
        // A signature that has arrived is not yet one on screen. The picture below is only useful
        // once the view is visible and has settled.
        QVERIFY(waitUntil([view] { return view->isVisible(); }));
        test::settle();
        const QImage image = window_->scope->grab().toImage();
        // The name is taken from the row's content, for example
        // "compose-signature-greys-dark.png", so the six rows write six different pictures.
        QVERIFY(test::saveShot(image, QStringLiteral("compose-signature-%1-%2.png")
                                          .arg(html.contains(u"#1f2937") ? "greys"
                                               : html.contains(u"href")  ? "link"
                                                                         : "plain",
                                               dark ? "dark" : "light")));
        // The picture covers the whole scope, so the viewport's rectangle is converted to the
        // scope's coordinates before its pixels are judged.
        const QRect area = test::placeIn(view->viewport(), window_->scope.get());
        // Checked before the contrast so that an area with nothing drawn in it fails for that
        // reason. contrastFault gives an empty text when it finds no fault, and otherwise its text
        // appears in the failure message.
        QVERIFY(!test::isBlank(image, area));
        QCOMPARE(test::contrastFault(image, area, 4.5), QString());
    }

    // What a signature may hold from outside, each shown in the composer alone and in the one a
    // PDF panel puts beside its preview: nothing is fetched (a local server counts requests),
    // no image of the file system is read, what the sender hid stays hidden, and a link is handed
    // to the system only for https, http to this machine and mailto.
    void contentPolicy_data() {
        QTest::addColumn<bool>("inPanel");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        const QList<std::tuple<const char*, QString, QString, QString, bool>> cases{
            {"remote image", "<img src=\"%1/pixel.gif\" width=\"40\" height=\"40\">", "", "",
             false},
            {"file: image", "<img src=\"file://%2\" width=\"40\" height=\"40\">", "", "", false},
            {"absolute-path image", "<img src=\"%2\" width=\"40\" height=\"40\">", "", "", false},
            {"css url()", "<div style=\"background:url(%1/bg.png)\">Sfondo</div>", "", "", false},
            {"css url() in a style block",
             "<style>p{background-image:url('%1/s.png')}</style><p>Stile</p>", "", "", false},
            {"hidden preheader", "<div style=\"display:none\">PREHEADER nascosto</div>",
             "PREHEADER", "", false},
            {"https link", "", "", "https://edilferri.it/contatti", true},
            {"mailto link", "", "", "mailto:giulia.ferri@edilferri.it", true},
            {"http link to this machine", "", "", "http://127.0.0.1/pagina", true},
            {"plain http link", "", "", "http://tracciamento.example/c", false},
            {"javascript link", "", "", "javascript:alert(1)", false},
            {"file link", "", "", "file:///etc/passwd", false},
            {"data link", "", "", "data:text/html,<b>x</b>", false},
            {"ftp link", "", "", "ftp://archivio.example/x", false},
            {"tel link", "", "", "tel:+39035123456", false},
        };
        // Crosses the 15 cases with both places the composer appears in, which makes 30 rows,
        // named for example "https link, PDF panel".
        for (const bool inPanel : {false, true}) {
            for (const auto& [name, html, hidden, link, opened] : cases) {
                QTest::addRow("%s, %s", name, inPanel ? "PDF panel" : "composer")
                    << inPanel << html << hidden << link << opened;
            }
        }
    }
    void contentPolicy() {
        QFETCH(bool, inPanel);
        QFETCH(QString, html);
        QFETCH(QString, hidden);
        QFETCH(QString, link);
        QFETCH(bool, opened);
        // Stands in for the system's link opener and records the URLs handed to it, so no click in
        // this test starts a real program. It must exist before the click and until the last
        // checks.
        test::FakePlatform platform;
        QTcpServer tracker;
        // No port is given, so the system picks a free one; the address is therefore put together
        // only after listening has begun.
        QVERIFY(tracker.listen(QHostAddress::LocalHost));
        int fetched = 0;
        connect(&tracker, &QTcpServer::newConnection, this, [&] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // empties the queue. The count is taken on connecting, whatever is asked for
            // afterwards.
            while (QTcpSocket* socket = tracker.nextPendingConnection()) {
                ++fetched;
                socket->close();
            }
        });
        const QString remote = QStringLiteral("http://127.0.0.1:%1").arg(tracker.serverPort());
        QTemporaryDir folder;
        QImage red(8, 8, QImage::Format_RGB32);
        // One flat colour makes the picture recognisable: the check on the document's resources
        // needs to look at a single pixel.
        red.fill(Qt::red);
        const QString local = folder.filePath(QStringLiteral("segreto.png"));
        QVERIFY(red.save(local));
        QString signature =
            QStringLiteral("<p>Giulia Ferri</p>") + QString(html).arg(remote, local);
        if (!link.isEmpty()) {
            // The link is escaped before it goes into the attribute. The data: link contains
            // "<b>", which should arrive as part of the address and not as markup.
            signature += QStringLiteral("<p><a href=\"%1\">COLLEGAMENTO COLLEGAMENTO</a></p>")
                             .arg(link.toHtmlEscaped());
        }
        setSignature(*window_, 3, signature);

        Sent sent;
        MailComposer* composer = nullptr;
        if (inPanel) {
            // The panel makes the composer itself through composerBuilder, so composerFor cannot
            // be used here. The builder passes the panel's "back" on to the composer and ignores
            // the function that supplies the PDF, as nothing is sent in this test.
            auto* panel = window_->add(new PdfMailPanel(
                {.title = QStringLiteral("Preventivo 7"),
                 .fileName = QStringLiteral("Preventivo 7.pdf"),
                 .generate = []() -> QCoro::Task<QByteArray> { co_return QByteArray("%PDF-1.4"); },
                 .composerBuilder =
                     [](QWidget*, std::function<void()> back,
                        std::function<QCoro::Task<QByteArray>()>) {
                         return new MailComposer({.to = QStringLiteral("a@x.it"),
                                                  .onBack = back,
                                                  .title = QStringLiteral("Invia per email")});
                     }}));
            // The order matters: the PDF must be ready before the mail button is pressed, and the
            // change of face must have run its course before split() is asked for its composer.
            QVERIFY(waitUntil([&] { return panel->pdfBytes().has_value(); }));
            test::settle();
            test::clickThroughWindow(panel->mailButton());
            test::settle(PdfMailPanel::kFaceMs, 2);
            QVERIFY(panel->split());
            composer = panel->split()->composer();
            // Takes the place of the wait inside composerFor, so both branches go on with a
            // signature already loaded.
            QVERIFY(waitUntil([&] { return !composer->signature().isEmpty(); }));
        } else {
            composer = composerFor(*window_, sent, {.to = QStringLiteral("a@x.it")});
        }
        SafeHtmlView* view = composer->signatureView();
        test::settle();
        QVERIFY(view->isVisible());
        // Gives a connection time to come in through the event loop. Without the pause, a count of
        // 0 could simply mean that it was read too soon.
        QTest::qWait(150);
        QCOMPARE(fetched, 0);
        const QString shown = view->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Giulia Ferri")));
        if (!hidden.isEmpty())
            QVERIFY(!shown.contains(hidden));
        // No image of the file system reached the document.
        for (const QString& source : {QStringLiteral("file://") + local, local}) {
            // QTextDocument::resource() tries to load what it does not already hold, so this also
            // asks the document for the file directly. No image, a null image or a placeholder of
            // another colour is accepted; only the red picture fails.
            const QVariant image =
                view->document()->resource(QTextDocument::ImageResource, QUrl(source));
            QVERIFY(!image.isValid() || image.value<QImage>().isNull() ||
                    image.value<QImage>().pixelColor(0, 0) != QColor(Qt::red));
        }
        // The rows without a link end here; what follows is about clicking.
        if (link.isEmpty())
            return;
        // A click on the link's text: only the links the policy allows reach the system.
        QPoint at(-1, -1);
        QWidget* viewport = view->viewport();
        // Looks for the link on a grid of 3 by 4 pixels and stops at the first point that has an
        // anchor. The inner break leaves only the row, so the outer loop also tests at.x(), which
        // stays -1 until something is found.
        for (int y = 0; y < viewport->height() && at.x() < 0; y += 3) {
            for (int x = 0; x < viewport->width(); x += 4) {
                if (!view->anchorAt(QPoint(x, y)).isEmpty()) {
                    at = QPoint(x, y);
                    break;
                }
            }
        }
        // Needed for the refused links above all: if the link were not on screen, the click would
        // open nothing and the row would pass without having tested the policy.
        QVERIFY2(at.x() >= 0, "the link is not on screen");
        // The click goes to the viewport because a scroll area receives its mouse events there,
        // and the point found above is in the same coordinates.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        test::settle();
        // Exactly one URL for an allowed link and none for a refused one, so a link opened twice
        // fails as well. For allowed links the address must also arrive unchanged.
        QCOMPARE(platform.urlOpener->opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(platform.urlOpener->opened.first(), QUrl(link));
        // Counted again after the click, which must not make the view load anything itself.
        QCOMPARE(fetched, 0);
    }
};

}  // namespace

// The class uses Q_OBJECT inside a .cpp file, so the code moc generates for it has to be included
// below, where the class is already defined.
VELLUTARA_TEST_MAIN(TestMailComposer)
#include "tst_mail_composer.moc"
