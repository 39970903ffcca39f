#pragma once

// The filter a mail's HTML goes through before Qt reads it (see filteredMailHtml), apart from
// the view that shows it so it can be read, and fuzzed, on its own.

#include <QString>
#include <QStringView>

namespace vellutara::html {

// How deep elements may nest, and tables within tables: Qt lays nested tables out in a time
// that doubles with each level (twenty take seconds, ten a few hundred milliseconds on a busy
// machine) and overflows its stack on thousands of nested elements. Mails nest tables a
// handful of levels deep.
inline constexpr qsizetype kMaxElementDepth = 256;
inline constexpr int kMaxTableDepth = 8;

// The HTML less what its sender hid from the reader (display:none, visibility:hidden,
// mso-hide:all, the hidden attribute), every script, the elements whose content a browser reads as
// text (textarea, iframe, noembed, noframes, xmp, title) with that content, runs of more than
// `maxRunLength` characters with no blank, quote, bracket or parenthesis, and the tags (not the
// text) of elements nested deeper than kMaxElementDepth or tables deeper than kMaxTableDepth (a
// line break or a picture counts as an element of its own), and the tags of a head or a link,
// which Qt would keep open around the rest of the mail and hide it. Where what the tables hold
// would take Qt's layout, which lays out what stands in a table once more for each table around
// it, longer than a step, the tags of the innermost tables go too, their text staying, until it
// would not. The lengths of styles, style sheets and attributes are held within the bounds of
// html_lengths.h, a declaration or attribute that could be read otherwise going, and a cell's
// spans within its table's rows and columns; the bounds on heights shrink for a mail of so many
// blocks that they could sum past what Qt lays out. Of a start tag, what Qt passes over after its
// attributes goes. Else only ranges of the text are dropped, and what is kept is never rewritten.
//
// The filter reads the markup as Qt does (given "<!--StartFragment-->", Qt reads only from there,
// and what stands before it goes too), and counts elements as Qt nests them: only br, hr, img and
// meta are empty to Qt (an input, a wbr or a col holds what follows it), an option nests in an
// option, and a paragraph ends the one open around it through inline elements (not through a
// caption, a term or a description, where it nests). When what it keeps holds more table tags than
// tables may nest, it has Qt read that (no layout): where Qt would still nest tables deeper than
// kMaxTableDepth, having read malformed markup otherwise than the filter, the tags of a level or
// two more go, or failing that the rest of the mail from where Qt goes too deep. Needs a
// QGuiApplication; call it on its thread.
QString filteredMailHtml(QStringView html, qsizetype maxRunLength);

}  // namespace vellutara::html
