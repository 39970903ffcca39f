#include "controls/html_filter.h"

#include "controls/html_lengths.h"
#include "controls/html_names.h"

#include <QHash>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vellutara::html {
namespace {

// What Qt's layout of the kept markup costs, in units of a start tag, by how many tables Qt
// nests around it (see layoutCost).
using LayoutUnits = std::array<double, kMaxTableDepth + 1>;

bool isTablePart(QStringView name) {
    static constexpr std::array<QStringView, 10> names{u"caption", u"col", u"colgroup", u"table",
                                                       u"tbody",   u"td",  u"tfoot",    u"th",
                                                       u"thead",   u"tr"};
    return isOneOf(name, names);
}

// Whether Qt lets the element stand only in certain others (see mayStandIn).
bool hasFixedPlace(QStringView name) {
    static constexpr std::array<QStringView, 9> names{u"caption", u"dd", u"dt",    u"tbody", u"td",
                                                      u"tfoot",   u"th", u"thead", u"tr"};
    return isOneOf(name, names);
}

// Whether Qt lets an element with a fixed place stand in `parent`.
bool mayStandIn(QStringView name, QStringView parent) {
    if (name == u"td" || name == u"th")
        return parent == u"tr";
    if (name == u"tr")
        return parent == u"table" || parent == u"thead" || parent == u"tbody" || parent == u"tfoot";
    if (name == u"dd" || name == u"dt")
        return parent == u"dl";
    return parent == u"table";
}

// Whether Qt reads the element as having no content. Qt keeps every other element open until
// its end tag or an element that ends it, whatever a browser does: "<input>", "<wbr>", "<col>",
// "<area>" and the rest of a browser's empty elements each hold what follows them, so that
// thousands of them nest as deep as thousands of divs.
bool isEmptyToQt(QStringView name) {
    static constexpr std::array<QStringView, 4> names{u"br", u"hr", u"img", u"meta"};
    return isOneOf(name, names);
}

// Whether Qt stops at the element when it looks for the paragraph a new one ends: a paragraph
// ends the nearest one open around it, inline elements, tables and rows between them ending
// too, unless one of these blocks stands between them. A table's caption is one, as a term and
// a description are: a paragraph in a caption nests there, and one more table and caption in
// it nest again, however many a paragraph outside them would have ended.
bool holdsParagraphs(QStringView name) {
    static constexpr std::array<QStringView, 21> names{
        u"blockquote", u"body", u"caption", u"center", u"dd", u"div", u"dl",
        u"dt",         u"h1",   u"h2",      u"h3",     u"h4", u"h5",  u"h6",
        u"li",         u"ol",   u"pre",     u"qt",     u"td", u"th",  u"ul"};
    return isOneOf(name, names);
}

// Whether a tag's name is one a mail writes: letters, digits, and the dash, colon and
// underscore of custom and Office elements. Qt ends a name at characters a browser keeps in it
// ('<', '=', Unicode blanks) and decodes entities there, so it may find a table in a name the
// filter reads as unknown ("<tab&#108;e>", "<table=x>") and nest it past the limits. Such a
// tag goes, as a browser would show nothing of an unknown element's tags.
bool isPlainTagName(QStringView name) {
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'_';
    });
}

// Whether an inline style keeps its element from being seen.
bool styleHides(QStringView style) {
    QString css = style.toString();
    for (qsizetype open = css.indexOf(u"/*"); open >= 0; open = css.indexOf(u"/*", open)) {
        const qsizetype close = css.indexOf(u"*/", open + 2);
        css.remove(open, close < 0 ? css.size() - open : close + 2 - open);
    }
    for (QStringView declaration : QStringView(css).split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.first(colon).trimmed().toString().toLower();
        QStringView value = declaration.sliced(colon + 1);
        value = value.first(value.indexOf(u'!') < 0 ? value.size() : value.indexOf(u'!'));
        const QString normal = value.trimmed().toString().toLower();
        if ((property == u"display" && normal == u"none") ||
            (property == u"visibility" && normal == u"hidden") ||
            (property == u"mso-hide" && normal == u"all")) {
            return true;
        }
    }
    return false;
}

// Leaves out of a mail's HTML what its sender hid from the reader (the preheader written for
// the inbox list, hidden tracking images), which Qt would draw, and every script. Also leaves
// out runs too long to be anything but a picture that would be refused, which Qt would carry
// through every layout and paint, the tags (not the text) of elements nested deeper than Qt can
// lay out, and the elements whose content a browser reads as text (textarea, iframe, title, ...)
// with that content. It also holds the lengths Qt lays out by within bounds (html_lengths.h),
// and a cell's spans within its table's rows and columns; but for those numbers and the
// declarations and attributes it drops, the scan only drops ranges of the text. Misreading the
// markup can only show or hide text: loading is refused by the view whatever the text holds.
class HtmlFilter {
public:
    HtmlFilter(QStringView html, qsizetype maxRunLength, int maxTableDepth, LengthScope lengths)
        : html_(html),
          maxRunLength_(maxRunLength),
          maxTableDepth_(maxTableDepth),
          lengths_(lengths) {}

