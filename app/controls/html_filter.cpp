#include "controls/html_filter.h"

#include "controls/html_names.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <vector>

namespace vellutara::html {
namespace {

bool isTablePart(QStringView name) {
    static constexpr std::array<QStringView, 10> names{u"caption", u"col", u"colgroup", u"table",
                                                       u"tbody",   u"td",  u"tfoot",    u"th",
                                                       u"thead",   u"tr"};
    return isOneOf(name, names);
}

// Whether a tag's name is one a mail writes: letters, digits, and the dash, colon and
// underscore of custom and Office elements. Qt ends a name at characters a browser keeps in it
// ('<', '=', Unicode blanks) and decodes entities there, so it may find a table in a name the
// filter reads as unknown ("<tab&#108;e>", "<table=x>") and nest it past the limits. Such a
// tag goes, as a browser would show nothing of an unknown element's tags.
bool isPlainTagName(QStringView name) {
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' ||
               c == u'_';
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
// with that content. The scan only drops ranges of the text and never rewrites what it keeps.
// Misreading the markup can only show or hide text: loading is refused by the view whatever
// the text holds.
class HtmlFilter {
public:
    HtmlFilter(QStringView html, qsizetype maxRunLength)
        : html_(html), maxRunLength_(maxRunLength) {}

    QString run() {
        const qsizetype length = html_.size();
        qsizetype at = 0;
        while (at < length) {
            const qsizetype open = html_.indexOf(u'<', at);
            if (open < 0) {
                keep(at, length);
                break;
            }
            keep(at, open);
            at = readMarkup(open);
        }
        return out_;
    }

private:
    struct StartTag {
        QString name;
        qsizetype end = 0;
        bool selfClosing = false;
        bool hides = false;
        // Ended by its '>', not by the end of the text (in an attribute's open quote).
        bool closed = false;
    };

    struct Open {
        QString name;
        // Too deep: its tags are left out, its content kept.
        bool flattened;
        // Holds the table Qt makes for a cell written outside any table (see push).
        bool holdsStrayTable = false;
        // A table given a cell with no row around it, whose end tag Qt then ignores (see push).
        bool outlivesItsEndTag = false;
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
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            const qsizetype end = after(u">", open);
            keep(open, end);
            return end;
        }
        // Qt starts a tag at every '<', a blank or another '<' after it or not ("< table>" is
        // a table to Qt, and "<</table>" ends none): it goes to its '>', which Qt would not
        // show either.
        return after(u">", open + 1);
    }

    qsizetype readStartTag(qsizetype open) {
        const StartTag tag = parseStartTag(open);
        // A tag the text ends in goes: Qt may read the rest of it, an open quote and all, as
        // markup.
        if (!isPlainTagName(tag.name) || !tag.closed)
            return tag.end;
        if (tag.name == u"script")
            return endOfRawText(tag.name, tag.end);
        const bool empty = tag.selfClosing || isVoidElement(tag.name);
        // A browser reads the content of a textarea, a frame or a title as text, but Qt knows
        // none of them and parses that content as markup, which the depth limits never saw: a
        // few hundred bytes of tables there take Qt minutes. A reader has no use for a form
        // field, a frame's fallback or the page's title in the body, so they go whole; style
        // sheets alone stay, as Qt reads them as style.
        if (!empty && isRawTextElement(tag.name) && tag.name != u"style")
            return endOfRawText(tag.name, tag.end);
        if (!empty && tag.name == u"style" && !isPlainStyleSheet(tag.end))
            return endOfRawText(tag.name, tag.end);
        if (endsOwnKind(tag.name) && !open_.empty() && open_.back().name == tag.name)
            closeTo(qsizetype(open_.size()) - 1);
        const bool raw = !empty && isRawTextElement(tag.name);
        const bool container = !empty && !raw;
        const qsizetype end = raw ? endOfRawText(tag.name, tag.end) : tag.end;
        if (tag.hides && hiddenFrom_ < 0) {
            if (container) {
                hiddenFrom_ = qsizetype(open_.size());
                push(tag.name, false);
            }
            return end;
        }
        const bool flattened = !raw && isTooDeep(tag.name, container);
        if (!flattened)
            keep(open, end);
        if (container)
            push(tag.name, flattened);
        return end;
    }

    // Whether an element would nest deeper than kMaxElementDepth, or its table deeper than
    // kMaxTableDepth.
    bool isTooDeep(const QString& name, bool container) const {
        if (container && qsizetype(open_.size()) >= kMaxElementDepth)
            return true;
        if (name == u"table")
            return keptTables_ >= kMaxTableDepth;
        return isTablePart(name) && !tables_.empty() && tables_.back();
    }

    qsizetype readEndTag(qsizetype open) {
        qsizetype nameEnd = open + 2;
        while (nameEnd < html_.size() && !isHtmlSpace(html_[nameEnd]) && html_[nameEnd] != u'>' &&
               !(html_[nameEnd] == u'/' && nameEnd + 1 < html_.size() &&
                 html_[nameEnd + 1] == u'>')) {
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
        // Qt hangs rows and cells on their table whatever stands between, so an element that
        // holds the start of a row is no longer around it in Qt's tree, and Qt ignores its end
        // tag there. Only the parts of a table end across its parts, as Qt does; otherwise the
        // count would drop tables Qt still has open.
        const bool tableTag = name == u"table" || isTablePart(name);
        if (!tableTag && std::any_of(open_.rbegin(), found, [](const Open& element) {
                return element.name == u"table" || isTablePart(element.name);
            })) {
            keep(open, end);
            return end;
        }
        if (found->outlivesItsEndTag) {
            keep(open, end);
            return end;
        }
        const qsizetype depth = qsizetype(open_.rend() - found) - 1;
        // The hidden element's own end tag goes with it; one that ends elements around it stays.
        const bool keepsTag = depth != hiddenFrom_ && !found->flattened;
        closeTo(depth);
        if (keepsTag)
            keep(open, end);
        return end;
    }

    StartTag parseStartTag(qsizetype open) const {
        const qsizetype length = html_.size();
        qsizetype at = open + 1;
        // As Qt reads it: a slash ends the name only before '>' ("<e/o=...>" is no element
        // "e" with an attribute to Qt, nor "</table/r>" the end of a table; isPlainTagName
        // drops both).
        while (at < length && !isHtmlSpace(html_[at]) && html_[at] != u'>' &&
               !(html_[at] == u'/' && at + 1 < length && html_[at + 1] == u'>'))
            ++at;
        StartTag tag;
        tag.name = html_.sliced(open + 1, at - open - 1).toString().toLower();
        while (at < length) {
            const QChar c = html_[at];
            if (c == u'>') {
                ++at;
                break;
            }
            if (isHtmlSpace(c)) {
                ++at;
                continue;
            }
            if (c == u'/') {
                tag.selfClosing = at + 1 < length && html_[at + 1] == u'>';
                ++at;
                continue;
            }
            const qsizetype nameStart = at;
            ++at;
            while (at < length && !isHtmlSpace(html_[at]) && html_[at] != u'/' &&
                   html_[at] != u'>' && html_[at] != u'=') {
                ++at;
            }
            const QStringView attribute = html_.sliced(nameStart, at - nameStart);
            QStringView value;
            qsizetype next = at;
            while (next < length && isHtmlSpace(html_[next])) ++next;
            if (next < length && html_[next] == u'=') {
                ++next;
                while (next < length && isHtmlSpace(html_[next])) ++next;
                if (next < length && (html_[next] == u'"' || html_[next] == u'\'')) {
                    const qsizetype close = html_.indexOf(html_[next], next + 1);
                    const qsizetype stop = close < 0 ? length : close;
                    value = html_.sliced(next + 1, stop - next - 1);
                    at = close < 0 ? length : close + 1;
                } else {
                    const qsizetype start = next;
                    while (next < length && !isHtmlSpace(html_[next]) && html_[next] != u'>')
                        ++next;
                    value = html_.sliced(start, next - start);
                    at = next;
                }
            }
            if (attribute.compare(u"hidden", Qt::CaseInsensitive) == 0 ||
                (attribute.compare(u"style", Qt::CaseInsensitive) == 0 && styleHides(value))) {
                tag.hides = true;
            }
        }
        tag.end = at;
        tag.closed = at > open && html_[at - 1] == u'>';
        return tag;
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
        // Qt puts a cell written outside any table into a table of its own, which lasts as long
        // as the element around the cell (to the end, at the top) and takes the tables after
        // the cell inside it: it counts as one.
        if ((name == u"td" || name == u"th") && tables_.empty()) {
            if (!open_.empty())
                open_.back().holdsStrayTable = true;
            tables_.push_back(false);
            ++keptTables_;
        }
        // A cell straight in a table (or its body) with no row: Qt ignores that table's end tag
        // from then on, and the table stays open until the element around it ends.
        if ((name == u"td" || name == u"th") && !open_.empty() &&
            (open_.back().name == u"table" || open_.back().name == u"tbody" ||
             open_.back().name == u"thead" || open_.back().name == u"tfoot")) {
            const auto table = std::find_if(open_.rbegin(), open_.rend(), [](const Open& element) {
                return element.name == u"table";
            });
            if (table != open_.rend())
                table->outlivesItsEndTag = true;
        }
        open_.push_back({name, flattened});
        ++openCount_[name];
        if (name == u"table") {
            tables_.push_back(flattened);
            keptTables_ += !flattened;
        }
    }

    // Ends the open elements from `depth` up; hiding ends with the hidden element.
    void closeTo(qsizetype depth) {
        while (qsizetype(open_.size()) > depth) {
            const Open& last = open_.back();
            --openCount_[last.name];
            if (last.name == u"table" || last.holdsStrayTable) {
                keptTables_ -= !tables_.back();
                tables_.pop_back();
            }
            open_.pop_back();
        }
        if (hiddenFrom_ >= depth)
            hiddenFrom_ = -1;
    }

    QStringView html_;
    qsizetype maxRunLength_;
    QString out_;
    std::vector<Open> open_;
    // How many of each element are open, so an end tag with none open costs no search.
    QHash<QString, int> openCount_;
    // The open tables, innermost last: true for one whose tags are left out.
    std::vector<bool> tables_;
    int keptTables_ = 0;
    // Where in open_ the hidden element being left out stands; -1 while none is.
    qsizetype hiddenFrom_ = -1;
};

}  // namespace

QString filteredMailHtml(QStringView html, qsizetype maxRunLength) {
    return HtmlFilter(html, maxRunLength).run();
}

}  // namespace vellutara::html
