#pragma once

// Text as a person reads it, from what Qt's rich text keeps: a document's raw text and a
// cursor's selection hold paragraph and line separators, frame marks (U+FDD0, U+FDD1) and an
// object mark (U+FFFC) for each picture or rule, which a screen reader would spell out or
// choke on; a mail preview may come as markup. Every accessible name, value or text made from a
// QTextDocument or from HTML goes through here.
//
//   setAccessibleName(kit::readableLine(document()->toPlainText()));
//   const QString preview = kit::readableHtmlLine(bodyPreview);

#include <QString>

namespace vellutara::kit {

// One character for one, so an offset into the result is the document's position: separators
// and frame marks become line breaks, object marks, no-break spaces, private-use characters
// and non-characters spaces.
QString readableChars(QString raw);
// readableChars with each line trimmed, runs of blanks within a line made one space and runs of
// empty lines made one empty line; trimmed at both ends.
QString readableText(const QString& raw);
// readableChars with every run of white space made one space, trimmed: a name or a preview.
QString readableLine(const QString& raw);
// The text of `html` as Qt reads it (entities decoded, tags, style sheets and scripts left
// out), as readableText; nothing is loaded. Only the first `maxChars` characters are read: a
// preview needs little, and markup of megabytes takes seconds to read.
QString readableHtml(const QString& html, qsizetype maxChars = 16 * 1024);

}  // namespace vellutara::kit