    QString run() {
        const qsizetype length = html_.size();
        qsizetype at = 0;
        while (at < length) {
            const qsizetype open = html_.indexOf(u'<', at);
            if (open < 0) {
                keepText(at, length);
                break;
            }
            keepText(at, open);
            at = readMarkup(open);
        }
        // The tables left open end with the text: their spans are known.
        closeTo(0);
        return withSpans();
    }

    // What laying out the kept markup costs Qt, by the tables around each part of it, once
    // run() has read it.
    const LayoutUnits& layoutUnits() const { return units_; }

private:
    struct StartTag {
        QString name;
        qsizetype end = 0;
        bool selfClosing = false;
        bool hides = false;
        // Ended by its '>', not by the end of the text (in an attribute's open quote).
        bool closed = false;
        // Where Qt stops reading attributes; what stands from there to the '>' is passed over.
        qsizetype attributesEnd = 0;
        // The slash there that makes the element empty, or -1.
        qsizetype slash = -1;
        // The attributes kept otherwise than written (a style, a length, a span), in order:
        // the whole attribute and its value less quotes.
        struct Attribute {
            QString name;
            qsizetype from;
            qsizetype to;
            qsizetype valueFrom;
            qsizetype valueTo;
        };
        std::vector<Attribute> bounded;
    };

    // A cell's span, written once its table has ended and its rows and columns are known.
    struct Span {
        // Where in out_ its value stands.
        qsizetype at;
        QString written;
        bool columns;
        // The rows of its table before its own.
        int rowsBefore;
        QString text;
    };

    // A table as Qt builds it from what is kept: rows, the most cells in one, and the spans
    // of its cells.
    struct TableSize {
        int rows = 0;
        int columns = 0;
        int cellsInRow = 0;
        std::vector<size_t> spans;
    };

    // An element open where the scan stands, or one Qt adds there with no tag of its own (see
    // impliesTable).
    struct Open {
        QString name;
        // Too deep: its tags are left out, its content kept.
        bool flattened;
    };

