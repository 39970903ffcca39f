#include "controls/html_parts.h"

#include "controls/html_names.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace vellutara {

namespace {

// Elements that may stand open across a cut, opened again at the head of the next part without
// changing what their content looks like: they only wrap and style it.
bool carriesAcrossCut(QStringView name) {
    static constexpr std::array<QStringView, 24> names{
        u"a",   u"address", u"article", u"aside",   u"b",      u"big",  u"body",   u"center",
        u"div", u"em",      u"figure",  u"font",    u"footer", u"head", u"header", u"html",
        u"i",   u"main",    u"nav",     u"section", u"small",  u"span", u"strong", u"u"};
    return html::isOneOf(name, names);
}

// Start tags a cut may come before: each begins a block of its own in the view.
bool beginsBlock(QStringView name) {
    static constexpr std::array<QStringView, 20> names{
        u"address", u"article", u"center", u"div", u"dl",      u"figure", u"footer",
        u"h1",      u"h2",      u"h3",     u"h4",  u"h5",      u"h6",     u"header",
        u"hr",      u"ol",      u"p",      u"pre", u"section", u"table"};
    return html::isOneOf(name, names) || name == u"ul";
}

// Open elements carried across a cut at most: a deeper cut would repeat a long prefix.
constexpr qsizetype kMaxCarried = 32;

}  // namespace

class HtmlBodyCutter::Reader {
public:
    Reader(QStringView html, qsizetype firstChars, qsizetype partChars)
        : html_(html),
          target_(std::max<qsizetype>(firstChars, 1)),
          partChars_(std::max<qsizetype>(partChars, 1)) {}

    // The next part, or nothing once the whole body has been given.
    std::optional<QString> next() {
        if (done_)
            return std::nullopt;
        const qsizetype length = html_.size();
        while (at_ < length && !cut_) {
            const qsizetype open = html_.indexOf(u'<', at_);
            if (cutInText(open < 0 ? length : open))
                break;
            at_ = open < 0 ? length : readMarkup(open);
        }
        if (cut_) {
            std::optional<QString> part = std::move(cut_);
            cut_.reset();
            return part;
        }
        done_ = true;
        return part(html_.sliced(partStart_));
    }
    bool done() const { return done_; }
    // How many characters of the body the parts given so far hold.
    qsizetype given() const { return done_ ? html_.size() : partStart_; }

private:
    struct Open {
        // As written; compared without regard to case.
        QStringView name;
        QStringView tag;
        bool carries;
        bool inDocument;
    };

    // A tag name in lower case, kept on the stack: names are read for every tag of the body.
    // A name longer than every name looked for, or not all ASCII, matches none of them.
    class Name {
    public:
        explicit Name(QStringView name) : size_(name.size() > kLength ? 0 : name.size()) {
            for (qsizetype i = 0; i < size_; ++i) {
                const char16_t c = name[i].unicode();
                if (c > 0x7f) {
                    size_ = 0;
                    return;
                }
                chars_[i] = QChar(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
            }
        }
        QStringView view() const { return QStringView(chars_.data(), size_); }

    private:
        static constexpr qsizetype kLength = 16;
        std::array<QChar, kLength> chars_{};
        qsizetype size_;
    };

    qsizetype readMarkup(qsizetype open) {
        const QStringView rest = html_.sliced(open);
        if (rest.startsWith(u"<!--"))
            return after(u"-->", open + 4);
        if (rest.size() > 2 && rest[1] == u'/' && html::isAsciiLetter(rest[2]))
            return readEndTag(open);
        if (rest.size() > 1 && html::isAsciiLetter(rest[1]))
            return readStartTag(open);
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?"))
            return after(u">", open);
        return open + 1;
    }

    qsizetype readStartTag(qsizetype open) {
        qsizetype end = 0;
        bool selfClosing = false;
        const QStringView written = startTag(open, end, selfClosing);
        const Name lower(written);
        const QStringView name = lower.view();
        if (name == u"script")
            return endOfRawText(written, end);
        if (html::endsOwnKind(name) && !open_.empty() &&
            open_.back().name.compare(written, Qt::CaseInsensitive) == 0)
            open_.pop_back();
        if (isFull(open, name))
            forceCut(open, carriedBefore(name));
        else if (beginsBlock(name))
            cutBefore(open);
        count(name);
        const bool empty = selfClosing || html::isVoidElement(name);
        if (!empty && html::isRawTextElement(name)) {
            const qsizetype rawEnd = endOfRawText(written, end);
            if (name == u"style" && onlyInDocument())
                styles_ += html_.sliced(open, rawEnd - open);
            return rawEnd;
        }
        if (!empty) {
            open_.push_back({written, html_.sliced(open, end - open), carriesAcrossCut(name),
                             name == u"html" || name == u"head" || name == u"body"});
        }
        return end;
    }

