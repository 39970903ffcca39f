/*
 * Cleans text in two stages: a pass that swaps characters one for one and keeps the length, then a
 * pass that closes up white space and so loses the positions. Markup is cut short and parsed by Qt
 * before it takes the same path.
 */
#include "kit/readable_text.h"

#include <QStringList>
#include <QTextDocumentFragment>

namespace vellutara::kit {

namespace {

constexpr char16_t kBeginningOfFrame = 0xFDD0;
constexpr char16_t kEndOfFrame = 0xFDD1;

bool breaksLine(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator ||
           unit == QChar::LineSeparator || unit == kBeginningOfFrame || unit == kEndOfFrame;
}

// A character nobody reads: an object's place, a private mark (an icon font's glyph), a
// non-character, a control.
bool unreadable(char32_t point) {
    if (point == QChar::ObjectReplacementCharacter || point == QChar::ReplacementCharacter ||
        point == QChar::Nbsp || point == U'\t')
        return true;
    if (QChar::isNonCharacter(point))
        return true;
    const QChar::Category category = QChar::category(point);
    return category == QChar::Other_PrivateUse || category == QChar::Other_Control ||
           category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate;
}

}  // namespace

QString readableChars(QString raw) {
    for (qsizetype at = 0; at < raw.size(); ++at) {
        const char16_t unit = raw[at].unicode();
        // Breaks are tested first: a line feed is a control and a frame mark a non-character, so
        // unreadable would blank both and join the lines.
        if (breaksLine(unit)) {
            raw[at] = u'\n';
            continue;
        }
        // A pair of surrogates is one character, blanked as two spaces when unread.
        const bool pair = QChar::isHighSurrogate(unit) && at + 1 < raw.size() &&
                          QChar::isLowSurrogate(raw[at + 1].unicode());
        // A surrogate without its partner is judged as itself and becomes one space.
        const char32_t point =
            pair ? QChar::surrogateToUcs4(unit, raw[at + 1].unicode()) : char32_t(unit);
        if (unreadable(point)) {
            raw[at] = u' ';
            if (pair)
                raw[at + 1] = u' ';
        }
        // Steps over the low half, which would otherwise be blanked as a lone surrogate.
        if (pair)
            ++at;
    }
    return raw;
}

QString readableText(const QString& raw) {
    const QStringList lines = readableChars(raw).split(u'\n');
    QStringList kept;
    // A gap is held back until more words come, so gaps at either end vanish: "\na\n\n\nb\n" gives
    // "a", an empty line and "b".
    bool blank = false;
    for (const QString& line : lines) {
        const QString words = line.simplified();
        if (words.isEmpty()) {
            blank = !kept.isEmpty();
            continue;
        }
        if (blank)
            kept << QString();
        blank = false;
        kept << words;
    }
    return kept.join(u'\n');
}

QString readableLine(const QString& raw) {
    return readableChars(raw).simplified();
}

QString readableHtml(const QString& html, qsizetype maxChars) {
    // The limit counts markup, not visible text, so a long style sheet at the start can leave
    // little.
    const QString start = html.size() > maxChars ? html.left(maxChars) : html;
    return readableText(QTextDocumentFragment::fromHtml(start).toPlainText());
}

}  // namespace vellutara::kit