    // Reads the markup starting at `open`, a '<', and returns where the text after it begins.
    qsizetype readMarkup(qsizetype open) {
        const QStringView rest = html_.sliced(open);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = after(u"-->", open + 4);
            keep(open, end);
            return end;
        }
        if (rest.size() > 2 && rest[1] == u'/' && isAsciiLetter(rest[2]))
            return readEndTag(open);
        if (rest.size() > 1 && isAsciiLetter(rest[1]))
            return readStartTag(open);
        if (rest.startsWith(u"<!")) {
            const qsizetype end = after(u">", open);
            keep(open, end);
            return end;
        }
        // Qt starts a tag at every other '<', a blank or another '<' after it or not ("< table>"
        // is a table to Qt, and "<</table>" ends none), and reads "<?xml ...>" as an element
        // of an unknown name, left open, whose quotes may hide its '>': it goes to its '>',
        // which Qt would not show either.
        return after(u">", open + 1);
    }

    qsizetype readStartTag(qsizetype open) {
        const StartTag tag = parseStartTag(open);
        // A tag the text ends in goes: Qt may read the rest of it, an open quote and all, as
        // markup.
        if (!isPlainTagName(tag.name) || !tag.closed)
            return tag.end;
        // Qt hides what a head or a link holds, and keeps both open to the end tag a link
        // never has: one in a body would hide the rest of the mail. Neither shows anything of
        // its own, nor loads anything here; the elements a head holds stand as well without it.
        if (tag.name == u"link" || tag.name == u"head")
            return tag.end;
        if (tag.name == u"script")
            return endOfRawText(tag.name, tag.end);
        const bool empty = tag.selfClosing || isEmptyToQt(tag.name);
        // A browser reads the content of a textarea, a frame or a title as text, but Qt knows
        // none of them and parses that content as markup, which the depth limits never saw: a
        // few hundred bytes of tables there take Qt minutes. A reader has no use for a form
        // field, a frame's fallback or the page's title in the body, so they go whole; style
        // sheets alone stay, as Qt reads them as style.
        if (!empty && isRawTextElement(tag.name) && tag.name != u"style")
            return endOfRawText(tag.name, tag.end);
        if (!empty && tag.name == u"style" && !isPlainStyleSheet(tag.end))
            return endOfRawText(tag.name, tag.end);
        // One that starts hiding is never seen by Qt, so it ends nothing there either.
        const bool startsHiding = tag.hides && hiddenFrom_ < 0;
        if (!startsHiding)
            closeWhatItEnds(tag.name);
        const bool raw = !empty && isRawTextElement(tag.name);
        const bool container = !empty && !raw;
        const qsizetype end = raw ? endOfRawText(tag.name, tag.end) : tag.end;
        if (startsHiding) {
            if (container) {
                hiddenFrom_ = qsizetype(open_.size());
                push(tag.name, false);
            }
            return end;
        }
        // A part of a table written empty ("<tr/>") still finds its place, or its table, as
        // one with content does.
        const bool implied = impliesTable(tag.name);
        const bool flattened = !raw && isTooDeep(tag.name, implied);
        std::vector<Span> spans;
        if (!flattened) {
            spans = keepStartTag(tag, open);
            if (raw)
                keepStyleSheet(tag.end, end);
            hangWhereQtDoes(tag.name, implied);
        }
        // A table too deep loses its tags, not the room between its cells: the text of one
        // cell would run into the next's ("precedente.Inoltro").
        if (flattened && hiddenFrom_ < 0 && (implied || isTablePart(tag.name)))
            out_ += u' ';
        if (container)
            push(tag.name, flattened);
        const bool cell = tag.name == u"td" || tag.name == u"th";
        if (!flattened && hiddenFrom_ < 0)
            addUnits(cell ? kCellUnits : kTagUnits);
        // Qt reads spans only on cells, and hangs a cell in the innermost table.
        if (cell && !sizes_.empty() && hiddenFrom_ < 0) {
            TableSize& table = sizes_.back();
            for (Span& span : spans) {
                span.rowsBefore = std::max(0, table.rows - 1);
                table.spans.push_back(spans_.size());
                spans_.push_back(std::move(span));
            }
        }
        return end;
    }

    // Ends what a start tag of `name` ends in Qt before it opens: a list item the item open
    // just around it (not one further out: a list item in a bold one nests), a paragraph the
    // nearest one open unless a block that holds paragraphs stands between (holdsParagraphs).
    // A cell, row, term or description also ends one of its kind just around it, before
    // hangWhereQtDoes finds its place. Qt nests every other element in one of its kind, an
    // option in an option too. The flattened elements, whose tags Qt never sees, are passed
    // over.
    void closeWhatItEnds(const QString& name) {
        if (name == u"p") {
            if (!seen_.empty() && seen_.back().paragraph >= 0)
                closeTo(seen_.back().paragraph);
            return;
        }
        if (name == u"li") {
            if (!seen_.empty() && open_[seen_.back().at].name == u"li")
                closeTo(seen_.back().at);
            return;
        }
        if (endsOwnKind(name) && name != u"option" && !open_.empty() && open_.back().name == name)
            closeTo(qsizetype(open_.size()) - 1);
    }

    // Qt hangs a part of a table, or a term or description of a list, on the nearest open
    // element it may stand in (a cell on a row; a row on a table, its head, body or foot; those
    // and a caption on a table; a term on a list), which ends whatever stood between: a row
    // written in a cell ends the cell and its row, so a cell after the row's end has no row
    // around it and gets a table of its own. With no such element open, a cell or a row gets a
    // table of its own (impliesTable) and the rest hang at the top, ending everything. The
    // flattened elements, whose tags Qt never sees, are passed over.
    void hangWhereQtDoes(const QString& name, bool implied) {
        // Qt sees nothing of what is hidden.
        if (hiddenFrom_ >= 0)
            return;
        if (implied) {
            push(QStringLiteral("table"), false);
            if (name == u"td")
                push(QStringLiteral("tr"), false);
            return;
        }
        if (!hasFixedPlace(name))
            return;
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            if (!open_[at].flattened && mayStandIn(name, open_[at].name)) {
                closeTo(at + 1);
                return;
            }
        }
        closeTo(0);
    }

    // Whether Qt puts the element in a table of its own: a cell with no row around it (at any
    // depth; in a table or not) gets a table and a row, a row with no table around it gets a
    // table. They stand in the open elements as Qt's own do, so the first end tag of a table
    // ends the one Qt made ("<table><td></table>" leaves the written table open) and the
    // element around them ends them; their tables count. A header cell gets none.
    bool impliesTable(const QString& name) const {
        if (name != u"td" && name != u"tr")
            return false;
        const QStringView around = name == u"td" ? QStringView(u"tr") : QStringView(u"table");
        return std::none_of(open_.begin(), open_.end(), [around](const Open& element) {
            return !element.flattened && element.name == around;
        });
    }

    // Whether an element would nest deeper than kMaxElementDepth, or its table (written, or
    // made by Qt around it) deeper than kMaxTableDepth. An empty element counts as one that
    // holds what follows: Qt puts a line break or a picture in the text under every element
    // around it and its own.
    bool isTooDeep(const QString& name, bool implied) const {
        const qsizetype added = (implied ? (name == u"td" ? 2 : 1) : 0) + 1;
        if (qsizetype(open_.size()) + added > kMaxElementDepth)
            return true;
        if (name == u"table" || implied)
            return keptTables_ >= maxTableDepth_;
        return isTablePart(name) && !tables_.empty() && tables_.back();
    }

    qsizetype readEndTag(qsizetype open) {
        qsizetype nameEnd = open + 2;
        while (
            nameEnd < html_.size() && !isHtmlSpace(html_[nameEnd]) && html_[nameEnd] != u'>' &&
            !(html_[nameEnd] == u'/' && nameEnd + 1 < html_.size() && html_[nameEnd + 1] == u'>')) {
            ++nameEnd;
        }
        const QString name = html_.sliced(open + 2, nameEnd - open - 2).toString().toLower();
        const qsizetype end = after(u">", nameEnd);
        if (!isPlainTagName(name))
            return end;
        if (openCount_.value(name) == 0) {
            keep(open, end);
            return end;
        }
        const auto found = std::find_if(open_.rbegin(), open_.rend(), [&name](const Open& element) {
            return element.name == name;
        });
        // An end tag ends the nearest open element of its name and all within it, as in Qt:
        // an element Qt no longer has open around the rows and cells it moved to their table
        // (hangWhereQtDoes) is no longer open here either.
        const qsizetype depth = qsizetype(open_.rend() - found) - 1;
        // An element whose tags went (a cell of a table too deep) may hold elements Qt sees,
        // which Qt hangs on what stands around it: its end tag, which goes too, ends none of
        // them for Qt, so none ends here either. It ends once nothing Qt sees stands in it.
        if (found->flattened && !seen_.empty() && seen_.back().at > depth)
            return end;
        // The hidden element's own end tag goes with it; one that ends elements around it stays.
        const bool keepsTag = depth != hiddenFrom_ && !found->flattened;
        closeTo(depth);
        if (keepsTag)
            keep(open, end);
        return end;
    }

    // Keeps the start tag read as `tag` from `open`, its style and lengths bounded and an
    // attribute Qt could read otherwise left out; returns the spans whose values are written
    // once their table is known.
    std::vector<Span> keepStartTag(const StartTag& tag, qsizetype open) {
        std::vector<Span> spans;
        qsizetype at = open;
        for (const StartTag::Attribute& attribute : tag.bounded) {
            const QStringView value =
                html_.sliced(attribute.valueFrom, attribute.valueTo - attribute.valueFrom);
            std::optional<QString> kept;
            if (attribute.name == u"style") {
                kept = boundedCss(value, lengths_);
            } else if (isLengthAttribute(attribute.name)) {
                kept = boundedLengthAttribute(attribute.name, value, lengths_);
            } else if (attribute.name == u"colspan" || attribute.name == u"rowspan") {
                if (!value.contains(u'&')) {
                    keep(at, attribute.valueFrom);
                    spans.push_back({out_.size(), value.toString(), attribute.name == u"colspan", 0,
                                     QString()});
                    at = attribute.valueTo;
                    continue;
                }
            }
            if (!kept) {
                keep(at, attribute.from);
            } else {
                keep(at, attribute.valueFrom);
                add(*kept);
            }
            at = kept ? attribute.valueTo : attribute.to;
        }
        // What Qt passes over goes, but for the slash that empties the element: with an
        // attribute left out before it, Qt would read it on ("a b=x =1e7 c=9e6" without "b=x"
        // gives "a" the value "1e7" and reads on to "c"), lengths the filter never bounded.
        keep(at, tag.attributesEnd);
        if (tag.slash >= 0)
            keep(tag.slash, tag.slash + 1);
        keep(tag.end - 1, tag.end);
        return spans;
    }

    // Keeps a style sheet's text from `from` and its end tag to `end`, its lengths bounded.
    void keepStyleSheet(qsizetype from, qsizetype end) {
        const qsizetype close = html_.indexOf(u"</style", from, Qt::CaseInsensitive);
        add(boundedCss(html_.sliced(from, close - from), lengths_));
        keep(close, end);
    }

    // Adds text of the filter's own making (a bounded value).
    void add(const QString& text) {
        if (hiddenFrom_ < 0)
            out_ += text;
    }

    // The text kept with each span written within its table: a span beyond its table's
    // columns, or beyond the rows from its own to the table's last, makes Qt build a grid of
    // that size for cells that are not there.
    QString withSpans() const {
        if (spans_.empty())
            return out_;
        QString text;
        text.reserve(out_.size() + qsizetype(spans_.size()) * 4);
        qsizetype at = 0;
        for (const Span& span : spans_) {
            text += QStringView(out_).sliced(at, span.at - at);
            text += span.text;
            at = span.at;
        }
        text += QStringView(out_).sliced(at);
        return text;
    }

    // Writes the spans of the innermost table, as it ends.
    void writeSpans(const TableSize& table) {
        for (const size_t index : table.spans) {
            Span& span = spans_[index];
            bool ok = false;
            const int written = span.written.trimmed().toInt(&ok);
            const int most = std::max(
                1, span.columns ? std::min(kMaxSpan, table.columns) : table.rows - span.rowsBefore);
            span.text = ok && written > most ? QString::number(most) : span.written;
        }
    }

    // Reads a start tag as Qt does, to the '>' Qt ends it at: what follows a kept tag must be
    // read by both alike. The name goes to a blank, '>' or "/>" (a slash ends it only before
    // '>': "<e/o=...>" is no element "e" with an attribute to Qt, nor "</table/r>" the end of
    // a table; isPlainTagName drops both, and Qt's reading of such a name is not followed).
    // After a blank come the attributes, each a name and maybe '=' and a value, either of
    // which may be quoted; Qt stops reading them at '>', at a slash, or at a name it reads as
    // empty (one beginning with '<' or '='), and the tag then goes to the next '>' whatever
    // quotes stand before it, a slash on the way making it an empty element.
    StartTag parseStartTag(qsizetype open) const {
        const qsizetype length = html_.size();
        qsizetype at = open + 1;
        while (at < length && !isHtmlSpace(html_[at]) && html_[at] != u'>' &&
               !(html_[at] == u'/' && at + 1 < length && html_[at + 1] == u'>'))
            ++at;
        StartTag tag;
        tag.name = html_.sliced(open + 1, at - open - 1).toString().toLower();
        if (at < length && isHtmlSpace(html_[at])) {
            while (true) {
                at = afterQtBlanks(at);
                if (at >= length || html_[at] == u'>' || html_[at] == u'/')
                    break;
                const qsizetype nameStart = at;
                const qsizetype nameEnd = qtWordEnd(at);
                const QStringView attribute = unquoted(at, nameEnd);
                if (attribute.isEmpty())
                    break;
                at = afterQtBlanks(nameEnd);
                QStringView value;
                bool hasValue = false;
                if (at < length && html_[at] == u'=') {
                    const qsizetype valueStart = afterQtBlanks(at + 1);
                    at = qtWordEnd(valueStart);
                    value = unquoted(valueStart, at);
                    hasValue = true;
                }
                const QString name = attribute.toString().toLower();
                // Qt decodes entities in a name too: one that could spell "style" goes.
                if (name.contains(u'&') ||
                    (hasValue && (name == u"style" || name == u"colspan" || name == u"rowspan" ||
                                  isLengthAttribute(name)))) {
                    const qsizetype valueFrom = hasValue ? value.data() - html_.data() : at;
                    tag.bounded.push_back(
                        {name, nameStart, at, valueFrom, valueFrom + value.size()});
                }
                if (attribute.compare(u"hidden", Qt::CaseInsensitive) == 0 ||
                    (attribute.compare(u"style", Qt::CaseInsensitive) == 0 && styleHides(value))) {
                    tag.hides = true;
                }
            }
        }
        const qsizetype close = html_.indexOf(u'>', at);
        const qsizetype stop = close < 0 ? length : close;
        tag.attributesEnd = at;
        tag.slash = html_.sliced(at, stop - at).indexOf(u'/');
        if (tag.slash >= 0)
            tag.slash += at;
        tag.selfClosing = tag.slash >= 0;
        tag.closed = close >= 0;
        tag.end = close < 0 ? length : close + 1;
        return tag;
    }

    // Past the blanks Qt passes over between the parts of a tag: any Unicode space but the
    // paragraph separator.
    qsizetype afterQtBlanks(qsizetype at) const {
        while (at < html_.size() && html_[at].isSpace() && html_[at] != QChar::ParagraphSeparator)
            ++at;
        return at;
    }

    // Where the word (an attribute's name or value) Qt reads from `at` in a tag ends: past the
    // quote that closes it when it opens with one (a single quote after a backslash does not),
    // or the end of the text; else at the first Unicode space, '<', '=', '>' or "/>".
    qsizetype qtWordEnd(qsizetype at) const {
        const qsizetype length = html_.size();
        if (at < length && (html_[at] == u'"' || html_[at] == u'\'')) {
            const QChar quote = html_[at];
            for (qsizetype next = at + 1; next < length; ++next) {
                if (html_[next] == quote && (quote == u'"' || html_[next - 1] != u'\\'))
                    return next + 1;
            }
            return length;
        }
        while (at < length) {
            const QChar c = html_[at];
            if (c.isSpace() || c == u'<' || c == u'=' || c == u'>' ||
                (c == u'/' && at + 1 < length && html_[at + 1] == u'>'))
                break;
            ++at;
        }
        return at;
    }

    // The word from `from` to `to` less its quotes.
    QStringView unquoted(qsizetype from, qsizetype to) const {
        QStringView word = html_.sliced(from, to - from);
        if (!word.isEmpty() && (word.front() == u'"' || word.front() == u'\'')) {
            word = word.sliced(1);
            if (!word.isEmpty() && word.back() == html_[from])
                word.chop(1);
        }
        return word;
    }

    // Whether the style element whose content begins at `from` is closed and holds nothing Qt
    // could take for markup: a '<' only to open the comment that hides a sheet from old
    // readers. Where Qt and the filter see a style element begin and end differently, what one
    // reads as style the other reads as tables; a sheet that is not plain goes whole.
    bool isPlainStyleSheet(qsizetype from) const {
        const qsizetype close = html_.indexOf(u"</style", from, Qt::CaseInsensitive);
        if (close < 0)
            return false;
        for (qsizetype at = html_.indexOf(u'<', from); at >= 0 && at < close;
             at = html_.indexOf(u'<', at + 1)) {
            if (!html_.sliced(at).startsWith(u"<!--"))
                return false;
        }
        return true;
    }

    qsizetype endOfRawText(const QString& name, qsizetype from) const {
        const QString closing = QStringLiteral("</") + name;
        const qsizetype close = html_.indexOf(closing, from, Qt::CaseInsensitive);
        return close < 0 ? html_.size() : after(u">", close);
    }

    // Just past the first `token` at or after `from`, or the end of the text.
    qsizetype after(QStringView token, qsizetype from) const {
        const qsizetype found = html_.indexOf(token, from);
        return found < 0 ? html_.size() : found + token.size();
    }

    // Keeps text between tags, which Qt lays out in every table around it.
    void keepText(qsizetype from, qsizetype to) {
        if (hiddenFrom_ < 0)
            addUnits(double(to - from) / kCharactersInUnit);
        keep(from, to);
    }

    // Qt lays a table out again, whole, for each table around it, each time to find its
    // columns' widths before it lays itself out at them: what stands within `d` tables is laid
    // out 2^d times. Measured on Qt 6.4 against a start tag: a cell costs about eight (each a
    // frame of its own to lay out), and a tag about as much as 32 characters of text.
    static constexpr double kTagUnits = 1;
    static constexpr double kCellUnits = 4;
    static constexpr double kCharactersInUnit = 16;

    void addUnits(double units) { units_[size_t(std::min(keptTables_, kMaxTableDepth))] += units; }

    void keep(qsizetype from, qsizetype to) {
        if (hiddenFrom_ >= 0)
            return;
        qsizetype kept = from;
        qsizetype run = from;
        for (qsizetype at = from; at <= to; ++at) {
            if (at < to && !endsRun(html_[at]))
                continue;
            if (at - run > maxRunLength_) {
                out_ += html_.sliced(kept, run - kept);
                kept = at;
            }
            run = at + 1;
        }
        out_ += html_.sliced(kept, to - kept);
    }

    static bool endsRun(QChar c) {
        return isHtmlSpace(c) || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'(' ||
               c == u')';
    }

    void push(const QString& name, bool flattened) {
        if (!flattened) {
            const qsizetype at = qsizetype(open_.size());
            const qsizetype below = seen_.empty() ? -1 : seen_.back().paragraph;
            seen_.push_back(
                {at, name == u"p" ? at : (holdsParagraphs(name) ? qsizetype(-1) : below)});
        }
        open_.push_back({name, flattened});
        ++openCount_[name];
        if (name == u"table") {
            tables_.push_back(flattened);
            sizes_.emplace_back();
            keptTables_ += !flattened;
        }
        if (!flattened && hiddenFrom_ < 0 && !sizes_.empty()) {
            TableSize& table = sizes_.back();
            if (name == u"tr") {
                ++table.rows;
                table.cellsInRow = 0;
            } else if (name == u"td" || name == u"th") {
                table.rows = std::max(table.rows, 1);
                table.columns = std::max(table.columns, ++table.cellsInRow);
            }
        }
    }

    // Ends the open elements from `depth` up; hiding ends with the hidden element.
    void closeTo(qsizetype depth) {
        while (qsizetype(open_.size()) > depth) {
            const Open& last = open_.back();
            --openCount_[last.name];
            if (last.name == u"table") {
                keptTables_ -= !tables_.back();
                tables_.pop_back();
                writeSpans(sizes_.back());
                sizes_.pop_back();
            }
            open_.pop_back();
        }
        while (!seen_.empty() && seen_.back().at >= depth) seen_.pop_back();
        if (hiddenFrom_ >= depth)
            hiddenFrom_ = -1;
    }

    QStringView html_;
    qsizetype maxRunLength_;
    int maxTableDepth_;
    LengthScope lengths_;
    QString out_;
    std::vector<Open> open_;
    // The open elements Qt sees (not flattened), innermost last, each with where in open_ it
    // stands and the paragraph a new one would end there (-1 for none), so that a start tag
    // finds what it ends without a search through thousands of flattened elements.
    struct Seen {
        qsizetype at;
        qsizetype paragraph;
    };
    std::vector<Seen> seen_;
    // How many of each element are open, so an end tag with none open costs no search.
    QHash<QString, int> openCount_;
    // The open tables, innermost last: true for one whose tags are left out.
    std::vector<bool> tables_;
    // Their sizes as Qt builds them, in the same order.
    std::vector<TableSize> sizes_;
    std::vector<Span> spans_;
    int keptTables_ = 0;
    LayoutUnits units_{};
    // Where in open_ the hidden element being left out stands; -1 while none is.
    qsizetype hiddenFrom_ = -1;
};

