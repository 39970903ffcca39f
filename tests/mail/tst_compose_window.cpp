// The mailbox's compose window over the stand-in mailbox: the body and payload it builds for
// each signature and link case, when Invia is offered, files measured against the send limit,
// documents and drive files attached, share links asked for the recipients, a continued draft,
// saving with the attachments kept, failures, "Chiudi" asking before typed text is lost, and
// the recipient fields found by a screen reader under their rows' labels.

#include "accessible_read.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "fake_channels.h"
#include "kit/lazy_list.h"
#include "labelled.h"
#include "mail_window.h"
#include "routes/preventivi_generator.h"
#include "screens/mail/compose_window.h"
#include "suite_main.h"
#include "widgets/drive_attach_picker.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>

using namespace vellutara;
using test::waitUntil;

namespace {

// The mailbox part of the mail paths the tests check. Its last segment, 3, is kUfficio, the
// account that open() falls back to, so a test that picks another account cannot use this
// constant.
const QString kComposeMailbox = QStringLiteral("/api/webchat/connectors/microsoft365/3");
// The id holds "/", "+" and "=" on purpose: left as they are, the slash would split the path in
// two. The draft test expects them percent-encoded, as "%2F", "%2B" and "%3D" in kEncodedDraft.
const QString kDraftId = QStringLiteral("AAMkAGD1/Dr+Aa=");
const QString kEncodedDraft = QStringLiteral("AAMkAGD1%2FDr%2BAa%3D");
const QString kShareLink = QStringLiteral("/api/webchat/files/share-link");

// What the window reported back.
struct Reports {
    // Folders in the order they were reported, closings as a count and each status as it came, so
    // a test can check the first one, the last one and that nothing was reported twice.
    QStringList done;
    int closed = 0;
    QList<ComposeStatus> statuses;
};

// Json values are compared as text: a failed QCOMPARE then prints both sides, and a string is told
// from a number with the same digits.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

// Error toasts get a "!" in front, so one string checks both the wording and the kind: "!Invio non
// riuscito." does not match a plain toast with the same words.
QStringList composeToasts(QWidget* window) {
    QStringList toasts;
    for (const VToast* toast : window->findChildren<VToast*>())
        toasts << (toast->isError() ? QStringLiteral("!") : QString()) + toast->message();
    return toasts;
}

class TestComposeWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    // Declared after platform_, so that it is also destroyed before it, the same order cleanup()
    // follows.
    std::unique_ptr<test::MailWindow> window_;
    // One directory serves all the tests of the class. A file name used again is simply written
    // over, since fileOf() opens it with WriteOnly.
    QTemporaryDir files_;

    // The callbacks keep a reference to `reports`, which has to stay alive for as long as the
    // window can report. The three of them replace whatever the caller put in `options`.
    Compose* open(Reports& reports, ComposeOptions options = {}) {
        // An account id of 0 stands for "not chosen" here. The default has an HTML signature, so a
        // message sent from it goes out as HTML.
        if (options.accountId == 0)
            options.accountId = test::MailWindow::kUfficio;
        options.onDone = [&reports](const QString& folder) {
            reports.done << folder;
        };
        options.onClose = [&reports] {
            ++reports.closed;
        };
        options.onStatus = [&reports](const ComposeStatus& status) {
            reports.statuses << status;
        };
        // The callbacks have to be in place before this line, because add() settles the window and
        // the first status can be published before it returns.
        auto* compose = window_->add(new Compose(std::move(options)));
        return compose;
    }
    // A new message once its signature and document lists have arrived.
    Compose* openNew(Reports& reports, ComposeOptions options = {}) {
        // Not for a continued draft or an empty document list: the quotes would never come and the
        // wait would run to its end. Those tests call open() and wait for a sign of their own.
        Compose* compose = open(reports, std::move(options));
        // The result of the wait is not looked at, and only the quotes are waited for. A test that
        // depends on the signature waits for that as well.
        waitUntil([compose] { return !compose->preventivi().empty(); });
        return compose;
    }
    // The content is `size` times "x", so only the name and the length matter. The file is flushed
    // and closed as `file` goes out of scope, before the caller can use the path.
    QString fileOf(const QString& name, qint64 size) {
        const QString path = files_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, 'x'));
        return path;
    }
    // Searched from the scope, the top of the window, rather than from the page the widgets under
    // test sit in.
    QStringList toasts() const { return composeToasts(window_->scope.get()); }
    // Has to be called before the request it should catch. The tests count on a rule answering one
    // request only: saveKeepsAttachments() makes the same call again and expects it to succeed.
    void fail(const char* method, const QString& path, int status = 500) {
        window_->service.addRule(Json{{"method", method},
                                      {"path", path.toStdString()},
                                      {"action", "status"},
                                      {"status", status}});
    }
    VButton* button(const QString& label) const {
        return test::labelled<VButton>(window_->page, label);
    }
    // The drive picker opened from the window, its root listed.
    DriveAttachPicker* openPicker(Compose* compose) {
        // The dialog and its listing come some turns later, and the clock is manual, so the wait
        // below has to move time on itself, one frame a turn.
        compose->pickFromDrive();
        // Looked up again on every turn, so no pointer from an earlier turn is kept. It is null
        // when no dialog is open at the end of the wait.
        DriveAttachPicker* picker = nullptr;
        waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            VDialogRoute* route = window_->openDialog();
            picker = route ? route->page()->findChild<DriveAttachPicker*>() : nullptr;
            return picker && !picker->isLoading() && picker->items();
        });
        window_->playOut();
        return picker;
    }
    // Activates the first row whose label is exactly `name`. Returns false when the list is
    // missing or no row matches, so the caller can fail at its own line.
    bool tick(DriveAttachPicker* picker, const QString& name) {
        auto* list = picker->findChild<kit::LazyList*>(QStringLiteral("entries"));
        for (int row = 0; list && row < list->rowCount(); ++row) {
            // A row that has no menu item as its widget gives null here and is passed over.
            auto* item = qobject_cast<VMenuItem*>(list->rowWidget(row));
            if (item && item->options().label == name) {
                item->activate();
                window_->settle();
                return true;
            }
        }
        return false;
    }
    // A confirmation's own button has a styled label, so it is matched by its text too.
    void pressInDialog(const QString& label) {
        // A QVERIFY that fails in here leaves only this helper, not the test that called it, which
        // goes on with its next line.
        window_->playOut();
        VDialogRoute* route = window_->openDialog();
        QVERIFY(route);
        VButton* pressed = nullptr;
        for (VButton* button : route->page()->findChildren<VButton*>()) {
            // The plain label has to match in full, while the styled one only has to contain the
            // text, because it carries markup around it. Hidden buttons are skipped, and of
            // several matches the last one is pressed.
            if (button->isVisible() &&
                (button->options().label == label || button->options().richLabel.contains(label)))
                pressed = button;
        }
        QVERIFY2(pressed, qPrintable(label));
        pressed->activate();
        window_->playOut();
    }

