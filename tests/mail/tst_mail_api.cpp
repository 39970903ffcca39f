// The mail client against the stand-in mailbox: the request each operation sends and how its
// answer is read (and which shapes fail), the send body's keys and base64, ids holding "/", "+"
// and "=" reaching the stand-in whole, and the two text functions the kit shares.

#include "core/mail_api.h"
#include "kit/url_encoding.h"
#include "mail_window.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

Json statusRule(const char* path, Json body, int status = 200) {
    return Json{{"method", "GET"},
                {"path", path},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

}  // namespace

class TestMailApi : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;
    // Read from the window's container at each call, so no client is kept past its window. The
    // returned pointer is a temporary that lives to the end of the full expression, long enough
    // for a runTask(api()->...) call to finish.
    std::shared_ptr<const MailApi> api() { return window_->container().read(mailApiProvider); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rules added,
    // messages moved and requests recorded by one row are not there for the next. If start() fails
    // here, the test function is not run.
    void init() {
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
    }
    // Runs after a failed row too, so the window is gone before the next init() builds another.
    void cleanup() { window_.reset(); }

    // Accounts, signature, suggestions (with the "address" fallback) and a client's addresses,
    // each read from the demo data with the request the client is meant to send.
    void readsTheMailbox() {
        const std::vector<MailAccount> accounts = runTask(api()->accounts());
        QCOMPARE(accounts,
                 (std::vector<MailAccount>{{3, "Ufficio tecnico", "giulia.ferri@edilferri.it"},
                                           {4, "", "archivio@edilferri.it"}}));
        // The second account has an empty label, so the name shown falls back to its address.
        QCOMPARE(accounts[1].displayName(), QStringLiteral("archivio@edilferri.it"));

        // The two signatures cover both kinds a mailbox can hold: account 3 has markup, checked by
        // its opening tag, and account 4 has plain text, compared whole with its line break.
        QVERIFY(runTask(api()->signature(3)).startsWith(QStringLiteral("<table")));
        QCOMPARE(runTask(api()->signature(4)),
                 QStringLiteral("Archivio Edil Ferri S.r.l.\nVia dell'Artigianato 14, Calusco "
                                "d'Adda"));

        // Drops what was recorded so far, so the count of one below covers this search alone.
        window_->service.clearReceived();
        const auto found = runTask(api()->contatti(3, QStringLiteral("Rota+1 & co")));
        const auto sent =
            window_->sent("GET", "/api/webchat/connectors/microsoft365/3/contacts-local");
        // Also guards the next check: QCOMPARE leaves the function on a mismatch, so sent[0] is
        // not read from an empty list.
        QCOMPARE(sent.size(), 1);
        // "+" and "&" travel encoded, so the search reaches the service as typed.
        QCOMPARE(sent[0].query, QStringLiteral("q=Rota%2B1%20%26%20co"));
        QVERIFY(found.empty());
        QCOMPARE(runTask(api()->contatti(3, QStringLiteral("rota"))),
                 (std::vector<ContactSuggestion>{{"ordini@ferramentarota.it", "Ferramenta Rota"}}));
        // A contact without a name keeps an empty one; the address is not copied into it.
        QCOMPARE(runTask(api()->contatti(3, QStringLiteral("noleggio"))),
                 (std::vector<ContactSuggestion>{{"preventivi@noleggiorobici.it", ""}}));

        QCOMPARE(runTask(api()->emailsCliente(1)),
                 (QStringList{"contabilita@studiocolombo.it", "presidente.lebetulle@gmail.com"}));
    }

    // Answers of the wrong shape fail with DataError; a failed request with the service's
    // message; absent and null values read as the Part says.
    void answerShapes_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("answer");
        // The outcome is one string for all three operations: "id|label|email" for an account,
        // "email|name" for a contact, both joined with ";", the bare text for a signature, or
        // "DataError" when the answer is refused.
        QTest::addColumn<QString>("outcome");
        const QByteArray accounts = "/api/webchat/connectors/microsoft365/accounts";
        const QByteArray signature = "/api/webchat/connectors/microsoft365/3/signature";
        const QByteArray contacts = "/api/webchat/connectors/microsoft365/3/contacts-local";
        // The accounts answer is a bare array, unlike the contacts answer, which wraps its list in
        // "value"; the wrapped form is therefore the wrong shape here.
        QTest::newRow("accounts not a list") << accounts << R"({"value":[]})"
                                             << "DataError";
        // An id given as text is refused, not converted, even when it holds a number.
        QTest::newRow("account id as text") << accounts << R"([{"id":"3"}])"
                                            << "DataError";
        QTest::newRow("config not an object") << accounts << R"([{"id":3,"config":"x"}])"
                                              << "DataError";
        // Numbers are read leniently where text is not: the id 7.9 is cut to 7, the numeric label
        // becomes the text "12", and the absent config leaves the email empty, giving "7|12|".
        QTest::newRow("account without label or config") << accounts << R"([{"id":7.9,"label":12}])"
                                                         << "7|12|";
        QTest::newRow("signature null") << signature << R"({"signature":null})"
                                        << "";
        QTest::newRow("signature absent") << signature << R"({})"
                                          << "";
        QTest::newRow("contacts absent") << contacts << R"({})"
                                         << "";
        // Such a contact is kept with an empty email, not dropped from the list, so callers can
        // meet one.
        QTest::newRow("contact with neither address")
            << contacts << R"({"value":[{"name":"Solo nome"}]})"
            << "|Solo nome";
        // An absent "value" reads as an empty list, but one that is present and not an array
        // fails.
        QTest::newRow("contacts not a list") << contacts << R"({"value":{}})"
                                             << "DataError";
    }
    void answerShapes() {
        QFETCH(QByteArray, path);
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        window_->service.addRule(statusRule(path.constData(), Json::parse(answer.toStdString())));
        QString got;
        try {
            // The end of the path picks the operation. The last branch takes whatever is left, so
            // a row for a fourth path would be read as contacts unless it gets a branch here.
            if (path.endsWith("accounts")) {
                QStringList shown;
                // The label and email go in with one two-argument arg(), which replaces both
                // places in a single pass; a label holding "%3" would not be filled in again.
                for (const MailAccount& a : runTask(api()->accounts()))
                    shown << QStringLiteral("%1|%2|%3").arg(a.id).arg(a.label, a.email);
                got = shown.join(QLatin1Char(';'));
            } else if (path.endsWith("signature")) {
                got = runTask(api()->signature(3));
            } else {
                QStringList shown;
                for (const ContactSuggestion& c : runTask(api()->contatti(3, QStringLiteral("x"))))
                    shown << c.email + QLatin1Char('|') + c.name;
                got = shown.join(QLatin1Char(';'));
            }
        } catch (const DataError&) {
            // A refused answer becomes an ordinary outcome, so a row expecting "DataError" also
            // fails when the client accepts the answer and returns an empty list or text.
            got = QStringLiteral("DataError");
        }
        QCOMPARE(got, outcome);
    }

    void failureCarriesTheServiceMessage() {
        window_->service.addRule(statusRule("/api/webchat/connectors/microsoft365/3/signature",
                                            Json{{"message", "Casella scollegata."}}, 409));
        try {
            runTask(api()->signature(3));
            // Reached only if the call returns normally; without it a client that swallowed the
            // 409 would pass.
            QFAIL("no failure");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(409));
            QCOMPARE(error.message(), QStringLiteral("Casella scollegata."));
        }
    }

    // The send body: keys in order, "cc" and "bcc" only with addresses, "attachments" always,
    // bytes in padded standard base64; the stand-in files the message in the sent items.
    void sendBody_data() {
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QString>("body");
        QTest::newRow("no copies, no files")
            << false
            << R"({"to":["a@x.it"],"subject":" Oggetto ","body":"Testo","bodyType":"Text","attachments":[]})";
        QTest::newRow("copies and a file")
            << true
            << R"({"to":["a@x.it"],"cc":["c@x.it"],"bcc":["b@x.it","d@x.it"],"subject":" Oggetto ","body":"Testo","bodyType":"Text","attachments":[{"name":"Fattura 1.pdf","contentType":"application/pdf","contentBytes":"%PDF/+8A=="}]})";
    }
    void sendBody() {
        QFETCH(bool, copies);
        QFETCH(QString, body);
        // The blanks around the subject are deliberate: they must survive into the request and
        // into the filed message, so trimming anywhere on the way fails the test.
        MailMessage message{.to = {"a@x.it"}, .subject = " Oggetto ", .body = "Testo"};
        if (copies) {
            message.cc = {"c@x.it"};
            message.bcc = {"b@x.it", "d@x.it"};
            // Bytes whose base64 holds "/", "+" and padding.
            message.attachments.push_back(
                {QByteArray::fromBase64("JVBERi8+8A=="), "Fattura 1.pdf", "application/pdf"});
        }
        QString expected = body;
        // The row holds a marker where the file's bytes go; here it becomes the same base64 text
        // the attachment was decoded from, so the client has to encode back to exactly that. The
        // row without files has no marker and stays as it is.
        expected.replace(QStringLiteral("%PDF/+8A=="), QStringLiteral("JVBERi8+8A=="));
        runTask(api()->invia(3, message));
        const QString path = QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/send");
        QCOMPARE(window_->sent("POST", path).size(), 1);
        // Compared as serialised text, not as JSON values, so a changed key order, an empty "cc"
        // or a missing "attachments" shows up as a difference.
        QCOMPARE(QString::fromStdString(window_->lastBody(path).dump()), expected);
        // Read back with the raw client, so the check does not rest on the operation under test.
        // Folders list newest first, which makes value[0] the message just sent.
        const Json sent = runTask(
            window_->client->get(QStringLiteral("/api/webchat/connectors/microsoft365/3/mail"),
                                 {{QStringLiteral("folder"), QStringLiteral("sentitems")}}));
        QVERIFY(sent["value"][0]["subject"] == Json(" Oggetto "));
        QVERIFY(sent["value"][0]["hasAttachments"] == Json(copies));
    }

    // The stand-in refuses what the real service refuses: no recipient, undecodable bytes,
    // files over the send limit (2 800 000 bytes exactly is allowed).
    void sendRefusals_data() {
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<qsizetype>("bytes");
        // Zero stands for a send that was accepted; other values are the status of the refusal.
        QTest::addColumn<int>("status");
        QTest::newRow("no recipient") << QStringList() << qsizetype(0) << 400;
        QTest::newRow("exactly the limit") << QStringList{"a@x.it"} << qsizetype(2'800'000) << 0;
        // Both sizes encode to 3,733,336 base64 characters, since 2,800,000 and 2,800,001 each
        // need 933,334 groups of four and differ only in padding. Telling them apart takes the
        // decoded size, not the length of the text.
        QTest::newRow("one byte over") << QStringList{"a@x.it"} << qsizetype(2'800'001) << 413;
    }
    void sendRefusals() {
        QFETCH(QStringList, to);
        QFETCH(qsizetype, bytes);
        QFETCH(int, status);
        MailMessage message{.to = to, .subject = "S", .body = "B"};
        // A row of zero bytes sends no attachment at all, not an empty file.
        if (bytes > 0)
            message.attachments.push_back(
                {QByteArray(bytes, 'x'), "a.bin", "application/octet-stream"});
        int got = 0;
        try {
            runTask(api()->invia(3, message), 20'000);
        } catch (const ApiError& error) {
            // An error without a status becomes -1, so it cannot pass for the 0 of an accepted
            // send.
            got = error.status().value_or(-1);
        }
        QCOMPARE(got, status);
    }

    // Message and attachment ids holding "/", "+" and "=" go out as one encoded segment each and
    // the stand-in finds them: read, attachments, download, archive, delete, drafts.
    void idsReachTheStandInWhole() {
        ApiClient& client = *window_->client;
        const QString base = QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/");
        const QString id = QStringLiteral("AAMkAGS1/Bw+Tx=");
        const QString encoded = kit::percentEncoded(id);
        // Each of the three characters becomes one escape: "/" gives %2F, "+" gives %2B and "="
        // gives %3D. Left bare, the "/" would split the id into two path segments.
        QCOMPARE(encoded, QStringLiteral("AAMkAGS1%2FBw%2BTx%3D"));
        const Json message = runTask(client.get(base + encoded));
        QVERIFY(message["id"] == Json(id.toStdString()));
        QVERIFY(message["parentFolderId"] == Json("sentitems"));
        QCOMPARE(window_->sent("GET", base + encoded).size(), 1);

        const Json attachments =
            runTask(client.get(base + encoded + QStringLiteral("/attachments")));
        const QString attachment = QString::fromStdString(attachments["value"][0]["id"]);
        QCOMPARE(attachment, QStringLiteral("AAMkAtt1/P+d="));
        // The list describes the files without their bytes; those come from the download request
        // below.
        QVERIFY(!attachments["value"][0].contains("contentBytes"));
        const QByteArray pdf =
            runTask(client.bytes(base + encoded + QStringLiteral("/attachments/") +
                                 kit::percentEncoded(attachment) + QStringLiteral("/download")));
        QVERIFY(pdf.startsWith("%PDF"));

        // The order matters from here on: archiving moves the message, the first delete moves it
        // to the deleted items, and only the second, made from there, removes it. The id stays the
        // same through each move.
        runTask(client.post(base + encoded + QStringLiteral("/archive")));
        QVERIFY(runTask(client.get(base + encoded))["parentFolderId"] == Json("archive"));
        runTask(client.del(base + encoded));
        QVERIFY(runTask(client.get(base + encoded))["parentFolderId"] == Json("deleteditems"));
        runTask(client.del(base + encoded));
        try {
            runTask(client.get(base + encoded));
            QFAIL("a message deleted from the deleted items is still there");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(404));
        }

        const Json draft = runTask(client.post(base + QStringLiteral("draft"),
                                               Json{{"to", Json::array()}, {"subject", "Bozza"}}));
        const QString draftId = QString::fromStdString(draft["id"]);
        // Makes sure the generated id really holds characters that need encoding, or the draft
        // requests below would prove nothing about them.
        QVERIFY(draftId.contains(QLatin1Char('/')) && draftId.contains(QLatin1Char('+')));
        const QString draftPath = base + QStringLiteral("draft/") + kit::percentEncoded(draftId);
        try {
            runTask(client.post(draftPath + QStringLiteral("/send")));
            QFAIL("a draft without recipients was sent");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(400));
        }
        // The refused send leaves the draft in place, so the same id can be given a recipient and
        // then sent.
        runTask(
            client.patch(draftPath, Json{{"to", Json::array({"a@x.it"})}, {"subject", "Bozza"}}));
        runTask(client.post(draftPath + QStringLiteral("/send")));
        QVERIFY(runTask(client.get(base + kit::percentEncoded(draftId)))["parentFolderId"] ==
                "sentitems");
    }

    // Folders list newest first, page with top and skip, and search subject and sender.
    void foldersPageAndSearch() {
        ApiClient& client = *window_->client;
        const QString list = QStringLiteral("/api/webchat/connectors/microsoft365/3/mail");
        const auto subjects = [&](ApiQuery query) {
            QStringList shown;
            // Kept whole: a loop over a member of the temporary answer would read freed memory.
            const Json answer = runTask(client.get(list, std::move(query)));
            // A mail without a subject shows as "-", so it still counts in the compared list.
            for (const Json& mail : answer["value"])
                shown << QString::fromStdString(mail.value("subject", std::string("-")));
            return shown;
        };
        // Skip is applied before top: the newest mail is passed over and the next two are
        // returned.
        QCOMPARE(subjects({{"folder", "inbox"}, {"top", "2"}, {"skip", "1"}}),
                 (QStringList{"Sopralluogo di venerdì",
                              "Richiesta di preventivo per il rifacimento completo della "
                              "copertura, delle lattonerie e dei pluviali del capannone di via "
                              "dell'Artigianato 14 a Calusco d'Adda"}));
        QCOMPARE(subjects({{"folder", "sentitems"}}),
                 (QStringList{"RE: Ristrutturazione bagni scuola via Manzoni",
                              "Preventivo copertura capannone", "Conferma sopralluogo"}));
        // The subject found does not hold the searched words, so the match has to come from the
        // sender.
        QCOMPARE(subjects({{"search", "CASSA EDILE"}}), QStringList{"DURC in scadenza"});
        QCOMPARE(subjects({{"folder", "junkemail"}}), QStringList{"Hai vinto un buono!"});

        // The file id travels inside the JSON body, where "/", "+" and "=" need no
        // percent-encoding.
        const Json link = runTask(client.post(
            QStringLiteral("/api/webchat/files/share-link"),
            Json{{"accountId", 3}, {"fileId", "01AB/CD+E="}, {"provider", "onedrive"}}));
        QVERIFY(QString::fromStdString(link["url"]).startsWith(QStringLiteral("https://")));
    }

    void parseAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        // Both separators split the text, each piece is trimmed, and the pieces left empty are
        // dropped, so two addresses remain.
        QTest::newRow("semicolon, then commas and blanks")
            << " a@x.it; b@y.it , ,  , " << QStringList{"a@x.it", "b@y.it"};
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("separators and blanks only") << " ;, ; " << QStringList();
        // Nothing is checked or merged: order, repeats and words that are no address come back as
        // typed, and callers must validate them.
        QTest::newRow("repeats and non-addresses kept")
            << "a@x.it,pippo,a@x.it" << QStringList{"a@x.it", "pippo", "a@x.it"};
    }
    void parseAddresses() {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        // The qualifier is needed because the test slot of the same name hides the free function
        // inside this class.
        QCOMPARE(vellutara::parseAddresses(text), addresses);
    }

    void shrinkSignatureHtml_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("shrunk");
        QTest::newRow("empty") << ""
                               << "";
        // Font sizes are set to 11pt whatever they were, not scaled, and the property is rewritten
        // in lower case without the blank.
        QTest::newRow("font sizes, any unit spacing and case")
            << R"(<p style="font-size:14px;FONT-SIZE: 9.5pt">)"
            << R"(<p style="font-size:11pt;font-size:11pt">)";
        // Attributes scale by 0.78 to whole numbers: 37 gives 28.86, so 29, and 25 gives 19.5, so
        // 20. The attribute name comes out in lower case.
        QTest::newRow("width and height attributes, halves up")
            << R"(<img width="100" height="37"><img WIDTH="25">)"
            << R"(<img width="78" height="29"><img width="20">)";
        QTest::newRow("percentage attribute untouched") << R"(<td width="50%">)"
                                                        << R"(<td width="50%">)";
        // The same 0.78 with one decimal always written: 200 gives 156.0 and 10.5 gives 8.19, so
        // 8.2. Only px lengths change, so 2em stays.
        QTest::newRow("css lengths keep their case, one decimal")
            << "max-width: 200px; Width:10.5px; height:2em"
            << "max-width:156.0px; Width:8.2px; height:2em";
        // Names are matched by their ending, so line heights and border widths shrink too: 1px
        // gives 0.78, written 0.8.
        QTest::newRow("any property ending in a matched name")
            << "line-height:20px;min-width:10px;border-width:1px"
            << "line-height:15.6px;min-width:7.8px;border-width:0.8px";
        // A number with two points, or one too large for a 64-bit integer, is left as written; it
        // is neither cut short nor clamped.
        QTest::newRow("unreadable numbers left alone")
            << R"(width:1.2.3px <img width="99999999999999999999">)"
            << R"(width:1.2.3px <img width="99999999999999999999">)";
    }
    void shrinkSignatureHtml() {
        QFETCH(QString, html);
        QFETCH(QString, shrunk);
        QCOMPARE(vellutara::shrinkSignatureHtml(html), shrunk);
    }

    void htmlTest_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html");
        QTest::newRow("plain") << "Saluti, Giulia" << false;
        QTest::newRow("tag anywhere, any case") << "Saluti\n<B>Giulia</B>" << true;
        // Both angle brackets are present, but a blank follows the "<", so finding the two
        // characters is not enough to call a text HTML.
        QTest::newRow("a comparison is not a tag") << "3 < 4 e 5 > 2" << false;
    }
    void htmlTest() {
        QFETCH(QString, text);
        QFETCH(bool, html);
        QCOMPARE(looksLikeHtml(text), html);
    }
};

VELLUTARA_TEST_MAIN(TestMailApi)
#include "tst_mail_api.moc"