// The part of a mail's HTML that Qt reads. Given "<!--StartFragment-->" anywhere (a comment,
// an attribute's value, a raw-text element), Qt reads only from there to the first
// "<!--EndFragment-->", as it takes a clipboard's HTML, and would nest what the filter read as
// an attribute's value or left out with a textarea. The filter reads the same part, which Qt
// alone would show anyway, so what it keeps begins with that marker and holds no end marker
// (an end marker before the start one, which Qt would pass over, ends the part at the next).
QStringView partQtReads(QStringView html) {
    const qsizetype start = html.indexOf(u"<!--StartFragment-->");
    if (start < 0)
        return html;
    const qsizetype end = html.indexOf(u"<!--EndFragment-->", start);
    return html.sliced(start, (end < 0 ? html.size() : end) - start);
}

// A document that answers whatever it asks for with nothing, so that reading a mail's markup
// never reads a file or an address the mail names.
class UnloadedDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return QString(); }
};

int tableDepthUnder(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames()) {
        const int below = tableDepthUnder(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0);
        deepest = std::max(deepest, below);
    }
    return deepest;
}

// Whether Qt could make more tables of `html` than it may nest. Each table Qt makes comes from
// a start tag it names "table", or "td" or "tr" when it adds a table around them, so with no
// more such tags than the limit the tables nest within it whatever the markup: most mails
// then need no reading by Qt. Counted on what Qt could name so: after a '<' and the blanks Qt
// passes over (not before '!' or '/'), a word that is one of the three in any case, or that
// is quoted or holds an entity, which Qt reads otherwise.
bool mayMakeTablesPastTheLimit(const QString& html) {
    const qsizetype length = html.size();
    int tables = 0;
    for (qsizetype open = html.indexOf(u'<'); open >= 0; open = html.indexOf(u'<', open + 1)) {
        qsizetype at = open + 1;
        while (at < length && html[at].isSpace() && html[at] != QChar::ParagraphSeparator) ++at;
        if (at >= length || html[at] == u'!' || html[at] == u'/')
            continue;
        qsizetype end = at;
        while (end < length && !html[end].isSpace() && html[end] != u'<' && html[end] != u'=' &&
               html[end] != u'>' &&
               !(html[end] == u'/' && end + 1 < length && html[end + 1] == u'>'))
            ++end;
        const QStringView word = QStringView(html).sliced(at, end - at);
        const auto namesATablePart = [word] {
            const QString name = word.toString().toLower();
            return name == u"table" || name == u"td" || name == u"tr";
        };
        if (word.startsWith(u'"') || word.startsWith(u'\'') || word.contains(u'&') ||
            (word.size() <= 5 && namesATablePart())) {
            if (++tables > kMaxTableDepth)
                return true;
        }
    }
    return false;
}

