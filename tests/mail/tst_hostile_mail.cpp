// The reader and the signature preview over the small hostile mails of a user's test, fetched
// from the stand-in as any message: markup hidden in elements whose content a browser reads as
// text (a textarea around nested tables, thousands of divs) is left out with its content and
// never reaches Qt's layout, tables nest within the limit however their tags are written, and
// a long plain body comes in parts as it is read, every line once and in order.

#include "controls/html_filter.h"
#include "controls/html_lengths.h"
#include "controls/safe_html_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/picture_decode.h"
#include "dialogs.h"
#include "hostile_mail.h"
#include "hostile_pictures.h"
#include "labelled.h"
#include "mail_window.h"
#include "screens/mail/compose_window.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/message_card.h"
#include "screens/mail/signature_dialog.h"
#include "suite_main.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kHostileId = QStringLiteral("AAMkHostile/Test=");
const QString kHostileMarker = QStringLiteral("SEGRETO");

// How deep tables nest in a document: what Qt's layout pays for twice over with each level.
int tableDepth(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames()) {
        const int below = tableDepth(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0);
        deepest = std::max(deepest, below);
    }
    return deepest;
}

// Whether Qt, reading `html`, puts any text in an element nested deeper than the filter
// allows: a style sheet colours what stands under more than kMaxElementDepth elements.
bool nestsTextPastTheLimit(const QString& html) {
    const QColor deep(1, 2, 3);
    QTextDocument document;
    document.setDefaultStyleSheet(QStringLiteral("* ").repeated(html::kMaxElementDepth + 1) +
                                  QStringLiteral("{ color: %1; }").arg(deep.name()));
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().foreground().color() == deep)
                return true;
        }
    }
    return false;
}

// What the parts of an HTML body on show hold: their text as Qt keeps it (a picture one
// object character, a line break one line separator), their blocks and characters.
struct ShownHtml {
    QString raw;
    int blocks = 0;
    qsizetype characters = 0;
};
ShownHtml shownHtmlOf(const MessageCard* card) {
    ShownHtml shown;
    for (const SafeHtmlView* part : card->sheetParts()) {
        shown.raw += part->document()->toRawText();
        shown.blocks += part->document()->blockCount();
        shown.characters += part->document()->characterCount();
    }
    return shown;
}

QString plainOf(const std::vector<QLabel*>& parts) {
    QString text;
    for (const QLabel* part : parts) text += part->text();
    return text;
}

}  // namespace

class TestHostileMail : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;

    // The reader on the message filed with `contentType` and `content`, with its one card.
    MessageCard* openFiled(const QString& contentType, const QString& content) {
        test::hostile::fileInInbox(window_->service.service().store(), test::MailWindow::kUfficio,
                                   test::hostile::message(kHostileId, contentType, content));
        auto* reader =
            window_->add(new MailReader({.accountId = test::MailWindow::kUfficio,
                                         .message = Rec::of(Json{{"id", kHostileId.toStdString()}}),
                                         .folder = QStringLiteral("inbox")}));
        if (!waitUntil([reader] { return !reader->isLoading() && !reader->cards().empty(); }))
            return nullptr;
        reader_ = reader;
        return reader->cards().front();
    }
    MailReader* reader_ = nullptr;

    // The reader on the message `id` filed with the HTML `body` and listed as having
    // attachments (its inline pictures among them), with its one card.
    MessageCard* openListed(const QString& id, const QString& body) {
        test::hostile::fileInInbox(window_->service.service().store(), test::MailWindow::kUfficio,
                                   test::hostile::message(id, QStringLiteral("html"), body));
        auto* reader = window_->add(new MailReader(
            {.accountId = test::MailWindow::kUfficio,
             .message = Rec::of(Json{{"id", id.toStdString()}, {"hasAttachments", true}}),
             .folder = QStringLiteral("inbox")}));
        if (!waitUntil([reader] { return !reader->isLoading() && !reader->cards().empty(); }))
            return nullptr;
        return reader->cards().front();
    }