private Q_SLOTS:
    // Runs before each test and before each row of a data-driven one. The platform is made first
    // so that it is there when the window starts; if start() fails, the test itself is not run.
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
    }
    void cleanup() {
        // The window goes first, while the platform it was started on still exists.
        window_.reset();
        platform_.reset();
    }

    // The body sent for each signature and link case; a continued draft goes as it was loaded.
    void finalBody_data() {
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("type");
        // Made by the code under test, so the rows below check where the list goes and not how it
        // is written; linkTexts() checks its exact text.
        const QString links = Compose::linksHtml(
            {{QStringLiteral("Rilievo.dwg"), QStringLiteral("https://x.it/a?b=1&c=2")}});
        // With no signature and no link the body stays plain text, so "<b>" goes out as typed,
        // unescaped.
        QTest::newRow("nothing added")
            << false << "Ciao <b>\nA presto" << QString() << QString() << "Ciao <b>\nA presto"
            << "Text";
        // A plain signature keeps the message plain and follows after one empty line: "Ciao", two
        // line breaks, then "Giulia".
        QTest::newRow("plain signature")
            << false << "Ciao"
            << "Giulia\nUfficio" << QString() << "Ciao\n\nGiulia\nUfficio"
            << "Text";
        // HTML in the signature turns the whole message into HTML, so the typed text has to be
        // escaped: "1 < 2" becomes "1 &lt; 2". The font size in the signature is rewritten too,
        // from 16px to 11pt.
        QTest::newRow("html signature escapes the body")
            << false << "1 < 2 & 3"
            << "<b style=\"font-size:16px\">Giulia</b>" << QString()
            << "<div>1 &lt; 2 &amp; 3</div><br><b style=\"font-size:11pt\">Giulia</b>"
            << "HTML";
        // A link alone is enough to make the message HTML, and then the plain signature is escaped
        // and its line breaks become <br> as well. The order is body, links, signature.
        QTest::newRow("plain signature and a link")
            << false << "Ecco\nil file"
            << "G & F\nUfficio" << links
            << "<div>Ecco<br>il file</div>" + links + "<br>G &amp; F<br>Ufficio"
            << "HTML";
        // Nothing is put between the body and the links, because the link list starts with its own
        // <br>.
        QTest::newRow("a link, no signature")
            << false << "x" << QString() << links << "<div>x</div>" + links << "HTML";
        // For a draft the signature and the links are both ignored, and the body is neither
        // escaped nor wrapped in a div.
        QTest::newRow("draft keeps its html") << true << "<div>Bozza</div>"
                                              << "Giulia" << links << "<div>Bozza</div>"
                                              << "HTML";
    }
    void finalBody() {
        QFETCH(bool, draft);
        QFETCH(QString, body);
        QFETCH(QString, signature);
        QFETCH(QString, links);
        QFETCH(QString, sent);
        QFETCH(QString, type);
        // The loaded type is "HTML" in every row, yet two rows expect "Text": it counts for a
        // draft only, and a new message works out its own type.
        const Compose::Body result =
            Compose::finalBody(draft, body, QStringLiteral("HTML"), signature, links);
        QCOMPARE(result.body, sent);
        QCOMPARE(result.bodyType, type);
    }

    // The link list escapes names and addresses but leaves quotes; recipients are met once.
    void linkTexts() {
        QCOMPARE(Compose::linksHtml({{QStringLiteral("A&B <1>.pdf"), QStringLiteral("u\"1")},
                                     {QStringLiteral("C.pdf"), QStringLiteral("u2")}}),
                 QStringLiteral("<br><div><b>File condivisi (sola visualizzazione):</b><br>"
                                "• <a href=\"u\"1\">A&amp;B &lt;1&gt;.pdf</a><br>"
                                "• <a href=\"u2\">C.pdf</a></div>"));
        QCOMPARE(Compose::linkRecipients(QStringLiteral("a@x.it; b@x.it"),
                                         QStringLiteral("b@x.it, c@x.it"),
                                         QStringLiteral(" a@x.it ,d@x.it")),
                 (QStringList{QStringLiteral("a@x.it"), QStringLiteral("b@x.it"),
                              QStringLiteral("c@x.it"), QStringLiteral("d@x.it")}));
        // One refused file has a wording of its own; from the plural on, the message starts with
        // the number.
        QCOMPARE(Compose::refusedFilesMessage(1),
                 QStringLiteral("Un file supera il limite di invio (2,8 MB in totale). Caricalo "
                                "su Drive e allegalo da lì: verrà inviato come link di "
                                "condivisione."));
        QVERIFY(Compose::refusedFilesMessage(3).startsWith(QStringLiteral("3 file superano il")));
        // The first number is the files attached, the second the links. With at least one link
        // both are named, even a zero; with no link the message is about attached files alone.
        QCOMPARE(Compose::driveAddedMessage(0, 2),
                 QStringLiteral("0 allegati, 2 come link di condivisione."));
        QCOMPARE(Compose::driveAddedMessage(1, 1),
                 QStringLiteral("1 allegato, 1 come link di condivisione."));
        QCOMPARE(Compose::driveAddedMessage(1, 0), QStringLiteral("File allegato."));
        QCOMPARE(Compose::driveAddedMessage(3, 0), QStringLiteral("3 file allegati."));
    }

    // "cc" is there even when empty, "bcc" only with an address, the subject untrimmed, in
    // this order.
    void payloadKeys() {
        const Json empty = Compose::payload(QStringLiteral("a@x.it;"), QStringLiteral(" , "),
                                            QString(), QStringLiteral(" Oggetto "),
                                            {QStringLiteral("b"), QStringLiteral("Text")});
        QCOMPARE(QString::fromStdString(empty.dump()),
                 QStringLiteral("{\"to\":[\"a@x.it\"],\"cc\":[],\"subject\":\" Oggetto \","
                                "\"body\":\"b\",\"bodyType\":\"Text\"}"));
        const Json hidden = Compose::payload(QString(), QString(), QStringLiteral("h@x.it"),
                                             QString(), {QString(), QStringLiteral("Text")});
        QCOMPARE(dumped(hidden["bcc"]), dumped(Json::array({"h@x.it"})));
    }

    // Invia needs a To and a subject that are more than blanks, and neither operation running;
    // the first status is published on show.
    void status() {
        Reports reports;
        Compose* compose = openNew(reports);
        QVERIFY(!reports.statuses.isEmpty());
        // The first status equals a default one: the form is still empty, so sending is not
        // offered.
        QCOMPARE(reports.statuses.first(), (ComposeStatus{}));
        VTextField* subject = nullptr;
        // The field is recognised by the controller it shares with the window, which does not
        // depend on its label or position.
        for (VTextField* field : compose->findChildren<VTextField*>()) {
            if (field->controller() == compose->subject())
                subject = field;
        }
        QVERIFY(subject);
        compose->to()->setText(QStringLiteral("a@x.it"));
        subject->setFocus();
        // Typed as real keys into the widget that holds the focus inside the field, so the way
        // from keyboard to status is covered and not just setText().
        QTest::keyClicks(subject->focusWidget(), QStringLiteral("   "));
        window_->settle();
        // Makes sure the blanks did arrive; otherwise the next check would also pass on an empty
        // subject.
        QCOMPARE(compose->subject()->text(), QStringLiteral("   "));
        QVERIFY(!compose->status().canSend);
        QTest::keyClicks(subject->focusWidget(), QStringLiteral("x"));
        window_->settle();
        QCOMPARE(reports.statuses.last(), (ComposeStatus{.canSend = true}));
        // There is no settling before the next check: the status has to be published during
        // setText() itself.
        compose->to()->setText(QStringLiteral("   "));
        QVERIFY(!reports.statuses.last().canSend);
    }

    // A screen reader finds each recipient field by its row's label, not by the example shown
    // in it (or by nothing, as the Cc row shows none); typing into the field so named fills
    // that row's recipients.
    void recipientFieldsNamed() {
        Reports reports;
        Compose* compose = openNew(reports);
        // The Ccn row has to be open before the tree is read, since the reading is taken once and
        // used for all three fields.
        compose->bccToggle()->activate();
        window_->playOut();
        const test::AccessibleReading reading = test::readAccessibleTree(compose);
        const std::pair<QString, VTextController*> rows[] = {
            {QStringLiteral("A"), compose->to()},
            {QStringLiteral("Cc"), compose->cc()},
            {QStringLiteral("Ccn"), compose->bcc()}};
        for (const auto& [label, recipients] : rows) {
            const test::AccessibleEntry* entry = reading.find(QAccessible::EditableText, label);
            QVERIFY2(entry && entry->object, qPrintable(label));
            const QString typed = label.toLower() + QStringLiteral("@x.it");
            QTest::keyClicks(qobject_cast<QWidget*>(entry->object.data()), typed);
            QCOMPARE(recipients->text(), typed);
        }
    }

    // A new message goes out with the HTML signature, the hidden copy kept when its row is
    // closed, the attachments; then the window reports "sentitems" and asks to close.
    void sendNew() {
        Reports reports;
        Compose* compose = openNew(reports, {.to = QStringLiteral("cliente@x.it")});
        // openNew() waits for the quotes only. The sent body is checked for the signature further
        // on, so it must have arrived before send().
        QVERIFY(waitUntil([&] { return !compose->signature().isEmpty(); }));
        QVERIFY(compose->signaturePreview());
        QVERIFY(compose->attachmentRow()->isVisible());
        // The row is opened, filled and closed again, which must hide the address without dropping
        // it: it is expected in "bcc" below.
        compose->bccToggle()->activate();
        compose->bcc()->setText(QStringLiteral("nascosto@x.it"));
        compose->bccToggle()->activate();
        window_->playOut();
        QVERIFY(!compose->bccRow()->isVisible());
        compose->subject()->setText(QStringLiteral("Sopralluogo"));
        compose->body()->setText(QStringLiteral("Ci vediamo\nvenerdì"));
        // The fake file panel answers with these paths, so they have to be set before pickFiles()
        // is called.
        platform_->filePanels->openPaths = {fileOf(QStringLiteral("foto.jpg"), 10)};
        compose->pickFiles();
        QVERIFY(waitUntil([&] { return compose->files().size() == 1; }));
        // The file holds nothing but "x", so the type can only come from the ".jpg" in its name.
        QCOMPARE(compose->files().first().type, QStringLiteral("image/jpeg"));

        compose->send();
        QVERIFY(waitUntil([&] { return !reports.done.isEmpty(); }));
        QCOMPARE(reports.done, QStringList{QStringLiteral("sentitems")});
        QCOMPARE(reports.closed, 1);
        // After a send that worked the flag stays up. The window is still there, as onClose only
        // counts here, and it must not offer the same message a second time.
        QVERIFY(compose->status().sending);
        const Json body = window_->lastBody(kComposeMailbox + QStringLiteral("/mail/send"));
        QCOMPARE(dumped(body["to"]), dumped(Json::array({"cliente@x.it"})));
        QCOMPARE(dumped(body["cc"]), dumped(Json::array()));
        QCOMPARE(dumped(body["bcc"]), dumped(Json::array({"nascosto@x.it"})));
        QCOMPARE(dumped(body["bodyType"]), dumped(Json("HTML")));
        const QString sent = QString::fromStdString(body["body"].get<std::string>());
        // The signature is a table in HTML, so the typed line break has become <br> inside the
        // div.
        QVERIFY(sent.startsWith(QStringLiteral("<div>Ci vediamo<br>venerdì</div><br><table")));
        QVERIFY(sent.contains(QStringLiteral("font-size:11pt")));
        QCOMPARE(int(body["attachments"].size()), 1);
        QCOMPARE(dumped(body["attachments"][0]["name"]), dumped(Json("foto.jpg")));
        // Ten "x" in base64: three groups of three bytes give "eHh4" each, and the one left over
        // gives "eA==".
        QCOMPARE(dumped(body["attachments"][0]["contentBytes"]), dumped(Json("eHh4eHh4eHh4eA==")));
        QVERIFY(toasts().contains(QStringLiteral("Messaggio inviato.")));
    }

    // Files are measured against what is attached: exactly the limit is taken, one byte more
    // refuses the file that would pass it (and only that one); a file that cannot be read
    // stops the rest with its own toast.
    void sendLimit() {
        Reports reports;
        Compose* compose = openNew(reports);
        // 2,000,000 bytes are taken first. 800,001 more would make 2,800,001 and are refused,
        // while the 800,000 after them reach the limit of 2,800,000 exactly and are taken.
        platform_->filePanels->openPaths = {fileOf(QStringLiteral("a.pdf"), 2'000'000),
                                            fileOf(QStringLiteral("b.pdf"), 800'001),
                                            fileOf(QStringLiteral("c.pdf"), 800'000)};
        compose->pickFiles();
        QVERIFY(waitUntil([&] { return compose->files().size() == 2; }));
        QCOMPARE(compose->usedBytes(), kMailSendLimitBytes);
        QCOMPARE(compose->files().last().name, QStringLiteral("c.pdf"));
        QCOMPARE(toasts(), QStringList{QLatin1Char('!') + Compose::refusedFilesMessage(1)});

        // Index 1 is "c.pdf", the second file taken. Without it there is room again, so the next
        // round can only stop because of the unreadable file.
        compose->removeFile(1);
        window_->settle();
        // "manca.pdf" is a path with no file behind it. "d.txt" comes before it and is kept;
        // "e.txt" comes after it and is no longer attached, though it would fit.
        platform_->filePanels->openPaths = {fileOf(QStringLiteral("d.txt"), 5),
                                            files_.filePath(QStringLiteral("manca.pdf")),
                                            fileOf(QStringLiteral("e.txt"), 5)};
        compose->pickFiles();
        // The count includes the refusal from the first round, so the second toast is the one for
        // the unreadable file.
        QVERIFY(waitUntil([&] { return toasts().size() == 2; }));
        QCOMPARE(toasts().last(),
                 QStringLiteral("!Non sono riuscito a leggere uno dei file selezionati."));
        QStringList names;
        for (const MailAttachmentRecord& file : compose->files()) names << file.name;
        QCOMPARE(names, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("d.txt")}));
        QCOMPARE(compose->chips().size(), 2);
    }

    // A document's line in "Allega documento" names its client only when it has one: no dash
    // left hanging at its end.
    void documentLines_data() {
        QTest::addColumn<Json>("quote");
        QTest::addColumn<QString>("line");
        QTest::newRow("with its client")
            << Json{{"id", 9}, {"numero", "2026/050"}, {"cliente_nome", "Rossi Marco"}}
            << QStringLiteral("Preventivo 2026/050 — Rossi Marco");
        QTest::newRow("without a client")
            << Json{{"id", 9}, {"numero", "2026/050"}} << QStringLiteral("Preventivo 2026/050");
        // An empty name has to count as no client at all, or the line would end in " — ".
        QTest::newRow("a client with no name")
            << Json{{"id", 9}, {"numero", "2026/050"}, {"cliente_nome", ""}}
            << QStringLiteral("Preventivo 2026/050");
    }
    void documentLines() {
        QFETCH(Json, quote);
        QFETCH(QString, line);
        // Set before the window opens, because it asks for the quotes as it loads. Only the quotes
        // are replaced by the single one of the row.
        window_->service.addRule(Json{{"method", "GET"},
                                      {"path", "/api/webchat/preventivi"},
                                      {"action", "status"},
                                      {"status", 200},
                                      {"body", Json{{"preventivi", Json::array({quote})}}}});
        Reports reports;
        Compose* compose = openNew(reports);
        QVERIFY(waitUntil([&] { return compose->preventivi().size() == 1; }));
        compose->documentMenu()->state().open();
        window_->playOut();
        QWidget* surface = compose->documentMenu()->state().surface();
        QVERIFY(surface);
        const QList<VMenuItem*> rows = surface->findChildren<VMenuItem*>();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first()->options().label, line);
    }

    // "Allega documento" lists quotes then invoices; a chosen one is attached with its toast;
    // a PDF that cannot be made, or that would pass the limit, attaches nothing.
    void documents() {
        Reports reports;
        Compose* compose = openNew(reports);
        QVERIFY(!compose->fatture().empty());
        compose->documentMenu()->state().open();
        window_->playOut();
        QWidget* surface = compose->documentMenu()->state().surface();
        QVERIFY(surface);
        QList<VMenuItem*> rows = surface->findChildren<VMenuItem*>();
        // The list is short enough for every row to be built, so the widgets can be counted; with
        // thousands of documents this would not hold.
        QCOMPARE(int(rows.size()), int(compose->preventivi().size() + compose->fatture().size()));
        QCOMPARE(rows.first()->options().label,
                 QStringLiteral("Preventivo 2026/041 — Condominio Le Betulle"));
        // The index just after the last quote is the first invoice.
        QVERIFY(rows.at(int(compose->preventivi().size()))
                    ->options()
                    .label.startsWith(QStringLiteral("Fattura FV 2026/101/2026 — ")));
        rows.first()->activate();
        // Both are needed: the file has to be in the list, and the attaching over, before the next
        // document is asked for.
        QVERIFY(waitUntil([&] { return compose->files().size() == 1 && !compose->isAttaching(); }));
        // The "/" of the number turns into "-" in the file name, where a slash would read as a
        // folder; the toast keeps "2026/041".
        QCOMPARE(compose->files().first().name, QStringLiteral("Preventivo 2026-041.pdf"));
        QCOMPARE(compose->files().first().type, QStringLiteral("application/pdf"));
        QVERIFY(compose->files().first().bytes.startsWith("%PDF"));
        QVERIFY(toasts().contains(QStringLiteral("Preventivo 2026/041 allegato.")));

        fail("GET", QStringLiteral("/api/webchat/documents/fattura/501/pdf-attachment"));
        compose->attachDoc(QStringLiteral("fattura"), 501, QStringLiteral("FV 2026/101"));
        QVERIFY(waitUntil([&] { return !compose->isAttaching(); }));
        QVERIFY(toasts().contains(
            QStringLiteral("!Non sono riuscito a generare il PDF della fattura.")));

        // Fills what is left to the last byte, so a document of any size is now too much.
        platform_->filePanels->openPaths = {
            fileOf(QStringLiteral("grande.bin"), kMailSendLimitBytes - compose->usedBytes())};
        compose->pickFiles();
        QVERIFY(waitUntil([&] { return compose->usedBytes() == kMailSendLimitBytes; }));
        // The same invoice as in the failed attempt. This time its PDF is made, and it is the
        // limit that refuses it.
        compose->attachDoc(QStringLiteral("fattura"), 501, QStringLiteral("FV 2026/101"));
        QVERIFY(waitUntil([&] { return !compose->isAttaching(); }));
        // Still the quote's PDF and "grande.bin": neither failed attempt left anything behind.
        QCOMPARE(compose->files().size(), 2);
        QVERIFY(toasts().contains(
            QStringLiteral("!Il documento supera il limite di invio (2,8 MB in totale).")));
    }

    // Thousands of quotes: the menu builds rows only for those in view, and scrolls on to the
    // invoices after them.
    void documentsByTheThousand() {
        constexpr int kQuotes = 4'000;
        // The store is filled before the window opens, as the list is asked for on opening.
        service::fillPreventivi(window_->service.service().store(), kQuotes);
        Reports reports;
        Compose* compose = openNew(reports);
        QVERIFY(waitUntil([&] { return !compose->fatture().empty(); }));
        QCOMPARE(int(compose->preventivi().size()), kQuotes);
        compose->documentMenu()->state().open();
        window_->playOut();
        QWidget* surface = compose->documentMenu()->state().surface();
        QVERIFY(surface);
        const int built = int(surface->findChildren<VMenuItem*>().size());
        // The upper bound is loose on purpose: how many rows fit depends on sizes, but it stays
        // far from 4,000. The lower one shows that the menu did draw something.
        QVERIFY2(built > 0 && built < 100, qPrintable(QString::number(built)));

        auto* rows = surface->findChild<kit::LazyList*>();
        QVERIFY(rows);
        const int total = kQuotes + int(compose->fatture().size());
        QCOMPARE(rows->rowCount(), total);
        // The last row is far out of view and has no widget yet; scrolling and then settling gives
        // it one, which rowWidget() can return.
        rows->scrollToRow(total - 1);
        window_->settle();
        auto* last = qobject_cast<VMenuItem*>(rows->rowWidget(total - 1));
        QVERIFY(last);
        QVERIFY2(last->options().label.startsWith(QStringLiteral("Fattura ")),
                 qPrintable(last->options().label));
        // Attaching from there shows that a row built after scrolling is tied to its own document
        // and not to one that was in view before.
        last->activate();
        QVERIFY(waitUntil([&] { return compose->files().size() == 1 && !compose->isAttaching(); }));
        QVERIFY(compose->files().first().name.startsWith(QStringLiteral("Fattura")));
    }

    // Quotes whose ids come as text are not offered: "Allega documento" opens on nothing to
    // attach, rather than failing as its menu is drawn on the press.
    void documentsOfTheWrongTypes() {
        window_->service.addRule(Json{{"method", "GET"},
                                      {"path", "/api/webchat/preventivi"},
                                      {"action", "wrongTypes"},
                                      {"mode", "all"}});
        Reports reports;
        // open() and not openNew(), which would wait for quotes that are never accepted.
        Compose* compose = open(reports);
        // Both halves are needed: before the request is made no reply is running either, so that
        // alone would end the wait too early.
        const auto answered = [&] {
            const auto replies = window_->client->http().findChildren<QNetworkReply*>();
            return !window_->sent(QStringLiteral("/api/webchat/preventivi")).isEmpty() &&
                   std::none_of(replies.begin(), replies.end(),
                                [](const QNetworkReply* reply) { return reply->isRunning(); });
        };
        QVERIFY(waitUntil(answered));
        window_->settle();
        // The rule names the path of the quotes only, yet the invoices are expected to be empty as
        // well.
        QVERIFY(compose->preventivi().empty() && compose->fatture().empty());
        // A real click on the anchor rather than state().open(), so that drawing the menu happens
        // on the press, as it does for a user.
        QTest::mouseClick(compose->documentMenu()->anchor(), Qt::LeftButton);
        window_->playOut();
        QWidget* surface = compose->documentMenu()->state().surface();
        QVERIFY(surface && surface->isVisible());
        QVERIFY(test::textsIn(surface).contains(
            QStringLiteral("Nessun preventivo o fattura disponibile.")));
        QVERIFY(surface->findChildren<VMenuItem*>().isEmpty());
    }

    // A drive file over the limit becomes a link once the user agrees; it is shared with the
    // recipients when the message is saved or sent, and the body lists it.
    void driveLinks() {
        Reports reports;
        Compose* compose = openNew(reports, {.to = QStringLiteral("a@x.it")});
        // Leaves room for just 4 bytes, so the note picked from the drive cannot go along as an
        // attachment.
        platform_->filePanels->openPaths = {
            fileOf(QStringLiteral("relazione.pdf"), kMailSendLimitBytes - 4)};
        compose->pickFiles();
        QVERIFY(waitUntil([&] { return compose->files().size() == 1; }));
        DriveAttachPicker* picker = openPicker(compose);
        QVERIFY(picker);
        QCOMPARE(picker->usedBytes(), kMailSendLimitBytes - 4);
        QVERIFY(!picker->forChat());
        QVERIFY(tick(picker, QStringLiteral("Note riunione.txt")));
        // Kept so that the wait below can tell the picker's dialog from the question that takes
        // its place.
        VDialogRoute* route = window_->openDialog();
        test::labelled<VButton>(route->page(), QStringLiteral("Allega 1"))->activate();
        QVERIFY(waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            return window_->openDialog() != route;
        }));
        pressInDialog(QStringLiteral("OK, usa il link"));
        QVERIFY(waitUntil([&] { return compose->links().size() == 1; }));
        QCOMPARE(compose->links().first().path, QStringLiteral("Note riunione.txt"));
        QVERIFY(toasts().contains(QStringLiteral("0 allegati, 1 come link di condivisione.")));
        // One chip for the link and one for the file. The link comes first, although the file was
        // attached before it.
        QCOMPARE(compose->chips().size(), 2);
        QCOMPARE(compose->chips().first()->accessibleName(),
                 QStringLiteral("Note riunione.txt (link)"));

        // No recipient at all: nothing asked, nothing sent.
        compose->to()->setText(QStringLiteral(" ;, "));
        compose->subject()->setText(QStringLiteral("Verbale"));
        compose->send();
        QVERIFY(waitUntil([&] { return !compose->status().sending; }));
        QVERIFY(toasts().contains(QStringLiteral(
            "!Indica almeno un destinatario: il link di condivisione sarà visibile solo a loro.")));
        QVERIFY(window_->sent(kShareLink).isEmpty());

        // A link the service refuses names the file and stops the send.
        compose->to()->setText(QStringLiteral("a@x.it"));
        compose->cc()->setText(QStringLiteral("b@x.it, a@x.it"));
        // The message in the refusal is the service's own and is expected word for word at the end
        // of the toast.
        window_->service.addRule(Json{{"method", "POST"},
                                      {"path", kShareLink.toStdString()},
                                      {"action", "status"},
                                      {"status", 403},
                                      {"body", {{"message", "Condivisione non permessa."}}}});
        compose->send();
        QVERIFY(waitUntil([&] { return !compose->status().sending; }));
        QVERIFY(toasts().contains(QStringLiteral(
            "!Non sono riuscito a condividere \"Note riunione.txt\": Condivisione non permessa.")));
        // The links are shared before the message goes out, so a refused one means that no mail
        // request was made.
        QVERIFY(window_->sent("POST", kComposeMailbox + QStringLiteral("/mail/send")).isEmpty());

        // The rule has given its one answer, so the same send now goes through with nothing
        // changed in the form.
        compose->send();
        QVERIFY(waitUntil([&] { return !reports.done.isEmpty(); }));
        const Json share = window_->lastBody(kShareLink);
        QCOMPARE(dumped(share["provider"]), dumped(Json("onedrive")));
        QCOMPARE(dumped(share["path"]), dumped(Json("Note riunione.txt")));
        QCOMPARE(dumped(share["recipients"]), dumped(Json::array({"a@x.it", "b@x.it"})));
        const Json body = window_->lastBody(kComposeMailbox + QStringLiteral("/mail/send"));
        QCOMPARE(dumped(body["bodyType"]), dumped(Json("HTML")));
        QVERIFY(QString::fromStdString(body["body"].get<std::string>())
                    .contains(QStringLiteral("\">Note riunione.txt</a></div>")));
        // The drive file is in the body as a link, so the one attachment is "relazione.pdf".
        QCOMPARE(int(body["attachments"].size()), 1);
    }

    // A continued draft: the form filled from it, no signature, no attachment row; sent as an
    // update then a send of that draft, in the body type it was loaded with.
    void continueDraft() {
        Reports reports;
        Compose* compose = open(reports, {.draftId = kDraftId});
        // A filled To shows that the draft was read; the loading flag alone could also be down
        // before the reading starts.
        QVERIFY(
            waitUntil([&] { return !compose->isLoading() && !compose->to()->text().isEmpty(); }));
        QCOMPARE(compose->to()->text(), QStringLiteral("durc@cassaedilebg.it"));
        QCOMPARE(compose->subject()->text(), QStringLiteral("Richiesta DURC aggiornato"));
        QCOMPARE(compose->body()->text(),
                 QStringLiteral("<div>Gentili,<br>chiediamo il DURC aggiornato.</div>"));
        QVERIFY(!compose->signaturePreview());
        QVERIFY(!compose->attachmentRow()->isVisible());
        // Text that came with the draft does not count as typed, so closing now would lose
        // nothing.
        QVERIFY(!compose->hasTypedContent());
        // A draft offers no documents to attach, so the list is not even asked for, which is why
        // this test cannot use openNew().
        QVERIFY(window_->sent(QStringLiteral("/api/webchat/preventivi")).isEmpty());

        compose->body()->setText(compose->body()->text() + QStringLiteral("<p>Grazie</p>"));
        compose->send();
        QVERIFY(waitUntil([&] { return !reports.done.isEmpty(); }));
        // The id has to be in its encoded form here, or neither request would be found.
        const QString draftPath = kComposeMailbox + QStringLiteral("/mail/draft/") + kEncodedDraft;
        QCOMPARE(window_->sent("PATCH", draftPath).size(), 1);
        QCOMPARE(window_->sent("POST", draftPath + QStringLiteral("/send")).size(), 1);
        const Json patch = window_->lastBody(draftPath);
        QCOMPARE(dumped(patch["bodyType"]), dumped(Json("HTML")));
        // The key is left out altogether rather than sent as an empty list.
        QVERIFY(!patch.contains("attachments"));
        QCOMPARE(
            QString::fromStdString(patch["body"].get<std::string>()),
            QStringLiteral("<div>Gentili,<br>chiediamo il DURC aggiornato.</div><p>Grazie</p>"));
        QCOMPARE(reports.done, QStringList{QStringLiteral("sentitems")});
    }

    // Saving a new message keeps its attachments with the draft; a failed save keeps the
    // window and clears the flag.
    void saveKeepsAttachments() {
        Reports reports;
        Compose* compose = openNew(reports, {.to = QStringLiteral("a@x.it")});
        compose->subject()->setText(QStringLiteral("Preventivo"));
        platform_->filePanels->openPaths = {fileOf(QStringLiteral("computo.xlsx"), 20)};
        compose->pickFiles();
        QVERIFY(waitUntil([&] { return compose->files().size() == 1; }));

        // Fails the first save only; the second one further on reaches the service.
        fail("POST", kComposeMailbox + QStringLiteral("/mail/draft"));
        compose->saveDraft();
        QVERIFY(waitUntil([&] { return !compose->status().saving; }));
        QVERIFY(toasts().contains(QStringLiteral("!Salvataggio bozza non riuscito.")));
        // A failed save must report no folder and ask for no closing, or the message would go with
        // the window.
        QVERIFY(reports.done.isEmpty());
        QCOMPARE(reports.closed, 0);

        compose->saveDraft();
        QVERIFY(waitUntil([&] { return !reports.done.isEmpty(); }));
        QCOMPARE(reports.done, QStringList{QStringLiteral("drafts")});
        QCOMPARE(reports.closed, 1);
        // The body of the last request, the one that was accepted: the file is still attached
        // after the failure.
        const Json body = window_->lastBody(kComposeMailbox + QStringLiteral("/mail/draft"));
        QCOMPARE(int(body["attachments"].size()), 1);
        QCOMPARE(dumped(body["attachments"][0]["name"]), dumped(Json("computo.xlsx")));
    }

    // A send the service refuses keeps the window with its text and offers Invia again.
    void sendFailure() {
        Reports reports;
        Compose* compose = openNew(reports, {.to = QStringLiteral("a@x.it")});
        compose->subject()->setText(QStringLiteral("Prova"));
        fail("POST", kComposeMailbox + QStringLiteral("/mail/send"));
        compose->send();
        QVERIFY(waitUntil([&] { return !compose->status().sending; }));
        QVERIFY(toasts().contains(QStringLiteral("!Invio non riuscito.")));
        QVERIFY(reports.done.isEmpty());
        // Needs the sending flag to be down and the To and the subject to be as they were, so the
        // user can try again at once.
        QVERIFY(compose->status().canSend);
        QCOMPARE(compose->subject()->text(), QStringLiteral("Prova"));
    }

    // "Chiudi" closes at once an untouched window (a first recipient given by the mailbox is
    // not typed text); with typed text it asks, and declining keeps everything.
    void closeAsksFirst() {
        Reports reports;
        Compose* compose = openNew(reports, {.to = QStringLiteral("a@x.it")});
        compose->requestClose();
        window_->settle();
        // onClose only counts here and does not remove the window, so the same one can go on being
        // used below.
        QCOMPARE(reports.closed, 1);
        QVERIFY(!window_->openDialog());

        compose->body()->setText(QStringLiteral("Buongiorno"));
        compose->requestClose();
        window_->playOut();
        QVERIFY(window_->openDialog());
        pressInDialog(QStringLiteral("Annulla"));
        // Still the 1 from the first closing: declining has added nothing.
        QCOMPARE(reports.closed, 1);
        QCOMPARE(compose->body()->text(), QStringLiteral("Buongiorno"));

        compose->requestClose();
        window_->playOut();
        pressInDialog(QStringLiteral("Chiudi senza salvare"));
        // The second closing comes only after the answer, so it is waited for and not checked at
        // once.
        QVERIFY(waitUntil([&] { return reports.closed == 2; }));
    }
};

}  // namespace

// The class has Q_OBJECT and lives in this source file, so its generated code has to be included
// here, after the class, for the test slots to be found.
VELLUTARA_TEST_MAIN(TestComposeWindow)
#include "tst_compose_window.moc"