// How deep Qt nests the tables of `html` as it reads it, before any layout: reading costs
// about what the view's own reading does, laying the tables out is what doubles with depth.
int tableDepthQtBuilds(const QString& html) {
    UnloadedDocument document;
    document.setUndoRedoEnabled(false);
    document.setHtml(html);
    return tableDepthUnder(document.rootFrame());
}

// The longest start of `shown` ending before a '<' whose tables Qt nests within the limit, found
// in as many readings as halvings of its tags. Only the start before the first tag, which holds
// no table, is taken unread.
QString longestStartWithinTableDepth(const QString& shown) {
    std::vector<qsizetype> cuts;
    for (qsizetype at = shown.indexOf(u'<'); at >= 0; at = shown.indexOf(u'<', at + 1))
        cuts.push_back(at);
    // cuts[within] is a cut known to hold, cuts[beyond] one known not to (the whole text).
    size_t within = 0;
    size_t beyond = cuts.size();
    while (beyond - within > 1) {
        const size_t middle = within + (beyond - within) / 2;
        if (tableDepthQtBuilds(shown.first(cuts[middle])) <= kMaxTableDepth)
            within = middle;
        else
            beyond = middle;
    }
    return cuts.empty() ? shown : shown.first(cuts[within]);
}

// The height Qt lays a document out to, past which a float no longer moves from one line to
// the next and the layout never ends, with room for a reader narrower than the estimate's and
// for Qt's own defaults.
constexpr double kMaxLaidOutHeight = 1 << 21;
// Shrinking stops where the bounds reach their least (heightBounds): what text alone adds.
constexpr int kHeightRounds = 4;