private Q_SLOTS:
    void init() {
        MailReadCache::instance().clear();
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
    }
    void cleanup() {
        reader_ = nullptr;
        window_.reset();
    }

    // Each element whose content a browser reads as text goes with that content, tables and
    // all, while the text around it stays; the report's own two bodies among them.
    void rawTextElementsLeftOut_data() {
        QTest::addColumn<QString>("hostile");
        for (const char* element : {"textarea", "iframe", "xmp", "noembed", "noframes", "title"}) {
            QTest::addRow("%s around 12 tables", element)
                << test::hostile::rawAroundTables(QLatin1String(element), 12, kHostileMarker);
        }
        QTest::newRow("TEXTAREA in capitals, end tag in lower case")
            << test::hostile::rawAroundTables(QStringLiteral("TEXTAREA"), 12, kHostileMarker)
                   .replace(QStringLiteral("</TEXTAREA>"), QStringLiteral("</textarea>"));
        QTest::newRow("the 682-byte body") << test::hostile::textareaTables().replace(
            QStringLiteral(">x<"), u'>' + kHostileMarker + u'<');
        QTest::newRow("10 000 divs in a textarea")
            << test::hostile::textareaDivs(10000, kHostileMarker);
    }
    void rawTextElementsLeftOut() {
        QFETCH(QString, hostile);
        MessageCard* card =
            openFiled(QStringLiteral("html"),
                      QStringLiteral("<p>Buongiorno,</p>") + hostile +
                          QStringLiteral("<table><tr><td>Cordiali saluti</td></tr></table>"));
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        QString text;
        int depth = 0;
        for (const SafeHtmlView* part : card->sheetParts()) {
            text += part->toPlainText();
            depth = std::max(depth, tableDepth(part->document()->rootFrame()));
        }
        QVERIFY2(text.contains(QStringLiteral("Buongiorno,")), qPrintable(text.left(200)));
        QVERIFY(text.contains(QStringLiteral("Cordiali saluti")));
        QVERIFY(!text.contains(kHostileMarker));
        // The sender's own table after it, and none of those inside.
        QCOMPARE(depth, 1);
    }

    // Tables nest no deeper than the filter allows however their tags are written: a name Qt
    // reads as "table" but the filter would not (an entity, an equals sign or a Unicode blank
    // in it) loses its tag, the text inside staying, and Qt gathers the rows left without a
    // table into one; a cell outside any table, which Qt wraps in a table of its own, counts
    // as one, and so does the table Qt makes for each cell with no row around it, whose end
    // tag ends that table and not the one written; an end tag Qt ignores (its element no
    // longer holds the rows Qt moved to their table) ends no table; a name is read to a slash
    // only before '>', as Qt reads it; a '<' with a blank or another '<' after it starts a tag
    // for Qt, so it goes to its '>'; a row ends the cell it is written in, as Qt hangs it on
    // its table; and a tag goes on to the '>' Qt ends it at, past one in a quoted attribute
    // name or after a backslash and a single quote.
    void tablesNestWithinTheLimit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("open");
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("shown");
        const int limit = html::kMaxTableDepth;
        QTest::newRow("one level past the limit") << ""
                                                  << "<table>" << limit + 1 << limit << true;
        QTest::newRow("entity in the name") << ""
                                            << "<tab&#108;e>" << 12 << 1 << true;
        QTest::newRow("equals sign after the name") << ""
                                                    << "<table=x>" << 12 << 1 << true;
        QTest::newRow("no-break space after the name") << ""
                                                       << "<table\u00a0x>" << 12 << 1 << true;
        QTest::newRow("a cell outside any table before them")
            << "<td>Nota</td>"
            << "<table>" << limit + 1 << limit << true;
        QTest::newRow("an end tag across the rows it held")
            << "<table><ta><tr><td><table><tr><td></ta>"
            << "<table>" << limit << limit << true;
        QTest::newRow("a slash in the name before an open quote")
            << "<e/o=\""
            << "<table>" << limit + 1 << limit << true;
        QTest::newRow("a slash in an end tag's name") << "<table><tr><td></table/r>"
                                                      << "<table>" << limit << limit << true;
        QTest::newRow("a cell with no row, whose table's end tag Qt ignores")
            << "<table><td>Nota</td></table>"
            << "<table>" << limit << limit << true;
        QTest::newRow("a second cell with no row after the first one's table ended")
            << "<table><td></table><td>"
            << "<table>" << limit - 1 << limit << true;
        QTest::newRow("a blank after '<'") << ""
                                           << "< table>" << 12 << 1 << true;
        QTest::newRow("a stray '<' before a style sheet left open")
            << "<<style>"
            << "<table>" << limit + 1 << limit << true;
        QTest::newRow("a cell after a row that ended inside a cell")
            << "<td><tr></tr><td>"
            << "<table>" << limit - 1 << limit << true;
        QTest::newRow("end tags in a quoted attribute name")
            << "<table><tr><td><table><tr><td><p \"x></td></tr></table></td></tr></table>\">"
            << "<table>" << limit << limit << true;
        QTest::newRow("end tags after a backslash and a quote")
            << "<table><tr><td><table><tr><td><p title='\\'></td></tr></table></td></tr></table>'>"
            << "<table>" << limit << limit << true;
    }
    void tablesNestWithinTheLimit() {
        QFETCH(QString, before);
        QFETCH(QString, open);
        QFETCH(int, levels);
        QFETCH(int, depth);
        QFETCH(bool, shown);
        const QString body = QStringLiteral("<p>Buongiorno</p>") + before +
                             (open + QStringLiteral("<tr><td>")).repeated(levels) + kHostileMarker +
                             QStringLiteral("</td></tr></table>").repeated(levels);
        MessageCard* card = openFiled(QStringLiteral("html"), body);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        const QString text = card->sheet()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Buongiorno")));
        QCOMPARE(text.contains(kHostileMarker), shown);
        QCOMPARE(tableDepth(card->sheet()->document()->rootFrame()), depth);
    }

    // The cells of tables nested too deep lose their tags but stay apart: the text of one does
    // not run into the next's, however the cells stand, side by side or one in another.
    void cellsOfFlattenedTablesStayApart_data() {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QStringList>("shown");
        const int past = html::kMaxTableDepth + 4;
        QString chain;
        for (int level = 1; level <= past; ++level)
            chain += QStringLiteral("<table><tr><td>Inoltro %1.").arg(level);
        QTest::newRow("one in another")
            << chain
            << QStringList{QStringLiteral("Inoltro %1. Inoltro %2.")
                               .arg(html::kMaxTableDepth)
                               .arg(html::kMaxTableDepth + 1),
                           QStringLiteral("Inoltro %1. Inoltro %2.").arg(past - 1).arg(past)};
        QTest::newRow("side by side, in rows")
            << QStringLiteral("<table><tr><td>").repeated(html::kMaxTableDepth) +
                   QStringLiteral(
                       "<table><tr><td>Voce</td><td>Importo</td></tr>"
                       "<tr><td>Ponteggio</td><td>1.200,00</td></tr></table>")
            << QStringList{QStringLiteral("Voce Importo Ponteggio 1.200,00")};
    }
    void cellsOfFlattenedTablesStayApart() {
        QFETCH(QString, inner);
        QFETCH(QStringList, shown);
        MessageCard* card =
            openFiled(QStringLiteral("html"), QStringLiteral("<p>Buongiorno</p>") + inner);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        const QString text = card->sheet()->toPlainText().simplified();
        for (const QString& words : shown) QVERIFY2(text.contains(words), qPrintable(text));
        QCOMPARE(tableDepth(card->sheet()->document()->rootFrame()), html::kMaxTableDepth);
    }

    // Elements a browser reads as empty but Qt keeps open around what follows, and options,
    // which Qt nests in one another, count towards the element limit as Qt nests them: the tags
    // past it go and the text stays, so Qt never reads text nested deeper than the limit (nor
    // spends seconds reading thousands of them). A paragraph in a div, and a list item in a
    // bold one, end nothing for Qt, and count too. A line break or a picture, empty as it is,
    // stands in Qt's text under all the elements around it and its own: one at the limit goes.
    void elementsNestWithinTheLimit_data() {
        QTest::addColumn<QString>("tag");
        for (const char* tag :
             {"<input>", "<wbr>", "<col>", "<area>", "<base>", "<basefont>", "<bgsound>", "<embed>",
              "<frame>", "<image>", "<param>", "<option>", "<INPUT type=checkbox>", "<p><div>",
              "<li><b>", "<center><br>", "<input><br>", "<b><img src='cid:x'>"}) {
            QTest::newRow(tag) << QString::fromLatin1(tag);
        }
    }
    void elementsNestWithinTheLimit() {
        QFETCH(QString, tag);
        const QString body = QStringLiteral("<p>Buongiorno</p>") +
                             tag.repeated(html::kMaxElementDepth + 44) + kHostileMarker;
        MessageCard* card = openFiled(QStringLiteral("html"), body);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        // Hundreds of list items come in more than one part.
        QString text;
        for (const SafeHtmlView* part : card->sheetParts()) text += part->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Buongiorno")));
        QVERIFY2(text.contains(kHostileMarker), qPrintable(text.left(200)));
        // What the view hands Qt, read by Qt as the view reads it.
        const QString shown = html::filteredMailHtml(body, 1 << 20);
        QVERIFY(shown.contains(kHostileMarker));
        QVERIFY(!nestsTextPastTheLimit(shown));
    }

    // A paragraph ends the one open around it through the inline elements between, as Qt reads
    // it, so a bold paragraph after another one nests no deeper: each keeps its tags and stands
    // as a paragraph of its own, however many there are.
    void paragraphsEndWhereQtEndsThem() {
        const int count = html::kMaxElementDepth + 44;
        QString body;
        for (int line = 0; line < count; ++line) body += QStringLiteral("<p><b>Riga %1").arg(line);
        MessageCard* card = openFiled(QStringLiteral("html"), body);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        const QTextDocument* document = card->sheet()->document();
        QCOMPARE(document->blockCount(), count);
        const QTextBlock last = document->lastBlock();
        QCOMPARE(last.text(), QStringLiteral("Riga %1").arg(count - 1));
        QCOMPARE(last.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    }

    // A paragraph written in a row ends, for Qt, the paragraph around that row's table, and the
    // table with it: the filter reads it so, and keeps the tables and the text within the limit
    // however often it is written. Where the filter still reads malformed markup otherwise than
    // Qt (a table Qt ends inside a table with no cell leaves what follows in its last cell),
    // Qt's own reading of what the filter keeps holds the limit: the tags of a level or two more
    // go and the text stays, or when that is not enough the mail goes from where Qt would nest
    // too deep.
    void tablesQtReadsOtherwiseWithinTheLimit_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("shown");
        const QString paragraphInARow = QStringLiteral("<p><table><tr><p></tr><td>");
        QTest::newRow("once")
            << QStringLiteral("<table><tr><td>") + paragraphInARow +
                   QStringLiteral("<table><tr><td>").repeated(html::kMaxTableDepth - 1)
            << true;
        QTest::newRow("at every level")
            << QStringLiteral("<table><tr><td>") + paragraphInARow.repeated(12) << true;
        QTest::newRow("cells with no row, each after the table Qt made for the one before")
            << QStringLiteral("<table>") + QStringLiteral("<td></table>").repeated(3) +
                   QStringLiteral("<td>") + QStringLiteral("<table><tr><td>").repeated(6)
            << true;
        QTest::newRow("the same at every level")
            << (QStringLiteral("<table>") + QStringLiteral("<td></table>").repeated(3) +
                QStringLiteral("<td>"))
                   .repeated(6)
            << false;
    }
    void tablesQtReadsOtherwiseWithinTheLimit() {
        QFETCH(QString, markup);
        QFETCH(bool, shown);
        MessageCard* card = openFiled(
            QStringLiteral("html"), QStringLiteral("<p>Buongiorno</p>") + markup + kHostileMarker);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        const QString text = card->sheet()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Buongiorno")));
        QCOMPARE(text.contains(kHostileMarker), shown);
        QCOMPARE(tableDepth(card->sheet()->document()->rootFrame()), html::kMaxTableDepth);
    }

    // Given "<!--StartFragment-->", Qt reads only from there, in an attribute's value as
    // anywhere: the filter reads from there too, so the tables written in that value nest no
    // deeper than the limit, and the text before it goes as Qt would not show it.
    void fragmentMarkerReadAsQtReadsIt() {
        const int levels = 12;
        const QString body = QStringLiteral("<p>Buongiorno</p><p title='<!--StartFragment-->") +
                             QStringLiteral("<table><tr><td>").repeated(levels) + kHostileMarker +
                             QStringLiteral("</td></tr></table>").repeated(levels) +
                             QStringLiteral("'>Cordiali saluti</p>");
        MessageCard* card = openFiled(QStringLiteral("html"), body);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        const QString text = card->sheet()->toPlainText();
        QVERIFY2(text.contains(kHostileMarker), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Cordiali saluti")));
        QVERIFY(!text.contains(QStringLiteral("Buongiorno")));
        QCOMPARE(tableDepth(card->sheet()->document()->rootFrame()), html::kMaxTableDepth);
    }

    // The signature preview uses the same view: a stored signature holding the 682-byte body
    // shows its own text and nothing of what the textarea held.
    void signatureLeavesRawTextOut() {
        window_->service.service().store().area(QStringLiteral("mailbox"))["signatures"]["3"] =
            (QStringLiteral("<p>Giulia Ferri</p>") +
             test::hostile::textareaTables().replace(QStringLiteral(">x<"),
                                                     u'>' + kHostileMarker + u'<'))
                .toStdString();
        showSignatureDialog(window_->page, test::MailWindow::kUfficio);
        SignatureDialog* dialog = test::loadedSignatureDialog();
        QVERIFY(dialog);
        const QString text = dialog->preview()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Giulia Ferri")), qPrintable(text));
        QVERIFY(!text.contains(kHostileMarker));
        QCOMPARE(tableDepth(dialog->preview()->document()->rootFrame()), 0);
    }

    // The report's 5 MB plain body: the card shows at once with a screenful or two of it, in
    // labels of at most kPlainPartChars, not the whole text in one.
    void longPlainBodyOpensWithItsStart() {
        const QString body = test::hostile::longPlainText();
        MessageCard* card = openFiled(QStringLiteral("text"), body);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->plainBody() && card->plainBody()->isVisible(); }));
        test::settle(300);
        const std::vector<QLabel*>& parts = card->plainParts();
        QVERIFY(!parts.empty());
        for (const QLabel* part : parts)
            QVERIFY2(part->text().size() <= MessageCard::kPlainPartChars,
                     qPrintable(QString::number(part->text().size())));
        QVERIFY2(parts.size() <= 12, qPrintable(QString::number(parts.size())));
        QVERIFY(!card->bodyComplete());
        QVERIFY(body.startsWith(parts.front()->text()));
        QVERIFY(parts.front()->text().startsWith(QStringLiteral("Riga 0: sopralluogo")));
        QCOMPARE(parts.front()->accessibleName(), QStringLiteral("Testo del messaggio"));
    }

    // Read to its end, a long plain body has given every character once and in order, cut at
    // line breaks where there are any and anywhere in one line that has none.
    void longPlainBodyReadToItsEnd_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("lines") << test::hostile::longPlainText(96 * 1024);
        QTest::newRow("one line") << test::hostile::longPlainLine(40 * 1024);
    }
    void longPlainBodyReadToItsEnd() {
        QFETCH(QString, body);
        MessageCard* card = openFiled(QStringLiteral("text"), body);
        QVERIFY(card);
        QScrollBar* bar = reader_->conversation()->verticalScrollBar();
        for (int page = 0; page < 200 && !card->bodyComplete(); ++page) {
            bar->setValue(bar->maximum());
            test::settle(20);
        }
        QVERIFY(card->bodyComplete());
        const std::vector<QLabel*>& parts = card->plainParts();
        QVERIFY2(parts.size() > 4, qPrintable(QString::number(parts.size())));
        for (const QLabel* part : parts)
            QVERIFY(part->text().size() <= MessageCard::kPlainPartChars);
        // A cut at a line break leaves the break out, as the edge between two labels is one.
        QString joined = plainOf(parts);
        QString original = body;
        if (body.contains(u'\n')) {
            QCOMPARE(joined.count(u'\n'), original.count(u'\n') - qsizetype(parts.size()) + 1);
            joined.remove(u'\n');
            original.remove(u'\n');
        }
        QCOMPARE(joined.size(), original.size());
        QVERIFY(joined == original);
    }

    // Lengths, spans and head elements.

    // Every length Qt lays out by is held within bounds, in any unit and wherever it is written
    // (a style, a style sheet, an attribute), so the document stays a mail's size: five
    // paragraphs with a line height of two million pixels (the report's 185 bytes) never lay
    // out, and the rest make a document millions of pixels tall or wide, or negative.
    void lengthsHeldWithinBounds_data() {
        using test::hostile::styledParagraphs;
        QTest::addColumn<QString>("body");
        const QString text = kHostileMarker;
        QTest::newRow("line height in pixels, the report's body")
            << styledParagraphs(QStringLiteral("line-height:2000000px"), 5, text);
        QTest::newRow("line height in percent")
            << styledParagraphs(QStringLiteral("line-height:20000000%"), 5, text);
        QTest::newRow("line height as a multiple")
            << styledParagraphs(QStringLiteral("LINE-HEIGHT: 100000"), 5, text);
        QTest::newRow("line height with an exponent")
            << styledParagraphs(QStringLiteral("line-height:1e6px"), 5, text);
        QTest::newRow("line height in a style sheet")
            << QStringLiteral("<style>p { line-height: 1000000px }</style>") +
                   QStringLiteral("<p>%1</p>").arg(text).repeated(5);
        QTest::newRow("an escaped property name")
            << styledParagraphs(QStringLiteral("color:red;line\\-height:1000000px"), 5, text);
        QTest::newRow("top margins in centimetres")
            << styledParagraphs(QStringLiteral("margin-top:20000cm"), 5, text);
        QTest::newRow("text indent in points")
            << styledParagraphs(QStringLiteral("text-indent:1000000pt"), 1, text);
        QTest::newRow("letter spacing in em")
            << styledParagraphs(QStringLiteral("letter-spacing:100000em"), 1, text);
        QTest::newRow("cell padding attribute")
            << QStringLiteral("<table cellpadding=1000000><tr><td>%1</td></tr></table>").arg(text);
        QTest::newRow("a table's width attribute")
            << QStringLiteral("<table width=3000000><tr><td>%1</td></tr></table>").arg(text);
        QTest::newRow("an image's height attribute")
            << QStringLiteral("<p>%1</p><img width=10 height=5000000>").arg(text);
        // Qt stops reading attributes at one whose name it reads as empty; had the attribute
        // that goes taken the rest with it, Qt would read "cellspacing" the value of "=1" and
        // go on to the lengths after it.
        QTest::newRow("cell padding past an attribute left out")
            << QStringLiteral(
                   "<table cellspacing cellpadding=x=1 cellpadding=1e7><tr><td>%1"
                   "</td></tr></table>")
                   .arg(text);
        QTest::newRow("an image's height past an attribute left out")
            << QStringLiteral("<p>%1</p><img src=cid:a alt height=x=1 height=5000000 width=10>")
                   .arg(text);
        QTest::newRow("the fuzzer's tables, pictures and rules")
            << test::hostile::lengthsPastAnAttributeLeftOut(text);
    }
    void lengthsHeldWithinBounds() {
        QFETCH(QString, body);
        MessageCard* card = openFiled(QStringLiteral("html"), body);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        QVERIFY(card->sheet()->toPlainText().contains(kHostileMarker));
        const QSizeF size = card->sheet()->document()->size();
        // Five lines at the largest line height and margins, or a table of the largest width
        // and padding, fit well within this; what the report's bodies made is hundreds of times
        // larger.
        const double most = 4 * html::kMaxSizePx;
        QVERIFY2(
            size.width() > 0 && size.width() <= most && size.height() > 0 && size.height() <= most,
            qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }

    // Ordinary mail keeps its lengths, spans and entities as written: an Outlook reply and a
    // newsletter's table come through the filter unchanged.
    void ordinaryLengthsKeptAsWritten() {
        const QString outlook = QStringLiteral(
            "<p class=MsoNormal style='margin:0cm;margin-bottom:.0001pt;font-size:11.0pt;"
            "font-family:&quot;Calibri&quot;,sans-serif;line-height:115%'>Buongiorno,<o:p></o:p>"
            "</p><div style='border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm "
            "0cm'><p style='font:bold 14px/1.4 Arial;text-indent:-18.0pt'>Da: Ufficio</p></div>");
        const QString newsletter = QStringLiteral(
            "<style>td { padding: 12px 24px; line-height: 22px } h1 { font-size: 28px }</style>"
            "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
            "style=\"max-width:600px;width:100%\"><tr><td colspan=\"2\" height=\"40\">"
            "<h1>Offerte</h1></td></tr><tr><td width=\"50%\" rowspan=\"2\">"
            "<img src=\"cid:logo\" width=\"280\" height=\"120\"></td><td>Ponteggi</td></tr>"
            "<tr><td style=\"font-size:13px;letter-spacing:.5px\">Consegna in 48 ore</td></tr>"
            "</table>");
        // A long one too, as many blocks as a part of a body holds: its lengths are far below
        // the share of the height each block may take.
        for (const QString& mail : {outlook, newsletter, newsletter.repeated(60)})
            QCOMPARE(html::filteredMailHtml(mail, 1 << 20), mail);
    }

    // Each length within its bounds, thousands of blocks add up: 4 000 paragraphs at the
    // largest font, line and margins laid out 6.8 million pixels tall, and twelve thousand
    // never finished laying out. The reader cuts a body into parts of fewer blocks; a signature
    // or any other text the filter serves is not cut so. The bounds on heights shrink to the
    // share each block may take, so the text lays out within what Qt lays out, all there.
    void manyTallBlocksStayWithinWhatQtLaysOut_data() {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("count");
        QTest::newRow("paragraphs in a style sheet")
            << test::hostile::tallParagraphs(0, QString()) << QStringLiteral("<p>x") << 4000;
        QTest::newRow("lines of a paragraph's style")
            << QStringLiteral("<p style='font-size:128px;line-height:1000%'>")
            << QStringLiteral("x<br>") << 3300;
    }
    void manyTallBlocksStayWithinWhatQtLaysOut() {
        QFETCH(QString, opening);
        QFETCH(QString, block);
        QFETCH(int, count);
        const QString shown =
            html::filteredMailHtml(opening + block.repeated(count) + kHostileMarker, 1 << 20);
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setHtml(shown);
        QCOMPARE(document.toPlainText().count(u'x'), count);
        QVERIFY(document.toPlainText().contains(kHostileMarker));
        for (const int width : {600, 320}) {
            document.setTextWidth(width);
            const double height = document.size().height();
            QVERIFY2(height < double(1 << 22), qPrintable(QString::number(height)));
        }
    }

    // Qt lays out what stands in a table once more for each table around it, so that within
    // the limit on tables, 1 500 cells eight tables deep took over ten seconds to show, and 900
    // lines of text two. What a part of a body holds that deep costs Qt 2^8 times the same
    // outside tables: past what Qt lays out in a step, the innermost tables go, their tags and
    // not their text, until the rest costs no more. A few cells stay eight deep.
    void contentDeepInTablesNestsWhereQtLaysItOutInAStep_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("shallower");
        const QString x = QStringLiteral("x");
        QTest::newRow("a few cells") << QStringLiteral("<td>x") << 10 << x << false;
        QTest::newRow("cells") << QStringLiteral("<td>x") << 1500 << x << true;
        QTest::newRow("line breaks") << QStringLiteral("x<br>") << 900 << x << true;
        QTest::newRow("paragraphs") << QStringLiteral("<p>x") << 1500 << x << true;
        QTest::newRow("rules") << QStringLiteral("x<hr>") << 1500 << x << true;
        QTest::newRow("words") << QStringLiteral("parola ") << 3000 << QStringLiteral("parola")
                               << true;
    }
    void contentDeepInTablesNestsWhereQtLaysItOutInAStep() {
        QFETCH(QString, block);
        QFETCH(int, count);
        QFETCH(QString, word);
        QFETCH(bool, shallower);
        MessageCard* card = openFiled(
            QStringLiteral("html"),
            test::hostile::deepInTables(block, count, html::kMaxTableDepth, kHostileMarker));
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        QString text;
        int deepest = 0;
        for (const SafeHtmlView* part : card->sheetParts()) {
            text += part->toPlainText();
            deepest = std::max(deepest, tableDepth(part->document()->rootFrame()));
        }
        QVERIFY(text.contains(QStringLiteral("Buongiorno")));
        QCOMPARE(text.count(word), count);
        QVERIFY(text.contains(kHostileMarker));
        if (shallower)
            QVERIFY2(deepest < html::kMaxTableDepth, qPrintable(QString::number(deepest)));
        else
            QCOMPARE(deepest, html::kMaxTableDepth);
    }

    // A cell's spans are held within the rows and columns its table has: the report's cell
    // spanning 65 535 columns and rows over 1 000 rows made a table of 65 million cells, over
    // a minute and 2 GB. Spans within the table stay as written. A long table comes in parts
    // of at most MessageCard::kMaxPartRows rows, each a table of its own, which holds the spans
    // that begin in it.
    void spansHeldWithinTheTable_data() {
        QTest::addColumn<int>("colspan");
        QTest::addColumn<int>("rowspan");
        QTest::addColumn<int>("rows");
        QTest::newRow("the report's") << 65535 << 65535 << 1000;
        QTest::newRow("columns past the table") << 65535 << 1 << 40;
        QTest::newRow("rows past the table") << 1 << 65535 << 40;
        QTest::newRow("within the table") << 2 << 3 << 5;
    }
    void spansHeldWithinTheTable() {
        QFETCH(int, colspan);
        QFETCH(int, rowspan);
        QFETCH(int, rows);
        MessageCard* card =
            openFiled(QStringLiteral("html"),
                      QStringLiteral("<p>Buongiorno</p>") +
                          test::hostile::spanningTable(colspan, rowspan, rows, kHostileMarker));
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete() || card->bodyCut(); }));
        QVERIFY(card->sheet()->toPlainText().contains(kHostileMarker));
        const QList<QTextFrame*> frames = card->sheet()->document()->rootFrame()->childFrames();
        QCOMPARE(frames.size(), 1);
        const auto* table = qobject_cast<const QTextTable*>(frames.front());
        QVERIFY(table);
        const int partRows = std::min(rows, MessageCard::kMaxPartRows);
        QCOMPARE(table->rows(), partRows);
        // Two columns written; the rows under a cell spanning rows move theirs to the right.
        QVERIFY2(table->columns() <= 4, qPrintable(QString::number(table->columns())));
        const QTextTableCell spanning = table->cellAt(0, 0);
        QCOMPARE(spanning.columnSpan(), std::min(colspan, 2));
        QCOMPARE(spanning.rowSpan(), std::min(rowspan, partRows));
    }

    // Elements counted as Qt nests them where it hangs them otherwise than a browser: a
    // paragraph in a table's caption nests there, as one in a cell does, rather than ending a
    // paragraph around the table; and a cell of a table too deep, whose tags go, keeps what it
    // holds open past its end tag, which goes too. Their tags past the limit go, and Qt reads
    // no text deeper.
    void elementsQtHangsElsewhereNestWithinTheLimit_data() {
        QTest::addColumn<QString>("markup");
        QTest::newRow("paragraphs in captions")
            << QStringLiteral("<p><table><caption>").repeated(90);
        QTest::newRow("a cell of a table too deep, ended around what it holds")
            << QStringLiteral(
                   "<td><table><tr><table><table><tr><table><table><table><tr><table>"
                   "<table><td><option><r></td>") +
                   QStringLiteral("<option>").repeated(html::kMaxElementDepth + 44);
    }
    void elementsQtHangsElsewhereNestWithinTheLimit() {
        QFETCH(QString, markup);
        const QString body = QStringLiteral("<p>Buongiorno</p>") + markup + kHostileMarker;
        MessageCard* card = openFiled(QStringLiteral("html"), body);
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        const QString text = card->sheet()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Buongiorno")));
        QVERIFY(text.contains(kHostileMarker));
        QVERIFY(tableDepth(card->sheet()->document()->rootFrame()) <= html::kMaxTableDepth);
        QVERIFY(!nestsTextPastTheLimit(html::filteredMailHtml(body, 1 << 20)));
    }

    // Qt hides what a head or a link holds and keeps both open to an end tag a link never has,
    // so a link in a body hid the rest of the mail: the text after each element a page's head
    // holds shows, whether Qt reads it as empty, as hidden, or as style.
    void textAfterHeadElementsShown_data() {
        QTest::addColumn<QString>("element");
        for (const char* element :
             {"<link rel=stylesheet href=x>",
              "<LINK REL='stylesheet' HREF='https://esempio.it/a.css'>",
              "<link rel=stylesheet href=x/>", "<head>", "<head><style>p { color: red }</style>",
              "<head><meta charset=utf-8></head>", "<meta charset=utf-8>",
              "<base href='https://esempio.it/'>", "<title>Offerta</title>",
              "<style>p { color: red }</style>", "<script>apri()</script>"}) {
            QTest::newRow(element) << QString::fromLatin1(element);
        }
    }
    void textAfterHeadElementsShown() {
        QFETCH(QString, element);
        MessageCard* card =
            openFiled(QStringLiteral("html"), QStringLiteral("<p>Buongiorno</p>") + element +
                                                  QStringLiteral("<p>%1</p>").arg(kHostileMarker));
        QVERIFY(card);
        QVERIFY(waitUntil([card] { return card->bodyComplete(); }));
        const QString text = card->sheet()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Buongiorno")));
        QVERIFY2(text.contains(kHostileMarker), qPrintable(text));
    }

    // Long HTML bodies of ordinary size ------------------------------------------------------

    // A body whose lists, table rows, pictures, line breaks or one long word Qt would take
    // seconds (and hundreds of megabytes) to lay out stops after a few parts with the line that
    // says so; what is on show is bounded by what those parts may hold, not by the body; each
    // press on the line's button shows the next parts, and pressed until the line goes, the
    // whole body has been shown, every unit once, ending with its closing.
    void longHtmlBodyCutWithALine_data() {
        QTest::addColumn<QString>("body");
        // What each unit leaves in the documents' raw text, and how many the body holds.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("units");
        // Bounds on what the first step may show: blocks and characters of the documents.
        QTest::addColumn<int>("maxBlocks");
        QTest::addColumn<qsizetype>("maxCharacters");
        const int steps = MessageCard::kPartsPerStep;
        // A few blocks a part for the greeting, what each part opens again and the block Qt
        // puts after a table.
        const int slack = 8 * steps;
        QTest::newRow("one word of 100 000 characters")
            << test::hostile::htmlOneWord(100000) << QStringLiteral("0123456789abcdefghij") << 5000
            << slack << qsizetype(steps * MessageCard::kMaxWordChars + 64 * steps);
        QTest::newRow("3 000 list items")
            << test::hostile::htmlListItems(3000) << QStringLiteral("del computo") << 3000
            << steps * MessageCard::kMaxPartItems + slack << qsizetype(MessageCard::kMaxPartChars);
        QTest::newRow("3 000 pictures")
            << test::hostile::htmlPictures(3000) << QString(QChar::ObjectReplacementCharacter)
            << 3000 << slack << qsizetype(steps * MessageCard::kMaxPartPictures + 64 * steps);
        QTest::newRow("a table of 600 rows")
            << test::hostile::htmlTableRows(600) << QStringLiteral("Fornitura") << 600
            << steps * MessageCard::kMaxPartRows * 4 + slack
            << qsizetype(MessageCard::kMaxPartChars);
        QTest::newRow("20 000 line breaks")
            << test::hostile::htmlLineBreaks(20000) << QString(QChar::LineSeparator) << 20000
            << slack << qsizetype(steps * MessageCard::kMaxPartLines + 64 * steps);
    }
    void longHtmlBodyCutWithALine() {
        QFETCH(QString, body);
        QFETCH(QString, unit);
        QFETCH(int, units);
        QFETCH(int, maxBlocks);
        QFETCH(qsizetype, maxCharacters);
        const QString id = QStringLiteral("AAMkHostile/Long=");
        if (body.contains(QStringLiteral("cid:")))
            test::hostile::fileInlinePicture(window_->service.service().store(), id);
        MessageCard* card = openListed(id, body);
        QVERIFY(card);
        // The line's text, on show.
        const auto cutLine = [card]() -> ToneText* {
            const auto* line = card->findChild<QWidget*>(QStringLiteral("taglio"));
            auto* text = line ? line->findChild<ToneText*>() : nullptr;
            return text && text->isVisible() ? text : nullptr;
        };
        const auto more = [card] {
            return test::labelled<VButton>(card, MessageCard::showMoreLabel());
        };
        // The body stops growing: whole, or cut with the line under it.
        QVERIFY(waitUntil([&] { return card->bodyComplete() || more(); }, 60000));
        QVERIFY2(more(), "the body was shown whole, with no line offering the rest");
        QVERIFY(cutLine());
        QVERIFY2(cutLine()->text().startsWith(
                     QStringLiteral("Il messaggio è troppo lungo per essere mostrato per intero")),
                 qPrintable(cutLine()->text()));
        const ShownHtml first = shownHtmlOf(card);
        QVERIFY(first.raw.startsWith(QStringLiteral("Buongiorno,")));
        QVERIFY(!first.raw.contains(QStringLiteral("Cordiali saluti")));
        QVERIFY2(card->sheetParts().size() <= size_t(MessageCard::kPartsPerStep),
                 qPrintable(QString::number(card->sheetParts().size())));
        QVERIFY2(first.blocks <= maxBlocks, qPrintable(QString::number(first.blocks)));
        QVERIFY2(first.characters <= maxCharacters, qPrintable(QString::number(first.characters)));
        QVERIFY(first.raw.count(unit) < units);

        // Each press shows the next step of parts and no more; the line goes once all is shown.
        size_t parts = card->sheetParts().size();
        for (int press = 0; press < 40 && more(); ++press) {
            QTest::mouseClick(more(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return card->bodyComplete() || more(); }, 60000));
            QVERIFY(card->sheetParts().size() > parts);
            QVERIFY(card->sheetParts().size() <= parts + size_t(MessageCard::kPartsPerStep));
            parts = card->sheetParts().size();
        }
        QVERIFY(card->bodyComplete());
        QVERIFY(!cutLine());
        const ShownHtml whole = shownHtmlOf(card);
        QCOMPARE(whole.raw.count(unit), units);
        QVERIFY(whole.raw.trimmed().endsWith(QStringLiteral("Cordiali saluti")));
    }

    // A mail of large pictures, inline ones arriving one by one and embedded ones, among them a
    // progressive JPEG of 30 000 empty scans (a decoder going over the whole picture for each):
    // every picture shows, fitted to the column at the screen's pixel ratio, each decoded once
    // however often the body is shown again as the next arrives, and none on the UI thread.
    void picturesDecodedOnceAtTheColumnWidth() {
        const QString id = QStringLiteral("AAMkHostile/Pictures=");
        const QList<std::pair<QString, QByteArray>> inlined{
            {QStringLiteral("rosso@cantiere"), test::plainPng({2400, 1800}, QColor(200, 30, 30))},
            {QStringLiteral("verde@cantiere"), test::plainPng({2400, 1800}, QColor(30, 160, 60))},
            {QStringLiteral("scansioni@cantiere"),
             test::progressiveJpegWithEmptyScans(1024, 30000, 90)}};
        test::hostile::fileInlinePictures(window_->service.service().store(), id, inlined);
        QString body = QStringLiteral("<p>Buongiorno,</p>");
        for (const auto& picture : inlined)
            body += QStringLiteral("<p><img src=\"cid:%1\"></p>").arg(picture.first);
        for (const QColor& colour : {QColor(30, 60, 200), QColor(230, 200, 20)}) {
            body += QStringLiteral("<p><img src=\"%1\"></p>")
                        .arg(test::hostile::pictureAddress(test::plainPng({2400, 2400}, colour)));
        }
        body += QStringLiteral("<p>Cordiali saluti</p>");
        const std::vector<QColor> colours{QColor(200, 30, 30), QColor(30, 160, 60),
                                          QColor(90, 90, 90), QColor(30, 60, 200),
                                          QColor(230, 200, 20)};

        const PictureDecodeCounts before = pictureDecodeCounts();
        const MessageCard* card = openListed(id, body);
        QVERIFY(card);
        const auto allShown = [card] {
            const std::vector<QPixmap> pictures = test::hostile::picturesOf(card);
            return pictures.size() == 5 &&
                   std::all_of(pictures.begin(), pictures.end(),
                               [](const QPixmap& picture) { return picture.width() > 1; });
        };
        waitUntil(allShown, 60000);
        test::settle();
        const std::vector<QPixmap> pictures = test::hostile::picturesOf(card);
        QString widths;
        for (const QPixmap& picture : pictures) widths += QString::number(picture.width()) + u' ';
        QVERIFY2(allShown(), qPrintable(widths));

        const PictureDecodeCounts after = pictureDecodeCounts();
        QCOMPARE(after.onUiThread - before.onUiThread, 0);
        QCOMPARE(after.started - before.started, int(pictures.size()));
        const SafeHtmlView* sheet = card->sheet();
        const int column = sheet->viewport()->width();
        qint64 taken = 0;
        for (size_t index = 0; index < pictures.size(); ++index) {
            const QPixmap& picture = pictures[index];
            const QString seen = QStringLiteral("picture %1: %2 × %3 at %4, column %5")
                                     .arg(index)
                                     .arg(picture.width())
                                     .arg(picture.height())
                                     .arg(picture.devicePixelRatio())
                                     .arg(column);
            QVERIFY2(picture.width() / picture.devicePixelRatio() <= column + 0.5,
                     qPrintable(seen));
            QVERIFY2(picture.width() <= std::ceil(column * sheet->devicePixelRatioF()),
                     qPrintable(seen));
            const QColor centre =
                picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
            const QColor& expected = colours[index];
            QVERIFY2(std::abs(centre.red() - expected.red()) < 6 &&
                         std::abs(centre.green() - expected.green()) < 6 &&
                         std::abs(centre.blue() - expected.blue()) < 6,
                     qPrintable(seen + u' ' + centre.name()));
            taken += qint64(picture.width()) * picture.height() * 4;
        }
        // Within what one mail's pictures may take together.
        QVERIFY2(taken <= qint64(64) << 20, qPrintable(QString::number(taken)));
    }

    // A stored signature as long as those bodies: the preview lays out only its start, as much
    // as a body's first part may hold, and says so under it; the source stays whole in the field.
    void longSignaturePreviewShowsItsStart() {
        const QString signature = test::hostile::htmlListItems(3000);
        window_->service.service().store().area(QStringLiteral("mailbox"))["signatures"]["3"] =
            signature.toStdString();
        showSignatureDialog(window_->page, test::MailWindow::kUfficio);
        SignatureDialog* dialog = test::loadedSignatureDialog(60000);
        QVERIFY(dialog);
        const QTextDocument* preview = dialog->preview()->document();
        QVERIFY(preview->toPlainText().contains(QStringLiteral("Voce 0 del computo")));
        QVERIFY(!preview->toPlainText().contains(QStringLiteral("Cordiali saluti")));
        QVERIFY2(preview->blockCount() <= MessageCard::kMaxPartItems + 8,
                 qPrintable(QString::number(preview->blockCount())));
        QVERIFY(test::labelled<ToneText>(
            dialog,
            QStringLiteral("La firma è troppo lunga: l'anteprima ne mostra solo l'inizio.")));
        QCOMPARE(dialog->controller()->text(), signature);
    }

    // The composer shows the same signature under a new message: its start, and the line that
    // says the message carries it whole.
    void longSignatureInTheComposerShowsItsStart() {
        window_->service.service().store().area(QStringLiteral("mailbox"))["signatures"]["3"] =
            test::hostile::htmlListItems(3000).toStdString();
        auto* compose = window_->add(new Compose({.accountId = test::MailWindow::kUfficio}));
        QVERIFY(waitUntil([compose] { return !compose->signature().isEmpty(); }, 60000));
        test::settle();
        const auto* view = qobject_cast<const SafeHtmlView*>(compose->signaturePreview());
        QVERIFY(view);
        QVERIFY(view->toPlainText().contains(QStringLiteral("Voce 0 del computo")));
        QVERIFY(!view->toPlainText().contains(QStringLiteral("Cordiali saluti")));
        QVERIFY2(view->document()->blockCount() <= MessageCard::kMaxPartItems + 8,
                 qPrintable(QString::number(view->document()->blockCount())));
        QVERIFY(test::labelled<ToneText>(
            compose, QStringLiteral("La firma è troppo lunga: qui ne è mostrato solo l'inizio, il "
                                    "messaggio la porta per intero.")));
    }
};

VELLUTARA_TEST_MAIN(TestHostileMail)
#include "tst_hostile_mail.moc"
