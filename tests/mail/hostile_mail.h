#pragma once

// Small mails written to hold the reader up, as a user's test sent them, and the way to put one
// in the stand-in's inbox so the reader fetches its bytes like any other message. Shared by the
// mail suites and the mail benchmarks.

#include "controls/safe_html_view.h"
#include "screens/mail/message_card.h"
#include "stand_in_service.h"

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>

#include <string>
#include <utility>
#include <vector>

namespace vellutara::test::hostile {

// A raw-text element ("textarea", "iframe", ...) around `levels` tables nested one in another's
// cell, with `marker` in the innermost. At 20 levels in a textarea it is the 682-byte body of
// the report.
inline QString rawAroundTables(const QString& element, int levels,
                               const QString& marker = QStringLiteral("x")) {
    return u'<' + element + u'>' + QStringLiteral("<table><tr><td>").repeated(levels) + marker +
           QStringLiteral("</td></tr></table>").repeated(levels) + QStringLiteral("</") + element +
           u'>';
}
inline QString textareaTables() {
    return rawAroundTables(QStringLiteral("textarea"), 20);
}

// 10 000 divs nested one in another inside a textarea.
inline QString textareaDivs(int count = 10000, const QString& marker = QStringLiteral("x")) {
    return QStringLiteral("<textarea>") + QStringLiteral("<div>").repeated(count) + marker +
           QStringLiteral("</div>").repeated(count) + QStringLiteral("</textarea>");
}

// A plain-text body of about `bytes`: a site log pasted into a mail, lines of ordinary prose
// in paragraphs, numbered so that order can be checked.
inline QString longPlainText(qsizetype bytes = 5 * 1024 * 1024) {
    QString text;
    text.reserve(bytes + 200);
    for (int line = 0; text.size() < bytes; ++line) {
        text += QStringLiteral(
                    "Riga %1: sopralluogo in cantiere, consegna dei materiali, verifica "
                    "delle quote del vano scala e dei ferri di ripresa.\n")
                    .arg(line);
        if (line % 12 == 11)
            text += u'\n';
    }
    return text;
}

// One line with no break and no blank: nothing tells where to cut.
inline QString longPlainLine(qsizetype bytes) {
    return QStringLiteral("0123456789abcdefghij").repeated(bytes / 20);
}

// The message as the mailbox lists it, with its body.
inline service::Json message(const QString& id, const QString& contentType,
                             const QString& content) {
    return service::Json{
        {"id", id.toStdString()},
        {"subject", "Prova di lettura"},
        {"from",
         {{"emailAddress", {{"name", "Collaudo Utente"}, {"address", "collaudo@esempio.it"}}}}},
        {"receivedDateTime", "2026-03-05T13:07:00Z"},
        {"bodyPreview", "Prova"},
        {"isRead", true},
        {"body", {{"contentType", contentType.toStdString()}, {"content", content.toStdString()}}}};
}

// Files `mail` at the top of the inbox of the Microsoft 365 mailbox `account`.
inline void fileInInbox(service::Store& store, qint64 account, service::Json mail) {
    service::Json& inbox =
        store.area(QStringLiteral("connectors"))["microsoft365"]["mail"][std::to_string(account)];
    if (!inbox.is_array())
        inbox = service::Json::array();
    inbox.insert(inbox.begin(), std::move(mail));
}

// Lengths, spans and head elements that hold up Qt's layout or hide what follows them.

// `count` paragraphs, each styled with `style`: five with "line-height:2000000px" are the
// 185-byte body of the report.
inline QString styledParagraphs(const QString& style, int count = 5,
                                const QString& text = QStringLiteral("x")) {
    return (QStringLiteral("<p style='") + style + QStringLiteral("'>") + text +
            QStringLiteral("</p>"))
        .repeated(count);
}

// `count` paragraphs at the largest font, line height and margins, each length within its
// bounds: 4 000 of them laid out 6.8 million pixels tall, and a part of a body as the reader
// cuts it held 6 000, past what Qt lays out.
inline QString tallParagraphs(int count, const QString& marker = QStringLiteral("x")) {
    return QStringLiteral("<style>p { font-size: 128px; line-height: 10; margin: 200px }</style>") +
           QStringLiteral("<p>x").repeated(count) + marker;
}

// The fuzzer's 397 bytes of tables, pictures and rules: with an attribute left out ahead of
// them, Qt read on to lengths of millions of pixels the filter never bounded.
inline QString lengthsPastAnAttributeLeftOut(const QString& marker = QString()) {
    return QStringLiteral(
               "<table width=3000000 height=9000000 cellpadding=1e7 cellspacin "
               "cellpadding=width=3000000 height=9000000 cellpadding=1e7 cellspacin "
               "cellpadding=der='9000000px'><tr><td width=2000000% height=4000000>x</td>"
               "</tr></table><img width=10 height=9000000><fontder='9000000px'><tr>"
               "<td width=2000000% height=4000000>x</td></tr></table><img width=10 "
               "height=9000000><font size=1000000>y</font><hr width=9000000>") +
           marker;
}

// `count` copies of `block` in the innermost of `levels` tables nested one in another's cell,
// after a greeting and before `marker`: Qt lays out what stands in a table once more for each
// table around it, so that 1 500 cells eight tables deep took over ten seconds.
inline QString deepInTables(const QString& block, int count, int levels = 8,
                            const QString& marker = QStringLiteral("x")) {
    return QStringLiteral("<p>Buongiorno,</p>") +
           QStringLiteral("<table><tr><td>").repeated(levels) + block.repeated(count) + marker;
}

// A table of `rows` rows of two cells whose first cell spans `colspan` columns and `rowspan`
// rows: at 65 535 and 1 000 rows it is the report's.
inline QString spanningTable(int colspan, int rowspan, int rows,
                             const QString& marker = QStringLiteral("x")) {
    return QStringLiteral("<table><tr><td colspan=%1 rowspan=%2>%3</td><td>b</td></tr>")
               .arg(colspan)
               .arg(rowspan)
               .arg(marker) +
           QStringLiteral("<tr><td>c</td><td>d</td></tr>").repeated(rows - 1) +
           QStringLiteral("</table>");
}

// Long HTML bodies of ordinary size that hold the reader up by what Qt lays out: one word of
// `chars` characters with no blank, `items` list items, `pictures` copies of one inline 1x1
// picture, a table of `rows` rows, and `breaks` line breaks. Each begins with a greeting and
// ends with `marker`, so whether the end is on show can be told.
inline QString htmlOneWord(qsizetype chars = 4 * 1024 * 1024,
                           const QString& marker = QStringLiteral("Cordiali saluti")) {
    return QStringLiteral("<p>Buongiorno,</p><p>") +
           QStringLiteral("0123456789abcdefghij").repeated(chars / 20) + QStringLiteral("</p><p>") +
           marker + QStringLiteral("</p>");
}
inline QString htmlListItems(int items = 100000,
                             const QString& marker = QStringLiteral("Cordiali saluti")) {
    QString html = QStringLiteral("<p>Buongiorno,</p><ul>");
    for (int item = 0; item < items; ++item)
        html += QStringLiteral("<li>Voce %1 del computo</li>").arg(item);
    return html + QStringLiteral("</ul><p>") + marker + QStringLiteral("</p>");
}
// The Content-ID of the picture htmlPictures names (see fileInlinePicture).
inline const QString kPictureId = QStringLiteral("punto@cantiere");
inline QString htmlPictures(int pictures = 20000,
                            const QString& marker = QStringLiteral("Cordiali saluti")) {
    return QStringLiteral("<p>Buongiorno,</p><p>") +
           (QStringLiteral("<img src=\"cid:") + kPictureId + QStringLiteral("\" width=1 height=1>"))
               .repeated(pictures) +
           QStringLiteral("</p><p>") + marker + QStringLiteral("</p>");
}
inline QString htmlTableRows(int rows = 5000,
                             const QString& marker = QStringLiteral("Cordiali saluti")) {
    QString html = QStringLiteral("<p>Buongiorno,</p><table border=1 cellpadding=4>");
    for (int row = 0; row < rows; ++row) {
        html += QStringLiteral(
                    "<tr><td>%1</td><td>Fornitura e posa di massetto</td>"
                    "<td>12,50 m²</td><td>€ 310,00</td></tr>")
                    .arg(row);
    }
    return html + QStringLiteral("</table><p>") + marker + QStringLiteral("</p>");
}
inline QString htmlLineBreaks(int breaks = 200000,
                              const QString& marker = QStringLiteral("Cordiali saluti")) {
    return QStringLiteral("<p>Buongiorno,</p><p>") + QStringLiteral("<br>").repeated(breaks) +
           marker + QStringLiteral("</p>");
}

// Files the 1x1 picture htmlPictures names as an inline attachment of the message `id`.
inline void fileInlinePicture(service::Store& store, const QString& id) {
    // A 1x1 transparent PNG.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5Erk"
        "Jggg==";
    store.area(QStringLiteral("mailbox"))["attachments"][id.toStdString()] =
        service::Json::array({service::Json{{"id", "punto"},
                                            {"name", "punto.png"},
                                            {"contentType", "image/png"},
                                            {"size", 70},
                                            {"isInline", true},
                                            {"contentId", kPictureId.toStdString()},
                                            {"contentBytes", png}}});
}

// Files `pictures` (Content-ID and bytes) as the inline attachments of the message `id`.
inline void fileInlinePictures(service::Store& store, const QString& id,
                               const QList<std::pair<QString, QByteArray>>& pictures) {
    service::Json attachments = service::Json::array();
    for (const auto& [contentId, bytes] : pictures) {
        attachments.push_back(
            service::Json{{"id", contentId.section(u'@', 0, 0).toStdString()},
                          {"name", (contentId + QStringLiteral(".img")).toStdString()},
                          {"contentType", "image/png"},
                          {"size", bytes.size()},
                          {"isInline", true},
                          {"contentId", contentId.toStdString()},
                          {"contentBytes", bytes.toBase64().toStdString()}});
    }
    store.area(QStringLiteral("mailbox"))["attachments"][id.toStdString()] = attachments;
}

// What each picture of the card's body on show is answered with, in the order they stand: a
// blank of 1 × 1 while it is decoded.
inline std::vector<QPixmap> picturesOf(const MessageCard* card) {
    std::vector<QPixmap> pictures;
    for (const SafeHtmlView* part : card->sheetParts()) {
        QTextDocument* document = part->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                const QUrl address(format.toImageFormat().name());
                pictures.push_back(
                    document->resource(QTextDocument::ImageResource, address).value<QPixmap>());
            }
        }
    }
    return pictures;
}

// `bytes` as the address of an embedded picture.
inline QString pictureAddress(const QByteArray& bytes) {
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace vellutara::test::hostile
