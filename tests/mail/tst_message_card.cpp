// One message of the reader over the stand-in mailbox: the text functions that cut the quoted
// history, show inline pictures and write dates and sizes; the process-wide read cache and its
// bounds; what a card asks the service for (nothing twice, pictures kept across a quick switch);
// its attachment rows, failures and saving; the content policy of the HTML sheet; and a long
// body shown in parts.

#include "controls/link_target.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_tooltip.h"
#include "fake_channels.h"
#include "kit/url_encoding.h"
#include "labelled.h"
#include "mail_window.h"
#include "screens/mail/message_card.h"
#include "suite_main.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdlib>
#include <ctime>

using namespace vellutara;
using test::waitUntil;

namespace {

// The id holds a slash, a plus and an equals sign, which must be percent-encoded in a path: a bare
// slash would split the id into two segments.
const QString kThreadOpen = QStringLiteral("AAMkAGT1/Bg+Cc=");  // two pictures, two files
// The 3 here is the account every card below is given as `accountId`. Change one without the other
// and the request counts would look under the wrong path.
const QString kCardMailPath = QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/");

// Encodes the message id only; `tail` is appended as it stands, so a caller that puts an
// attachment id in it encodes that id first.
QString cardMessagePath(const QString& id, const QString& tail = {}) {
    return kCardMailPath + kit::percentEncoded(id) + tail;
}

Rec messageOf(test::MailWindow& window, const QString& id) {
    return Rec::of(test::runTask(window.client->get(cardMessagePath(id))));
}

// Makes a message without asking the service. Its id is fixed, so all messages made here share one
// cache key, and only the clearing in `init()` keeps one data row's attachments from answering for
// the next.
Rec htmlMessage(const QString& html, bool attachments = false) {
    return Rec::of(Json{{"id", "AAMkLocal/Pol+1="},
                        {"from", {{"emailAddress", {{"name", "Edil Rota"}}}}},
                        {"hasAttachments", attachments},
                        {"isRead", true},
                        {"body", {{"contentType", "html"}, {"content", html.toStdString()}}}});
}

// The views of the card's body holding `text`.
std::vector<SafeHtmlView*> partsHolding(MessageCard* card, const QString& text) {
    std::vector<SafeHtmlView*> views;
    // The search runs on the displayed text, so markup is not matched. The views found belong to
    // the card and must not be used after it is deleted.
    for (SafeHtmlView* view : card->sheetParts()) {
        if (view->toPlainText().contains(text))
            views.push_back(view);
    }
    return views;
}

// Counts by the start of the path, so the path of an attachment list also takes in what lies
// beneath it: the inline pictures and the downloads.
int requestsUnder(test::MailWindow& window, const QString& prefix) {
    int count = 0;
    for (const auto& request : window.service.received())
        count += request.path.startsWith(prefix) ? 1 : 0;
    return count;
}

// Reads the attachment rows as a screen reader would: a row is the parent of a visible "Apri"
// button, and its accessible name is the file's name. Being visible depends on the window too, so
// the card must already be in a window on show.
QStringList rowNames(MessageCard* card) {
    QStringList names;
    for (VIconButton* button : card->findChildren<VIconButton*>()) {
        if (button->isVisible() && button->accessibleName() == QStringLiteral("Apri"))
            names << button->parentWidget()->accessibleName();
    }
    return names;
}

}  // namespace

class TestMessageCard : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;