// The most `shown` can lay out to with the lengths it keeps (`tally`) at the narrowest width a
// reader has: every tag a block as tall as the tallest height, spacings and line it keeps, and
// every character of text its share of a line of the largest font.
double tallestLayout(const QString& shown, const LengthTally& tally) {
    // Qt's own: a heading's size and margins.
    constexpr double kQtFont = 32;
    constexpr double kQtSpacing = 24;
    constexpr double kLineOfFont = 1.5;
    constexpr double kNarrowestReader = 320;
    // Margins, paddings and borders above and below, and a cell's spacing.
    constexpr int kSpacingsInHeight = 7;
    const double font = std::max(tally.font, kQtFont);
    const double line = std::max({tally.lineHeight, tally.lineFactor * font, kLineOfFont * font});
    const double block =
        tally.height + kSpacingsInHeight * std::max(tally.spacing, kQtSpacing) + line;
    const double breaks = double(shown.count(u'<') + shown.count(u'\n') + 1);
    const double charactersInLine = std::max(1.0, std::floor(kNarrowestReader / font));
    return breaks * block + double(shown.size()) * line / charactersInLine;
}

// What Qt's layout costs with tables nested at most `tableDepth` deep: what stands deeper
// stands in that many, the tags of the tables past it left out.
double layoutCost(const LayoutUnits& units, int tableDepth) {
    double cost = 0;
    for (int depth = 0; depth <= kMaxTableDepth; ++depth)
        cost += units[size_t(depth)] * double(1 << std::min(depth, tableDepth));
    return cost;
}

