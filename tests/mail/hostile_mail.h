#pragma once

// Small mails written to hold the reader up, as a user's test sent them, and the way to put one
// in the stand-in's inbox so the reader fetches its bytes like any other message. Shared by the
// mail suites and the mail benchmarks.

#include "stand_in_service.h"

#include <QString>

#include <string>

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
        text += QStringLiteral("Riga %1: sopralluogo in cantiere, consegna dei materiali, verifica "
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

}  // namespace vellutara::test::hostile