    qsizetype readEndTag(qsizetype open) {
        qsizetype nameEnd = open + 2;
        while (nameEnd < html_.size() && !html::isHtmlSpace(html_[nameEnd]) &&
               html_[nameEnd] != u'>' && html_[nameEnd] != u'/') {
            ++nameEnd;
        }
        const QStringView name = html_.sliced(open + 2, nameEnd - open - 2);
        if (!isInline(Name(name).view()))
            wordStart_ = -1;
        const auto found = std::find_if(open_.rbegin(), open_.rend(), [name](const Open& element) {
            return element.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found != open_.rend())
            open_.erase(std::next(found).base(), open_.end());
        return after(u">", nameEnd);
    }

    // The start tag's name as written; `end` is set just past the tag.
    QStringView startTag(qsizetype open, qsizetype& end, bool& selfClosing) const {
        const qsizetype length = html_.size();
        qsizetype at = open + 1;
        while (at < length && !html::isHtmlSpace(html_[at]) && html_[at] != u'/' &&
               html_[at] != u'>')
            ++at;
        const QStringView name = html_.sliced(open + 1, at - open - 1);
        while (at < length) {
            const QChar c = html_[at];
            if (c == u'>') {
                ++at;
                break;
            }
            if (html::isHtmlSpace(c)) {
                ++at;
                continue;
            }
            if (c == u'/') {
                selfClosing = at + 1 < length && html_[at + 1] == u'>';
                ++at;
                continue;
            }
            ++at;
            while (at < length && !html::isHtmlSpace(html_[at]) && html_[at] != u'/' &&
                   html_[at] != u'>' && html_[at] != u'=') {
                ++at;
            }
            qsizetype next = at;
            while (next < length && html::isHtmlSpace(html_[next])) ++next;
            if (next < length && html_[next] == u'=') {
                ++next;
                while (next < length && html::isHtmlSpace(html_[next])) ++next;
                if (next < length && (html_[next] == u'"' || html_[next] == u'\'')) {
                    const qsizetype close = html_.indexOf(html_[next], next + 1);
                    at = close < 0 ? length : close + 1;
                } else {
                    while (next < length && !html::isHtmlSpace(html_[next]) && html_[next] != u'>')
                        ++next;
                    at = next;
                }
            }
        }
        end = at;
        return name;
    }

    // Whether nothing but the document's own elements is open: where a head's style sheet is.
    bool onlyInDocument() const {
        return std::all_of(open_.begin(), open_.end(),
                           [](const Open& element) { return element.inDocument; });
    }

    void cutBefore(qsizetype at) {
        if (at - partStart_ < target_ || qsizetype(open_.size()) > kMaxCarried)
            return;
        if (!std::all_of(open_.begin(), open_.end(),
                         [](const Open& element) { return element.carries; }))
            return;
        cutAt(at, open_.size());
    }

    // Ends the part at `at` (a tag's '<', or a place in the text), the next one beginning with
    // the head's style sheets and the first `carried` open elements opened again.
    void cutAt(qsizetype at, size_t carried) {
        cut_ = part(html_.sliced(partStart_, at - partStart_));
        prefix_ = styles_;
        carried = std::min(carried, size_t(kMaxCarried));
        for (size_t index = 0; index < carried; ++index) prefix_ += open_[index].tag;
        partStart_ = at;
        target_ = partChars_;
        counts_ = {};
        wordStart_ = -1;
    }

    // Whether the part holds as much as Qt lays out in a step (see html_parts::kMaxPartChars
    // and the rest), so that it is cut before a start tag of `name` wherever that stands: one
    // more list item, row, picture or line break than it may hold is cut before that element,
    // so a row or an item is never split.
    bool isFull(qsizetype at, QStringView name) const {
        return at - partStart_ >= html_parts::kMaxPartChars ||
               counts_.elements >= html_parts::kMaxPartElements ||
               (isItem(name) && counts_.items >= html_parts::kMaxPartItems) ||
               (name == u"tr" && counts_.rows >= html_parts::kMaxPartRows) ||
               (name == u"img" && counts_.pictures >= html_parts::kMaxPartPictures) ||
               (name == u"br" && counts_.lines >= html_parts::kMaxPartLines);
    }

    static bool isItem(QStringView name) { return name == u"li" || name == u"dd" || name == u"dt"; }

    // A cut forced where the markup offers no block to cut before, from a start tag of `name`:
    // how many open elements the next part opens again. A row, cell, list item, term or
    // description goes on in its own table, row, list or definition list opened again (and not
    // in the cell or item it ends); anything else in everything open.
    size_t carriedBefore(QStringView name) const {
        const auto within = [this](std::initializer_list<QStringView> holders) {
            for (size_t at = open_.size(); at > 0; --at) {
                const Name open(open_[at - 1].name);
                if (std::find(holders.begin(), holders.end(), open.view()) != holders.end())
                    return at;
            }
            return open_.size();
        };
        if (name == u"tr")
            return within({u"table", u"thead", u"tbody", u"tfoot"});
        if (name == u"td" || name == u"th")
            return within({u"tr"});
        if (name == u"li")
            return within({u"ul", u"ol"});
        if (name == u"dd" || name == u"dt")
            return within({u"dl"});
        return open_.size();
    }

    void forceCut(qsizetype at, size_t carried) {
        if (at > partStart_)
            cutAt(at, carried);
    }

    void count(QStringView name) {
        ++counts_.elements;
        counts_.items += isItem(name);
        counts_.rows += name == u"tr";
        counts_.pictures += name == u"img";
        counts_.lines += name == u"br";
        if (!isInline(name))
            wordStart_ = -1;
    }

    // Elements that go on the line they stand in: a word runs on through them.
    static bool isInline(QStringView name) {
        static constexpr std::array<QStringView, 14> names{
            u"a", u"abbr",  u"b",    u"big",    u"em",     u"font", u"i",
            u"s", u"small", u"span", u"strike", u"strong", u"sub",  u"sup"};
        return html::isOneOf(name, names) || name == u"u";
    }

    // Cuts the part in the text from at_ to `end` when it grows past kMaxPartChars there, or
    // when a word in it runs past kMaxWordChars with no blank: Qt takes seconds to break a
    // word of a few tens of thousands of characters into lines. The cut falls after a blank
    // where one is near, never inside a character reference or a surrogate pair.
    bool cutInText(qsizetype end) {
        for (qsizetype at = at_; at < end; ++at) {
            if (html::isHtmlSpace(html_[at])) {
                wordStart_ = -1;
                continue;
            }
            if (wordStart_ < 0)
                wordStart_ = at;
            const bool longWord = at - wordStart_ >= html_parts::kMaxWordChars;
            const bool longPart = at - partStart_ >= html_parts::kMaxPartChars;
            if (!longWord && !longPart)
                continue;
            qsizetype cut =
                longPart && wordStart_ > partStart_ && at - wordStart_ < 256 ? wordStart_ : at;
            cut = outsideReference(cut);
            if (cut <= partStart_)
                continue;
            cutAt(cut, open_.size());
            at_ = cut;
            return true;
        }
        return false;
    }

    // `at`, or the '&' of a character reference it would split ("&#8364;", "&agrave;"), or
    // the high half of a surrogate pair it would split.
    qsizetype outsideReference(qsizetype at) const {
        for (qsizetype back = at - 1; back >= 0 && at - back <= 32; --back) {
            const QChar c = html_[back];
            if (c == u'&')
                return back;
            if (c != u'#' && !html::isAsciiLetter(c) && !(c >= u'0' && c <= u'9'))
                break;
        }
        return at > 0 && html_[at - 1].isHighSurrogate() ? at - 1 : at;
    }

    QString part(QStringView text) const {
        QString out;
        out.reserve(prefix_.size() + text.size());
        out += prefix_;
        out += text;
        return out;
    }

    qsizetype endOfRawText(QStringView name, qsizetype from) const {
        const QString closing = QStringLiteral("</") + name.toString();
        const qsizetype close = html_.indexOf(closing, from, Qt::CaseInsensitive);
        return close < 0 ? html_.size() : after(u">", close);
    }

    qsizetype after(QStringView token, qsizetype from) const {
        const qsizetype found = html_.indexOf(token, from);
        return found < 0 ? html_.size() : found + token.size();
    }

    QStringView html_;
    qsizetype target_;
    qsizetype partChars_;
    qsizetype at_ = 0;
    std::vector<Open> open_;
    QString styles_;
    QString prefix_;
    qsizetype partStart_ = 0;
    std::optional<QString> cut_;
    bool done_ = false;
    // What the part holds so far, for isFull.
    struct Counts {
        int elements = 0;
        int items = 0;
        int rows = 0;
        int pictures = 0;
        int lines = 0;
    };
    Counts counts_;
    // Where the word the text has reached began (-1 between words).
    qsizetype wordStart_ = -1;
};

HtmlBodyCutter::HtmlBodyCutter(QStringView html, qsizetype firstChars, qsizetype partChars)
    : reader_(std::make_unique<Reader>(html, firstChars, partChars)) {}

HtmlBodyCutter::~HtmlBodyCutter() = default;

std::optional<QString> HtmlBodyCutter::next() {
    return reader_->next();
}

bool HtmlBodyCutter::done() const {
    return reader_->done();
}

qsizetype HtmlBodyCutter::given() const {
    return reader_->given();
}

HtmlStart htmlStart(const QString& html) {
    HtmlBodyCutter cutter(html, html_parts::kFirstPartChars, html_parts::kPartChars);
    QString first = cutter.next().value_or(QString());
    return {.html = std::move(first), .cut = !cutter.done()};
}

QString html_parts::shownShare(int percent) {
    return percent < 1 ? QStringLiteral("meno dell'1%") : QStringLiteral("il %1%").arg(percent);
}

}  // namespace vellutara