private Q_SLOTS:
    void initTestCase() {
        // Dates are written in local time: one hour ahead of UTC in March.
        qputenv("TZ", "Europe/Rome");
        // Makes the C library read TZ again; without it, a zone already read at startup could stay
        // in force and shift the expected times.
        tzset();
    }
    void init() {
        // The cache belongs to the process, not to the window. An entry left by an earlier test
        // would let a card show its attachments without the request that the test counts.
        MailReadCache::instance().clear();
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
    }
    void cleanup() { window_.reset(); }

    void quotedHistory_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("kept");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("nothing quoted") << "<p>Ciao</p>"
                                        << "<p>Ciao</p>";
        // Everything from the first mark of quoted history onwards goes, so a body that opens with
        // a blockquote leaves nothing at all.
        QTest::newRow("blockquote first") << "<blockquote>vecchio</blockquote>"
                                          << "";
        // Two marks are present and the earlier one decides: the cut falls at the div, not at the
        // "Original Message" rule after it. The tag in capitals and the id in single quotes are
        // recognised as well.
        QTest::newRow("reply block before a rule")
            << "<p>Sì</p><DIV id='divRplyFwdMsg'>x</div>----- Original Message -----"
            << "<p>Sì</p>";
        // Two hyphens and small letters are enough for the rule, and the line break before it is
        // kept.
        QTest::newRow("rule in Italian") << "ok\n-- messaggio originale --\nDa: x"
                                         << "ok\n";
        // A header counts when its sender label is followed by a date label, here "Da:" and then
        // "Inviato:". It needs no markup around it.
        QTest::newRow("Italian header") << "<p>Va bene.</p>Da: Paolo Brambilla\nInviato: lunedì"
                                        << "<p>Va bene.</p>";
        // Between "From:" and "Sent:" lie 75 characters, " Anna" and 70 more, and the pair is
        // still taken as a header. In the next row the gap is 99 and the text stays whole, so the
        // limit lies somewhere between the two.
        QTest::newRow("English header, 80 characters on")
            << "Fine.From: Anna" + QString(70, u'x') + "Sent: Monday"
            << "Fine.";
        QTest::newRow("header too far apart")
            << "Fine.From: Anna<br>" + QString(90, u'x') + "Sent: Monday"
            << "Fine.From: Anna<br>" + QString(90, u'x') + "Sent: Monday";
        // The label is found inside a word: "da:" ends "Agenda:" and "Data:" follows close by, so
        // the cut falls after the first four letters. The row records that labels are matched in
        // any case and without a word boundary.
        QTest::newRow("no word boundary") << "Agenda: riunione, Data: lunedì"
                                          << "Agen";
    }
    void quotedHistory() {
        QFETCH(QString, html);
        QFETCH(QString, kept);
        QCOMPARE(stripQuoted(html), kept);
    }

    void inlinePictures_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("shown");
        const QString url = QStringLiteral("data:image/png;base64,AAA=");
        // The address is exchanged inside the quotes, which stay as the sender wrote them; the row
        // after this one shows it for single quotes.
        QTest::newRow("double quotes") << "<img src=\"cid:logo\">"
                                       << "<img src=\"" + url + "\">";
        QTest::newRow("single quotes kept") << "<img src='cid:logo'>"
                                            << "<img src='" + url + "'>";
        // The attribute and the cid: scheme are matched in any case. The tag keeps its capitals,
        // while the attribute comes back as a small "src".
        QTest::newRow("any case") << "<IMG SRC=\"CID:logo\">"
                                  << "<IMG src=\"" + url + "\">";
        QTest::newRow("unknown id") << "<img src=\"cid:altro\">"
                                    << "<img src=\"cid:altro\">";
        // Unlike the scheme, the picture's id is case-sensitive: "Logo" does not find "logo", and
        // the tag is left as it was.
        QTest::newRow("id compared exactly") << "<img src=\"cid:Logo\">"
                                             << "<img src=\"cid:Logo\">";
        // The closing quote has to be the same as the opening one, otherwise the address has no
        // certain end and nothing is replaced.
        QTest::newRow("mixed quotes left") << "<img src=\"cid:logo'>"
                                           << "<img src=\"cid:logo'>";
        QTest::newRow("two pictures, one known")
            << "<img src=\"cid:altro\"><img src=\"cid:logo\">"
            << "<img src=\"cid:altro\"><img src=\"" + url + "\">";
    }
    void inlinePictures() {
        QFETCH(QString, html);
        QFETCH(QString, shown);
        const QHash<QString, QString> pictures{
            {QStringLiteral("logo"), QStringLiteral("data:image/png;base64,AAA=")}};
        QCOMPARE(resolveCid(html, pictures), shown);
        // Without pictures the body comes back unchanged, which is how it stands while they are
        // still on their way.
        QCOMPARE(resolveCid(html, {}), html);
    }

    void datesAndSizes() {
        // Rome is one hour ahead of UTC on this date, so 13:07 becomes 14:07. In the next case
        // 23:30 on 31 December becomes 00:30 on 1 January, so day, month and year all roll over,
        // and the milliseconds are accepted.
        QCOMPARE(formatMailDate(QStringLiteral("2024-03-05T13:07:00Z")),
                 QStringLiteral("05 mar, 14:07"));
        QCOMPARE(formatMailDate(QStringLiteral("2026-12-31T23:30:00.123Z")),
                 QStringLiteral("01 gen, 00:30"));
        // Text that is not a date is returned as it came, the empty string included.
        QCOMPARE(formatMailDate(QStringLiteral("ieri")), QStringLiteral("ieri"));
        QCOMPARE(formatMailDate(QString()), QString());
        QCOMPARE(mailBytes(0), QStringLiteral("0 B"));
        QCOMPARE(mailBytes(1023), QStringLiteral("1023 B"));
        QCOMPARE(mailBytes(1536), QStringLiteral("1,5 KB"));
        // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays
        // in KB, and 1023.999 rounds to 1024,0. One byte more gives 1,0 MB.
        QCOMPARE(mailBytes(1048575), QStringLiteral("1024,0 KB"));
        QCOMPARE(mailBytes(1048576), QStringLiteral("1,0 MB"));
        // 3481190 divided by 1048576 is about 3.32, written with one decimal and a comma.
        QCOMPARE(mailBytes(3481190), QStringLiteral("3,3 MB"));
    }

    // The cache keeps at most so many messages and so many bytes of pictures, dropping the one
    // used longest ago, and never mixes two mailboxes' messages.
    void cacheBounds() {
        MailReadCache& cache = MailReadCache::instance();
        const auto key = [](int n) {
            return MailReadCache::keyOf(3, QString::number(n));
        };
        // Fills the cache exactly, then reads message 0 at the moment it is full, then adds five
        // more. Reading counts as use, so the five pushed out are 1 to 5, and message 0 survives
        // although it went in first.
        for (int n = 0; n < MailReadCache::kMaxMessages + 5; ++n) {
            cache.putAttachments(key(n), {});
            if (n == MailReadCache::kMaxMessages - 1)
                QVERIFY(cache.attachments(key(0)));  // used again: moves to the front
        }
        QCOMPARE(cache.size(), MailReadCache::kMaxMessages);
        QVERIFY(cache.attachments(key(0)));
        QVERIFY(!cache.attachments(key(1)));
        QVERIFY(cache.attachments(key(MailReadCache::kMaxMessages + 4)));
        // The same message id under account 4 is not found, although account 3 holds it: the
        // account is part of the key.
        QVERIFY(!cache.attachments(MailReadCache::keyOf(4, QStringLiteral("0"))));

        cache.clear();
        // Each picture takes two fifths of the budget: two fit, a third pushes the oldest out.
        const QString picture(int(MailReadCache::kMaxBytes / 5), u'A');
        // A QString takes two bytes a character, so a fifth of the budget in characters costs two
        // fifths in bytes. Adding picture 2 would make six fifths and drops message 0; picture 3
        // drops message 1, leaving 2 and 3. The attachments go in first because a picture is kept
        // only for a message already held.
        for (int n = 0; n < 4; ++n) {
            cache.putAttachments(key(n), {});
            cache.putPicture(key(n), QStringLiteral("p"), picture);
            QVERIFY(cache.bytes() <= MailReadCache::kMaxBytes);
        }
        QCOMPARE(cache.size(), 2);
        QCOMPARE(cache.pictures(key(3)).value(QStringLiteral("p")), picture);
        QVERIFY(cache.pictures(key(0)).isEmpty());
        // A picture for a message no longer held is not kept.
        cache.putPicture(key(0), QStringLiteral("p"), picture);
        // The size alone shows that the late picture made no entry of its own and pushed none out.
        QCOMPARE(cache.size(), 2);
    }

    // The demo reply with two inline pictures and two files: rows for the files only, every
    // picture read once and shown in place, the quoted history cut; a second card reads nothing.
    void readsOnceAndShowsPictures() {
        const Rec message = messageOf(*window_, kThreadOpen);
        // Forgets the request made by `messageOf`, which lies under the same mail path, so that
        // what is counted below comes from the card alone.
        window_->service.clearReceived();
        auto* card = window_->add(new MessageCard({.accountId = 3, .message = message}));
        QVERIFY(waitUntil([&] { return card->pictures().size() == 2; }));
        QCOMPARE(rowNames(card),
                 (QStringList{QStringLiteral("Tavole esecutive blocchi bagni piano terra - "
                                             "revisione C del 12 dicembre 2026.pdf"),
                              QStringLiteral("Computo metrico.xlsx")}));
        QVERIFY(test::textsIn(card).contains(QStringLiteral("3,3 MB")));
        // Three requests: one for the list and one for each of the two inline pictures. The two
        // files are listed but not downloaded until the user asks.
        QCOMPARE(
            requestsUnder(*window_, cardMessagePath(kThreadOpen, QStringLiteral("/attachments"))),
            3);
        const QString shown = card->preparedHtml(message.o("body")->s("content"));
        QVERIFY(!shown.contains(QStringLiteral("cid:")));
        QVERIFY(shown.contains(QStringLiteral("src=\"data:image/png;base64,")));
        QVERIFY(!card->sheet()->toPlainText().contains(QStringLiteral("Messaggio originale")));
        QVERIFY(card->sheet()->toPlainText().contains(QStringLiteral("planimetria del blocco")));
        // The picture really reached the sheet.
        const QVariant image = card->sheet()->document()->resource(
            QTextDocument::ImageResource, QUrl(MailReadCache::instance()
                                                   .pictures(MailReadCache::keyOf(3, kThreadOpen))
                                                   .value(QStringLiteral("planimetria-nord"))));
        // The document files its pictures under their source address, here the data: address taken
        // from the cache. A valid resource means the picture was given to this sheet, not merely
        // named in its HTML.
        QVERIFY(image.isValid());

        delete card;
        window_->service.clearReceived();
        auto* again = window_->add(new MessageCard({.accountId = 3, .message = message}));
        // Checked straight after construction, with no waiting: a card takes what the cache holds
        // while it is being built, so its pictures and rows are there at once.
        QCOMPARE(again->pictures().size(), 2);
        QCOMPARE(rowNames(again).size(), 2);
        // Gives a request made by mistake the time to reach the service; a count of zero taken
        // immediately would prove nothing.
        test::settle();
        QCOMPARE(requestsUnder(*window_, kCardMailPath), 0);
    }

    // The user leaves the message while its pictures are on their way: they still land in the
    // cache, and the next card shows them without asking again.
    void picturesSurviveAQuickSwitch() {
        const Rec message = messageOf(*window_, kThreadOpen);
        // Holds back one picture's answer by 300 ms, long enough for the card to be deleted with
        // that request still open. The rule applies once, so it does not slow later requests.
        window_->service.addRule(Json{
            {"method", "GET"},
            {"path",
             cardMessagePath(kThreadOpen,
                             "/attachments/" + kit::percentEncoded(u"AAMkAtt8/P+n=") + "/inline")
                 .toStdString()},
            {"action", "delay"},
            {"ms", 300},
            {"times", 1}});
        window_->service.clearReceived();
        auto* card = window_->add(new MessageCard({.accountId = 3, .message = message}));
        // `loadingAttachments()` covers the list only, so it turns false while the pictures are
        // still being read. The empty `pictures()` on the next line confirms that the card goes
        // before any has arrived.
        QVERIFY(waitUntil([&] { return !card->loadingAttachments(); }));
        QVERIFY(card->pictures().isEmpty());
        // Deleted at once and not with deleteLater, so no part of the card is left to receive the
        // pictures. What lands from here on can reach only the cache, which is therefore what the
        // test asks.
        delete card;
        const QString key = MailReadCache::keyOf(3, kThreadOpen);
        QVERIFY(waitUntil([&] { return MailReadCache::instance().pictures(key).size() == 2; }));
        window_->service.clearReceived();
        auto* again = window_->add(new MessageCard({.accountId = 3, .message = message}));
        QCOMPARE(again->pictures().size(), 2);
        test::settle();
        QCOMPARE(requestsUnder(*window_, kCardMailPath), 0);
    }

    // When the list is read, which rows and texts the attachments box shows.
    void attachmentBox_data() {
        QTest::addColumn<bool>("hasAttachments");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("answer");  // empty: no rule
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("text");
        // With no attachment flag and no cid: in the body there is nothing to look for, so the
        // card makes no request.
        QTest::newRow("nothing to read") << false << "<p>Ciao</p>"
                                         << "" << 0 << QStringList{} << "";
        // The item is marked inline, so it gets no row, yet the "Allegati" heading stays because
        // the message says it has attachments. Its content id is empty, so no picture is asked for
        // either, and the list remains the single request.
        QTest::newRow("only inline pictures")
            << true << "<p>x</p>"
            << "{\"value\":[{\"id\":\"a\",\"name\":\"logo.png\",\"size\":10,\"isInline\":true,"
               "\"contentId\":\"\"}]}"
            << 1 << QStringList{} << "Allegati";
        // Senders do not always set the attachment flag for pictures in the body, so a cid:
        // reference is reason enough to read the list.
        QTest::newRow("a cid: with no flag is read, no box")
            << false << "<img src=\"cid:x\">"
            << "{\"value\":[]}" << 1 << QStringList{} << "";
        QTest::newRow("list fails")
            << true << "<p>x</p>"
            << "500" << 1 << QStringList{} << "Non sono riuscito a leggere gli allegati.";
    }
    void attachmentBox() {
        QFETCH(bool, hasAttachments);
        QFETCH(QString, html);
        QFETCH(QString, answer);
        QFETCH(int, requests);
        QFETCH(QStringList, rows);
        QFETCH(QString, text);
        const QString path = kCardMailPath +
                             kit::percentEncoded(QStringLiteral("AAMkLocal/Pol+1=")) +
                             QStringLiteral("/attachments");
        // The `answer` column has three meanings: "500" makes the service fail, any other text is
        // the JSON it returns, and an empty one adds no rule.
        if (answer == QStringLiteral("500")) {
            window_->service.addRule(Json{{"method", "GET"},
                                          {"path", path.toStdString()},
                                          {"action", "status"},
                                          {"status", 500}});
        } else if (!answer.isEmpty()) {
            window_->service.addRule(Json{{"method", "GET"},
                                          {"path", path.toStdString()},
                                          {"action", "status"},
                                          {"status", 200},
                                          {"body", Json::parse(answer.toStdString())}});
        }
        auto* card = window_->add(
            new MessageCard({.accountId = 3, .message = htmlMessage(html, hasAttachments)}));
        // Where nothing has to be read, the card is not loading in the first place and the wait
        // ends immediately. The settling after it leaves time for requests beyond the expected
        // number.
        QVERIFY(waitUntil([&] { return !card->loadingAttachments(); }));
        test::settle();
        QCOMPARE(requestsUnder(*window_, kCardMailPath), requests);
        QCOMPARE(rowNames(card), rows);
        const QStringList texts = test::textsIn(card);
        // The heading follows the message's own flag and not the outcome of the read, so it is
        // there even when the list fails and the error text stands beneath it.
        QCOMPARE(texts.contains(QStringLiteral("Allegati")), hasAttachments);
        if (!text.isEmpty())
            QVERIFY2(texts.contains(text), qPrintable(texts.join(u'|')));
        QCOMPARE(card->attachmentsFailed(), answer == QStringLiteral("500"));
    }

    // "Scarica" saves the bytes under a clean name where the user chooses; a failed download
    // says so.
    void savesAnAttachment() {
        test::FakePlatform platform;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("computo.xlsx"));
        platform.filePanels->savePath = target;
        const Rec message = messageOf(*window_, kThreadOpen);
        auto* card = window_->add(new MessageCard({.accountId = 3, .message = message}));
        QVERIFY(waitUntil([&] { return rowNames(card).size() == 2; }));
        VIconButton* scarica = nullptr;
        // Both rows have a "Scarica" button with the same accessible name, so the right one is
        // picked by the name of the row around it.
        for (VIconButton* button : card->findChildren<VIconButton*>()) {
            if (button->accessibleName() == QStringLiteral("Scarica") &&
                button->parentWidget()->accessibleName() == QStringLiteral("Computo metrico.xlsx"))
                scarica = button;
        }
        QVERIFY(scarica);
        test::clickThroughWindow(scarica);
        QVERIFY(waitUntil([&] { return !platform.filePanels->saveRequests.empty(); }));
        QCOMPARE(platform.filePanels->saveRequests[0].suggestedName,
                 QStringLiteral("Computo metrico.xlsx"));
        // The panel being asked and the file being written are separate steps, each waited for on
        // its own, since the download and the write finish later than the click.
        QVERIFY(waitUntil([&] { return QFile::exists(target); }));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray::fromBase64("JVBERi0xLjQKJWRlbW8K"));
        // The download is a single request that names the attachment by its encoded id and passes
        // the file name in the query.
        const auto sent = window_->sent(
            "GET",
            cardMessagePath(kThreadOpen,
                            "/attachments/" + kit::percentEncoded(u"AAMkAtt8/C+m=") + "/download"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue(QStringLiteral("name")),
                 QStringLiteral("Computo metrico.xlsx"));
    }

    // What a mail body may hold from outside: nothing is fetched (a local server counts the
    // requests), no image of the file system is read, what the sender hid stays hidden, and a
    // click on a link opens it with the system for web addresses (http, https) and mail
    // addresses; any other link is refused with a notice.
    void contentPolicy_data() {
        // In the html column %1 becomes the address of the local server and %2 the path of a
        // picture on disk. An empty `link` ends the row before the click, so `opened` has no
        // bearing there.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("remote image") << "<img src=\"%1/pixel.gif\" width=\"40\" height=\"40\">"
                                      << ""
                                      << "" << false;
        QTest::newRow("file: image") << "<img src=\"file://%2\" width=\"40\" height=\"40\">"
                                     << ""
                                     << "" << false;
        QTest::newRow("absolute-path image") << "<img src=\"%2\" width=\"40\" height=\"40\">"
                                             << ""
                                             << "" << false;
        QTest::newRow("css url()") << "<div style=\"background:url(%1/bg.png)\">Sfondo</div>"
                                   << ""
                                   << "" << false;
        QTest::newRow("css url() in a style block")
            << "<style>p{background-image:url('%1/s.png')}</style><p>Stile</p>"
            << ""
            << "" << false;
        QTest::newRow("hidden preheader") << "<div style=\"display:none\">PREHEADER nascosto</div>"
                                          << "PREHEADER"
                                          << "" << false;
        QTest::newRow("https link") << ""
                                    << ""
                                    << "https://edilferri.it/contatti" << true;
        QTest::newRow("mailto link") << ""
                                     << ""
                                     << "mailto:giulia.ferri@edilferri.it" << true;
        QTest::newRow("http link to this machine") << ""
                                                   << ""
                                                   << "http://127.0.0.1/pagina" << true;
        QTest::newRow("plain http link") << ""
                                         << ""
                                         << "http://www.comune.bergamo.it/albo" << true;
        // The scheme alone does not decide: mailto is among those opened, but without an address
        // there is nobody to write to, and the link is refused.
        QTest::newRow("mailto without an address") << ""
                                                   << ""
                                                   << "mailto:" << false;
        QTest::newRow("custom scheme") << ""
                                       << ""
                                       << "ms-settings:privacy" << false;
        QTest::newRow("javascript link") << ""
                                         << ""
                                         << "javascript:alert(1)" << false;
        QTest::newRow("file link") << ""
                                   << ""
                                   << "file:///etc/passwd" << false;
        QTest::newRow("data link") << ""
                                   << ""
                                   << "data:text/html,<b>x</b>" << false;
        QTest::newRow("ftp link") << ""
                                  << ""
                                  << "ftp://archivio.example/x" << false;
        QTest::newRow("tel link") << ""
                                  << ""
                                  << "tel:+39035123456" << false;
    }
    void contentPolicy() {
        QFETCH(QString, html);
        QFETCH(QString, hidden);
        QFETCH(QString, link);
        QFETCH(bool, opened);
        test::FakePlatform platform;
        QTcpServer tracker;
        QVERIFY(tracker.listen(QHostAddress::LocalHost));
        int fetched = 0;
        // Every connection counts as a fetch, whatever it asks for, and is closed without an
        // answer. The loop is needed because several connections can be waiting when the signal is
        // handled.
        connect(&tracker, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = tracker.nextPendingConnection()) {
                ++fetched;
                socket->close();
            }
        });
        const QString remote = QStringLiteral("http://127.0.0.1:%1").arg(tracker.serverPort());
        QTemporaryDir folder;
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString local = folder.filePath(QStringLiteral("segreto.png"));
        QVERIFY(red.save(local));
        // Both markers are filled by one `arg` call, so a percent sign inside the first value
        // cannot be mistaken for the second marker. The visible greeting comes first in every
        // body, which lets the test tell a filtered sheet from an empty one.
        QString body =
            QStringLiteral("<p>Buongiorno dal cantiere</p>") + QString(html).arg(remote, local);
        if (!link.isEmpty()) {
            // The address is escaped because it sits inside a quoted attribute; a link such as the
            // data: one, with its angle brackets, would otherwise change the markup around it.
            body += QStringLiteral("<p><a href=\"%1\">COLLEGAMENTO COLLEGAMENTO</a></p>")
                        .arg(link.toHtmlEscaped());
        }
        auto* card = window_->add(new MessageCard({.accountId = 3, .message = htmlMessage(body)}));
        SafeHtmlView* view = card->sheet();
        QVERIFY(view && view->isVisible());
        // Runs the event loop long enough for a fetch to reach the server; without the wait the
        // zero below would hold for any sheet.
        QTest::qWait(150);
        QCOMPARE(fetched, 0);
        const QString shown = view->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Buongiorno dal cantiere")));
        if (!hidden.isEmpty())
            QVERIFY(!shown.contains(hidden));
        // Asks the document for the file under both spellings. No resource, an empty image or a
        // substitute all pass; what must not come back is the red the file was filled with.
        for (const QString& source : {QStringLiteral("file://") + local, local}) {
            const QVariant image =
                view->document()->resource(QTextDocument::ImageResource, QUrl(source));
            QVERIFY(!image.isValid() || image.value<QImage>().isNull() ||
                    image.value<QImage>().pixelColor(0, 0) != QColor(Qt::red));
        }
        if (link.isEmpty())
            return;
        QPoint at(-1, -1);
        QWidget* viewport = view->viewport();
        // Looks for the link by probing the view every 3 pixels down and 4 across. The inner
        // `break` leaves one row only, so the outer loop also stops once `at` has been set.
        for (int y = 0; y < viewport->height() && at.x() < 0; y += 3) {
            for (int x = 0; x < viewport->width(); x += 4) {
                if (!view->anchorAt(QPoint(x, y)).isEmpty()) {
                    at = QPoint(x, y);
                    break;
                }
            }
        }
        QVERIFY2(at.x() >= 0, "the link is not on screen");
        // The click goes to the viewport, because the point was found in its coordinates and a
        // scrolling view takes its mouse events there.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        test::settle();
        QCOMPARE(platform.urlOpener->opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(platform.urlOpener->opened.first(), QUrl(link));
        // Counted a second time because the click could have made the view load the address itself
        // instead of handing it to the system.
        QCOMPARE(fetched, 0);
        // A link not opened says so, once; one opened says nothing.
        QStringList notices;
        for (const VToast* toast : window_->scope->findChildren<VToast*>())
            notices << toast->message();
        QCOMPARE(notices.count(MessageCard::linkRefused()), opened ? 0 : 1);
    }

    // A link whose text is itself an address of another host (a bank's address over a link
    // elsewhere, a look-alike letter of another script, an invisible space in the name) opens
    // nothing at a click: "Il collegamento porta altrove" names both hosts in ASCII, and only
    // "Apri <host>" opens it, by pointer or keyboard. The tip over the link shows where it goes
    // before any click. A link whose text names the same host opens at once.
    void linkShowingAnotherHostAsksFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("target");
        // `shown` is the host the text claims and `target` the one the link leads to. Both are
        // empty in the last row, which is how the test knows that no question is expected.
        QTest::newRow("a bank's address over another host") << "https://www.banca.example/login"
                                                            << "https://accesso-banca.example/login"
                                                            << "www.banca.example"
                                                            << "accesso-banca.example";
        QTest::newRow("a look-alike letter in the target")
            << "https://www.banca.example/" << QStringLiteral("https://www.b\u0430nca.example/")
            << "www.banca.example"
            << "www.xn--bnca-53d.example";
        QTest::newRow("an invisible space in the text")
            << QStringLiteral("www.ban\u200Bca.example") << "https://accesso-banca.example/"
            << "www.banca.example"
            << "accesso-banca.example";
        // Mail addresses are compared by what follows the @; the same name before it does not make
        // them equal.
        QTest::newRow("a mail address of another domain") << "ufficio@edilferri.it"
                                                          << "mailto:ufficio@edil-ferri.example"
                                                          << "edilferri.it"
                                                          << "edil-ferri.example";
        QTest::newRow("the same host") << "www.edilferri.it/contatti"
                                       << "https://edilferri.it/contatti"
                                       << ""
                                       << "";
    }
    void linkShowingAnotherHostAsksFirst() {
        QFETCH(QString, text);
        QFETCH(QString, href);
        QFETCH(QString, shown);
        QFETCH(QString, target);
        test::FakePlatform platform;
        const QUrl url(href);
        const QString body =
            QStringLiteral(
                "<p>Gentile cliente, verifichi il conto:</p><p><a href=\"%1\">%2</a></p>")
                .arg(href.toHtmlEscaped(), text.toHtmlEscaped());
        auto* card = window_->add(new MessageCard({.accountId = 3, .message = htmlMessage(body)}));
        SafeHtmlView* view = card->sheet();
        QVERIFY(view && view->isVisible());
        window_->playOut();
        QPoint at(-1, -1);
        QWidget* viewport = view->viewport();
        for (int y = 0; y < viewport->height() && at.x() < 0; y += 3) {
            for (int x = 0; x < viewport->width(); x += 4) {
                if (!view->anchorAt(QPoint(x, y)).isEmpty()) {
                    // Moves the point a little inside the link, away from its first edge. The
                    // shift could also carry it past a small link, so the check after the loop
                    // asks again that there is an anchor under it.
                    at = QPoint(x + 6, y + 2);
                    break;
                }
            }
        }
        QVERIFY2(at.x() >= 0 && !view->anchorAt(at).isEmpty(), "the link is not on screen");

        // Resting on the link shows where it goes, its host in ASCII.
        QTest::mouseMove(viewport, QPoint(1, 1));
        // The pointer was first put in the corner, so this move arrives on the link from outside
        // and starts the tip's delay. The clock is then taken 50 ms past that delay.
        QTest::mouseMove(viewport, at);
        window_->advance(VTooltip::kShowDelayMs + 50);
        QCOMPARE(view->linkTip()->state(), VTooltip::State::Shown);
        // Only the first 20 characters are compared, so the tip may treat the rest of a long
        // address in its own way; the host is checked in full below.
        QVERIFY2(view->linkTip()->message().startsWith(linkTargetText(url).left(20)),
                 qPrintable(view->linkTip()->message()));
        if (!target.isEmpty())
            QVERIFY(view->linkTip()->message().contains(target));

        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        window_->playOut();
        // The click also takes the tip away, so it does not stay over the question that may open.
        QCOMPARE(view->linkTip()->state(), VTooltip::State::Idle);
        if (shown.isEmpty()) {
            QCOMPARE(window_->openDialog(), nullptr);
            QCOMPARE(platform.urlOpener->opened, QList<QUrl>{url});
            return;
        }
        QVERIFY(platform.urlOpener->opened.isEmpty());
        VDialogRoute* question = window_->openDialog();
        QVERIFY(question);
        // Holds `question` by reference on purpose: the variable is set again when the second
        // dialog opens, and the same helper then searches that one. Held by value, it would go on
        // reading the closed dialog.
        const auto answer = [&question](const QString& name) {
            for (VButton* button : question->page()->findChildren<VButton*>()) {
                if (button->accessibleName() == name)
                    return button;
            }
            // The cast gives both return statements the type VButton*, without which the lambda's
            // return type could not be deduced.
            return static_cast<VButton*>(nullptr);
        };
        // The title and the two hosts may be spread over several text widgets, so all of them are
        // joined before searching.
        QString said;
        for (const ToneText* part : question->page()->findChildren<ToneText*>())
            said += part->text() + u'\n';
        QVERIFY2(said.contains(SafeHtmlView::elsewhereTitle()), qPrintable(said));
        QVERIFY2(said.contains(shown) && said.contains(target), qPrintable(said));
        VButton* cancel = answer(QStringLiteral("Annulla"));
        QVERIFY(cancel && answer(QStringLiteral("Apri ") + target));

        // "Annulla" opens nothing.
        QTest::mouseClick(cancel, Qt::LeftButton);
        window_->playOut();
        QVERIFY(!window_->openDialog());
        QVERIFY(platform.urlOpener->opened.isEmpty());

        // From the keyboard: the link taken with Tab and opened with Enter asks the same.
        view->setFocus();
        // Starting from the top makes Tab take the first link, which is the only one in this body.
        // The selection checked next is how the view marks the link it has taken.
        view->moveCursor(QTextCursor::Start);
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(view->textCursor().hasSelection());
        window_->advance(VTooltip::kShowDelayMs + 50);
        QCOMPARE(view->linkTip()->state(), VTooltip::State::Shown);
        QTest::keyClick(view, Qt::Key_Return);
        window_->playOut();
        // The first dialog has gone, so the pointer must be renewed before `answer` is used again.
        question = window_->openDialog();
        QVERIFY(question);
        VButton* open = answer(QStringLiteral("Apri ") + target);
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        window_->playOut();
        // Compared with the whole list: one address, unchanged, so neither the cancelled question
        // nor the keyboard step opened anything before this click.
        QCOMPARE(platform.urlOpener->opened, QList<QUrl>{url});
    }

    // Where a long body is cut: each later part opens again what is open where it begins,
    // after the head's style sheet, and never begins inside a table, a list, an open paragraph,
    // a comment or an attribute; the parts less what they open again give back the body.
    void bodyParts_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("reopened");
        QTest::addColumn<bool>("cut");
        // Each paragraph is 18 characters long, so twenty make 360, well past the limits of 100
        // the test sets. Whether a row is cut then depends on its structure and not on its length.
        const QString paragraphs = QStringLiteral("<p>uno due tre</p>").repeated(20);
        QTest::newRow("short body") << "<p>breve</p>"
                                    << "" << false;
        QTest::newRow("blocks at the top") << paragraphs << "" << true;
        // The style sheet comes first, then html, body and the div in their order, with capitals
        // and attributes kept. The head itself is not opened again.
        QTest::newRow("containers and the head's style opened again")
            << "<html><head><STYLE>p{color:red}</STYLE></head><Body><div class=\"WordSection1\">" +
                   paragraphs + "</div></body></html>"
            << "<STYLE>p{color:red}</STYLE><html><Body><div class=\"WordSection1\">" << true;
        // If the div were not opened again, the paragraphs after the first cut would lose
        // display:none and come into view.
        QTest::newRow("a hidden element stays around its content")
            << "<div style=\"display:none\">" + paragraphs + "</div><p>visibile</p>"
            << "<div style=\"display:none\">" << true;
        QTest::newRow("closed elements are not opened again")
            << "<div><b>x</b></div><span>y</span>" + paragraphs << "" << true;
        QTest::newRow("inside a table") << "<table><tr><td>" + paragraphs + "</td></tr></table>"
                                        << "" << false;
        QTest::newRow("inside a list") << "<ul><li>" + paragraphs + "</li></ul>"
                                       << "" << false;
        // The p is never closed, so each div after it counts as lying inside an open paragraph and
        // offers no place to cut.
        QTest::newRow("paragraph left open")
            << "<p>aperto" + QStringLiteral("<div>uno due tre</div>").repeated(20) << "" << false;
        QTest::newRow("in a comment") << "<!--" + paragraphs + "-->"
                                      << "" << false;
        QTest::newRow("in an attribute") << "<div title='" + paragraphs + "'>x</div>"
                                         << "" << false;
        QTest::newRow("in a script") << "<script>" + paragraphs + "</script>"
                                     << "" << false;
        // Forty spans are open at every paragraph, and each later part would have to open them all
        // again; at that depth the body is left whole.
        QTest::newRow("nested too deep")
            << QStringLiteral("<span>").repeated(40) + paragraphs << "" << false;
    }
    void bodyParts() {
        QFETCH(QString, html);
        QFETCH(QString, reopened);
        QFETCH(bool, cut);
        const std::vector<QString> parts = htmlBodyParts(html, 100, 100);
        QCOMPARE(parts.size() > 1, cut);
        // Rebuilds the body from the first part, which is used as it is, and the later parts
        // without what they opened again. A body left whole skips the loop and is compared
        // directly. Text lost, doubled or moved at a cut breaks the final comparison.
        QString joined = parts.front();
        for (size_t index = 1; index < parts.size(); ++index) {
            QVERIFY2(parts[index].startsWith(reopened + QStringLiteral("<p>")),
                     qPrintable(parts[index].left(120)));
            joined += parts[index].sliced(reopened.size());
        }
        QCOMPARE(joined, html);
    }

    // A body far longer than a screenful comes in parts and ends with every paragraph once and
    // in order, what the sender hid still hidden, the head's style in every part, a table of as
    // many rows as a part may hold whole in one part, and an inline picture that arrives late
    // reaching its own part and no other.
    void longBodyInParts() {
        constexpr int kParagraphs = 1500;
        QString html = QStringLiteral(
            "<html><head><style>.nota{color:#b91c1c}</style></head><body>"
            "<div class=\"WordSection1\"><div style=\"display:none\">");
        // The hidden paragraphs alone come to 75,000 characters (3000 times 25), so cuts can fall
        // among them, and each part that begins there has to open the hiding div again.
        html +=
            QStringLiteral("<p>NASCOSTO anteprima</p>").repeated(3000) + QStringLiteral("</div>");
        for (int n = 0; n < kParagraphs; ++n) {
            html += QStringLiteral("<p class=\"nota\">Paragrafo %1 del sopralluogo.%2</p>")
                        .arg(n)
                        .arg(n == 1200 ? QStringLiteral("<img src=\"cid:planimetria-nord\">")
                                       : QString());
            // Puts the table in the middle of the paragraphs, with exactly the highest number of
            // rows a part may hold, the largest that must still come out undivided.
            if (n == 700) {
                html += QStringLiteral("<table>");
                for (int row = 0; row < MessageCard::kMaxPartRows; ++row)
                    html += QStringLiteral("<tr><td>Riga %1</td><td>12 m²</td></tr>").arg(row);
                html += QStringLiteral("</table>");
            }
        }
        html += QStringLiteral("</div></body></html>");
        // The body is made here but the id is that of the demo message, so the service answers for
        // its attachments and the cid: in paragraph 1200 has a picture to find.
        const Rec message =
            Rec::of(Json{{"id", kThreadOpen.toStdString()},
                         {"from", {{"emailAddress", {{"name", "Studio Tecnico Adda"}}}}},
                         {"hasAttachments", true},
                         {"body", {{"contentType", "html"}, {"content", html.toStdString()}}}});
        window_->service.addRule(Json{
            {"method", "GET"},
            {"path",
             cardMessagePath(kThreadOpen,
                             "/attachments/" + kit::percentEncoded(u"AAMkAtt8/P+n=") + "/inline")
                 .toStdString()},
            {"action", "delay"},
            {"ms", 600},
            {"times", 1}});
        auto* card = new MessageCard({.accountId = 3, .message = message});
        window_->column->addWidget(card, 1);
        QVERIFY(waitUntil([&] { return card->sheet()->document()->revision() > 0; }));
        // A document's revision goes up with each change to it, so keeping the number now lets the
        // end of the test tell whether the first part was touched again.
        const int firstRevision = card->sheet()->document()->revision();

        // The parts and the pictures arrive independently, so both are waited for, with a longer
        // limit than usual because of the size of the body.
        QVERIFY(
            waitUntil([&] { return card->bodyComplete() && card->pictures().size() == 2; }, 20000));
        const std::vector<SafeHtmlView*>& parts = card->sheetParts();
        QVERIFY2(parts.size() > 2, qPrintable(QString::number(parts.size())));
        QString text;
        // The line break keeps the last paragraph of one part from running into the first of the
        // next.
        for (SafeHtmlView* view : parts) text += view->toPlainText() + u'\n';
        QVERIFY(!text.contains(QStringLiteral("NASCOSTO")));
        QCOMPARE(text.count(QStringLiteral("Paragrafo ")), kParagraphs);
        qsizetype at = -1;
        for (int n = 0; n < kParagraphs; ++n) {
            // The space after the number tells paragraph 1 from paragraph 10. A missing paragraph
            // gives -1, which is not above `at` even at the start, so this one comparison checks
            // both presence and order.
            const qsizetype found = text.indexOf(QStringLiteral("Paragrafo %1 ").arg(n));
            QVERIFY2(found > at, qPrintable(QString::number(n)));
            at = found;
        }

        const std::vector<SafeHtmlView*> withTable = partsHolding(card, QStringLiteral("Riga 0"));
        QCOMPARE(withTable.size(), size_t(1));
        QVERIFY(withTable.front()->toPlainText().contains(
            QStringLiteral("Riga %1").arg(MessageCard::kMaxPartRows - 1)));
        int tables = 0;
        // Qt keeps a table as a child frame of the document's root frame. One table with the full
        // number of rows shows that it was neither split nor rebuilt as two.
        for (QTextFrame* frame : withTable.front()->document()->rootFrame()->childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                ++tables;
                QCOMPARE(table->rows(), MessageCard::kMaxPartRows);
            }
        }
        QCOMPARE(tables, 1);

        SafeHtmlView* last = partsHolding(card, QStringLiteral("Paragrafo 1499 ")).front();
        QVERIFY(last != card->sheet());
        const QTextBlock block = last->document()->find(QStringLiteral("Paragrafo 1499 ")).block();
        // The colour comes from the .nota rule in the head, so finding it on the last paragraph
        // shows that the style sheet was carried to the last part.
        QCOMPARE(block.begin().fragment().charFormat().foreground().color(), QColor(0xb91c1c));

        // The picture came after the first part was on show, and only its part was made again.
        QCOMPARE(card->sheet()->document()->revision(), firstRevision);
        // Paragraph 1200 holds the image tag, so its part is the one that must have the picture,
        // filed under the data: address the card resolved it to.
        SafeHtmlView* withPicture = partsHolding(card, QStringLiteral("Paragrafo 1200 ")).front();
        const QVariant image = withPicture->document()->resource(
            QTextDocument::ImageResource,
            QUrl(card->pictures().value(QStringLiteral("planimetria-nord"))));
        QVERIFY(image.isValid());
    }

    // A plain body shows its text, or the preview when it has none, never read as markup.
    void plainBody() {
        // The content is empty, so the preview takes its place. Its tags must appear letter by
        // letter, which holds only while the label's format is plain text.
        auto* card = window_->add(new MessageCard(
            {.accountId = 3,
             .message = Rec::of(Json{{"id", "p1"},
                                     {"bodyPreview", "<b>Anteprima</b>"},
                                     {"body", {{"contentType", "text"}, {"content", ""}}}})}));
        QVERIFY(card->plainBody());
        QCOMPARE(card->plainBody()->text(), QStringLiteral("<b>Anteprima</b>"));
        QCOMPARE(card->plainBody()->textFormat(), Qt::PlainText);
        QVERIFY(test::textsIn(card).contains(QStringLiteral("—")));
    }
};

// As the class is defined in this .cpp file, its moc output is included after the definition,
// which it needs to have seen.
VELLUTARA_TEST_MAIN(TestMessageCard)
#include "tst_message_card.moc"