// The most layoutCost may come to: a few hundred milliseconds of Qt's layout on a busy machine
// at the most, what 2 000 cells cost in a table of their own, or ten eight tables deep. A mail's
// cells and text rarely stand in more than three or four, and a long one comes in parts.
constexpr double kMaxLayoutCost = 1 << 14;

// The table depth, at most kMaxTableDepth, whose layout stays within kMaxLayoutCost.
int tableDepthWithinLayoutCost(const LayoutUnits& units) {
    int depth = kMaxTableDepth;
    while (depth > 0 && layoutCost(units, depth) > kMaxLayoutCost) --depth;
    return depth;
}

}  // namespace

QString filteredMailHtml(QStringView html, qsizetype maxRunLength) {
    const QStringView part = partQtReads(html);
    LengthTally tally;
    LengthScope lengths{.tally = &tally};
    const auto filtered = [&](int tableDepth, LayoutUnits* units = nullptr) {
        HtmlFilter filter(part, maxRunLength, tableDepth, lengths);
        QString kept = filter.run();
        if (units)
            *units = filter.layoutUnits();
        return kept;
    };
    LayoutUnits units;
    QString shown = filtered(kMaxTableDepth, &units);
    // Each length within its bounds, thousands of blocks still add up past what Qt lays out:
    // the bounds on heights shrink to the share of them the mail's blocks leave each. Lengths
    // below the shrunk bounds stay as written, and a mail short enough keeps the full bounds.
    for (int round = 0; round < kHeightRounds; ++round) {
        const double tallest = tallestLayout(shown, tally);
        if (tallest <= kMaxLaidOutHeight)
            break;
        lengths.heightShare *= kMaxLaidOutHeight / tallest;
        tally = {};
        shown = filtered(kMaxTableDepth, &units);
    }
    lengths.tally = nullptr;
    // Within the limit on tables, a few thousand cells or lines of text in the innermost still
    // take Qt seconds to lay out: the tables nest fewer levels deep, the tags of the innermost
    // going and their text staying, until the layout costs what Qt lays out in a step. Each
    // pass is measured again: in malformed markup, a table's tags gone can leave what followed
    // its end in the tables around it.
    int tableDepth = kMaxTableDepth;
    while (tableDepth > 0 && layoutCost(units, tableDepth) > kMaxLayoutCost) {
        tableDepth = std::min(tableDepth - 1, tableDepthWithinLayoutCost(units));
        shown = filtered(tableDepth, &units);
    }
    if (!mayMakeTablesPastTheLimit(shown))
        return shown;
    const int depth = tableDepthQtBuilds(shown);
    if (depth <= kMaxTableDepth)
        return shown;
    // Qt read the markup otherwise than the scan did, and whatever the scan misread, the limit
    // holds on what Qt builds: the scan again with as many levels fewer as Qt went past it,
    // which keeps the text and loses the tags of a level or two more, and failing that the
    // start of the mail that Qt nests within it.
    const int fewer = tableDepth - (depth - kMaxTableDepth);
    if (fewer > 0) {
        QString again = filtered(fewer);
        if (tableDepthQtBuilds(again) <= kMaxTableDepth)
            return again;
    }
    return longestStartWithinTableDepth(shown);
}

}  // namespace vellutara::html
