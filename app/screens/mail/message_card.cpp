#include "screens/mail/message_card.h"

#include "controls/accessible_role.h"
#include "controls/embedded_pictures.h"
#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/html_names.h"
#include "controls/lucide_glyph.h"
#include "controls/mail_paper.h"
#include "controls/readable_text_access.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_selectable.h"
#include "core/file_helpers.h"
#include "core/lucide_icons.h"
#include "core/mail_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "widgets/file_viewer_panel.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vellutara {

using namespace kit::tree;

namespace {

// A link in a mail opens with the system's default application: a web address (http or https,
// as a mail reader opens it) or a mail address. Whatever else a sender may write (javascript:,
// file:, data:, a custom scheme or a bare path that the system would hand to a local program)
// does not.
bool mailLinkOpens(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == u"https" || scheme == u"http")
        return !url.host().isEmpty();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return false;
}

const QRegularExpression& quoteMarkers() {
    // One pattern with the four signs as alternatives: the first match is the earliest of them.
    static const QRegularExpression pattern(
        QStringLiteral("<div\\s+id=[\"']divRplyFwdMsg[\"']"
                       "|<blockquote"
                       "|-{2,}\\s*(?:Messaggio originale|Original Message)\\s*-{2,}"
                       "|(?:Da|From):\\s*[^<\\n]*[\\s\\S]{0,80}(?:Data|Inviato|Sent):"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& cidSources() {
    static const QRegularExpression pattern(QStringLiteral("src=([\"'])cid:([^\"']+)\\1"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<Rec> emailAddressOf(const Rec& message) {
    const std::optional<Rec> from = message.o("from");
    if (!from)
        return std::nullopt;
    return from->o("emailAddress");
}

// The body's "content", as text whatever the service sent.
QString contentOf(const Rec& message) {
    const std::optional<Rec> body = message.o("body");
    return body ? body->s("content") : QString();
}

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

struct PlainCut {
    // Where the part ends, and where the next one begins.
    qsizetype end;
    qsizetype next;
};

// The part of a plain body beginning at `from`, of at most `chars` characters: up to its last
// line break, which the edge between two parts stands for; else after its last blank; else
// `chars` characters, never half a surrogate pair.
PlainCut plainCut(QStringView text, qsizetype from, qsizetype chars) {
    const qsizetype limit = from + std::max<qsizetype>(chars, 2);
    if (limit >= text.size())
        return {text.size(), text.size()};
    const QStringView window = text.sliced(from, limit - from);
    if (const qsizetype lineBreak = window.lastIndexOf(u'\n'); lineBreak > 0)
        return {from + lineBreak, from + lineBreak + 1};
    if (const qsizetype blank = window.lastIndexOf(u' '); blank > 0)
        return {from + blank + 1, from + blank + 1};
    const qsizetype end = text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    return {end, end};
}

}  // namespace

// Reads the body only as far as the part asked for, so the first part costs what it holds.
class detail::HtmlBodyCutter {
public:
    HtmlBodyCutter(QStringView html, qsizetype firstChars, qsizetype partChars)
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

    // Whether the part holds as much as Qt lays out in a step (see MessageCard::kMaxPartChars
    // and the rest), so that it is cut before a start tag of `name` wherever that stands: one
    // more list item, row, picture or line break than it may hold is cut before that element,
    // so a row or an item is never split.
    bool isFull(qsizetype at, QStringView name) const {
        return at - partStart_ >= MessageCard::kMaxPartChars ||
               counts_.elements >= MessageCard::kMaxPartElements ||
               (isItem(name) && counts_.items >= MessageCard::kMaxPartItems) ||
               (name == u"tr" && counts_.rows >= MessageCard::kMaxPartRows) ||
               (name == u"img" && counts_.pictures >= MessageCard::kMaxPartPictures) ||
               (name == u"br" && counts_.lines >= MessageCard::kMaxPartLines);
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
            const bool longWord = at - wordStart_ >= MessageCard::kMaxWordChars;
            const bool longPart = at - partStart_ >= MessageCard::kMaxPartChars;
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

namespace {

QCoro::Task<> startCardTask(QCoro::Task<> task) {
    co_await std::move(task);
}

// One part of a plain body. A word-wrapped label lays its whole text out again each time it is
// asked its height, and the column asks every part again whenever a part joins it: the heights
// are kept per width until the font changes.
class PlainBodyPart : public QLabel {
public:
    // Described as readable text before it holds any: setting a label's text already makes Qt
    // create and keep the label's accessible interface.
    explicit PlainBodyPart(const QString& text) {
        setReadableTextAccess(this);
        setText(text);
    }

    // Only the height for the width it is given matters: a label's own hints lay its text out
    // at its natural width and again at no width at all.
    QSize sizeHint() const override {
        const int width = this->width() > 0 ? this->width() : kHintWidth;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

    int heightForWidth(int width) const override {
        if (const auto known = heights_.constFind(width); known != heights_.cend())
            return *known;
        if (heights_.size() >= 16)
            heights_.clear();
        const int height = QLabel::heightForWidth(width);
        heights_.insert(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            heights_.clear();
        QLabel::changeEvent(event);
    }

private:
    static constexpr int kHintWidth = 480;
    mutable QHash<int, int> heights_;
};

}  // namespace

QString formatMailDate(const QString& iso) {
    QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return iso;
    static const char* const kMonths[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                          "lug", "ago", "set", "ott", "nov", "dic"};
    at = at.toLocalTime();
    return QStringLiteral("%1 %2, %3:%4")
        .arg(at.date().day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[at.date().month() - 1]))
        .arg(at.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
}

QString mailBytes(double size) {
    static const QLocale italian = [] {
        QLocale locale(QLocale::Italian, QLocale::Italy);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    if (size < 1024)
        return QString::number(qint64(size)) + QStringLiteral(" B");
    if (size < 1024.0 * 1024.0)
        return italian.toString(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return italian.toString(size / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString stripQuoted(const QString& html) {
    if (html.isEmpty())
        return html;
    const QRegularExpressionMatch match = quoteMarkers().match(html);
    return match.hasMatch() ? html.left(match.capturedStart()) : html;
}

QString resolveCid(const QString& html, const QHash<QString, QString>& pictures) {
    if (html.isEmpty() || pictures.isEmpty())
        return html;
    QString out;
    qsizetype from = 0;
    for (auto it = cidSources().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = pictures.constFind(match.captured(2));
        if (found == pictures.constEnd())
            continue;
        if (out.isEmpty())
            out.reserve(html.size() + found->size());
        out += QStringView(html).sliced(from, match.capturedStart() - from);
        out += QStringLiteral("src=") + match.captured(1) + *found + match.captured(1);
        from = match.capturedEnd();
    }
    if (from == 0)
        return html;
    out += QStringView(html).sliced(from);
    return out;
}

std::vector<QString> htmlBodyParts(const QString& html, qsizetype firstChars, qsizetype partChars) {
    if (html.size() <= firstChars)
        return {html};
    detail::HtmlBodyCutter cutter(html, firstChars, partChars);
    std::vector<QString> parts;
    while (std::optional<QString> part = cutter.next()) parts.push_back(std::move(*part));
    return parts;
}

HtmlStart htmlStart(const QString& html) {
    detail::HtmlBodyCutter cutter(html, MessageCard::kFirstPartChars, MessageCard::kPartChars);
    QString first = cutter.next().value_or(QString());
    return {.html = std::move(first), .cut = !cutter.done()};
}

QString mailSenderName(const Rec& message) {
    const std::optional<Rec> address = emailAddressOf(message);
    if (!address)
        return {};
    const QString name = address->s("name");
    return name.isEmpty() ? address->s("address") : name;
}

QString mailSenderAddress(const Rec& message) {
    const std::optional<Rec> address = emailAddressOf(message);
    return address ? address->s("address") : QString();
}

// The read cache -----------------------------------------------------------------------------

MailReadCache& MailReadCache::instance() {
    static MailReadCache cache;
    return cache;
}

QString MailReadCache::keyOf(qint64 accountId, const QString& messageId) {
    return QString::number(accountId) + QLatin1Char('|') + messageId;
}

std::list<MailReadCache::Entry>::iterator MailReadCache::find(const QString& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&key](const Entry& entry) { return entry.key == key; });
    if (it != entries_.end() && it != entries_.begin())
        entries_.splice(entries_.begin(), entries_, it);
    return it == entries_.end() ? it : entries_.begin();
}

std::optional<std::vector<Rec>> MailReadCache::attachments(const QString& key) {
    const auto it = find(key);
    if (it == entries_.end())
        return std::nullopt;
    return it->records;
}

void MailReadCache::putAttachments(const QString& key, std::vector<Rec> records) {
    auto it = find(key);
    if (it == entries_.end()) {
        entries_.push_front(Entry{.key = key});
        it = entries_.begin();
    }
    it->records = std::move(records);
    trim();
}

QHash<QString, QString> MailReadCache::pictures(const QString& key) const {
    for (const Entry& entry : entries_) {
        if (entry.key == key)
            return entry.pictures;
    }
    return {};
}

void MailReadCache::putPicture(const QString& key, const QString& contentId,
                               const QString& dataUrl) {
    const auto it = find(key);
    if (it == entries_.end())
        return;
    const qsizetype before = it->pictures.value(contentId).size();
    it->pictures.insert(contentId, dataUrl);
    const qsizetype grown = (dataUrl.size() - before) * qsizetype(sizeof(QChar));
    it->bytes += grown;
    bytes_ += grown;
    trim();
}

void MailReadCache::trim() {
    // The entry just used stays, even alone over the budget: its card is showing it.
    while (entries_.size() > 1 && (int(entries_.size()) > kMaxMessages || bytes_ > kMaxBytes)) {
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

void MailReadCache::clear() {
    entries_.clear();
    bytes_ = 0;
    reading_.clear();
}

bool MailReadCache::claim(const QString& key) {
    if (reading_.contains(key))
        return false;
    reading_.insert(key);
    return true;
}

void MailReadCache::release(const QString& key) {
    reading_.remove(key);
}

// The card ----------------------------------------------------------------------------------

MessageCard::MessageCard(MessageCardOptions options, QWidget* parent)
    : QFrame(parent), options_(std::move(options)) {
    setAccessibleName(QStringLiteral("Messaggio di ") + mailSenderName(options_.message));
    key_ = MailReadCache::keyOf(options_.accountId, messageId());
    MailReadCache& cache = MailReadCache::instance();

    const QString sender = mailSenderName(options_.message);
    const QString shownSender = sender.isEmpty() ? QStringLiteral("—") : sender;
    auto* initials =
        new ToneText(sender.left(2).toUpper(),
                     {.pixelSize = text_size::kCaption,
                      .weight = QFont::DemiBold,
                      .maxLines = 1,
                      .colour = [](const VTokens& t) { return tone::ink(t, t.primary); },
                      .wrap = QTextOption::NoWrap,
                      .alignment = Qt::AlignCenter});
    initials->setFixedSize(kInitialsSide, kInitialsSide);
    initials->setObjectName(QStringLiteral("iniziali"));
    sender_ = new ToneText(
        shownSender, {.pixelSize = text_size::kBody,
                      .weight = options_.message.b("isRead") ? QFont::Normal : QFont::DemiBold,
                      .maxLines = 1,
                      .wrap = QTextOption::NoWrap});
    sender_->setAccessibleName(QStringLiteral("Mittente"));
    // The name says what the line is; its value is who, with the address the card leaves out.
    const QString senderAddress = mailSenderAddress(options_.message);
    setAccessibleShownText(sender_,
                           !sender.isEmpty() && !senderAddress.isEmpty() && senderAddress != sender
                               ? QStringLiteral("%1 <%2>").arg(sender, senderAddress)
                               : shownSender);
    auto* date = new ToneText(formatMailDate(options_.message.s("receivedDateTime")),
                              {.pixelSize = text_size::kCaption,
                               .maxLines = 1,
                               .colour = tone::muted,
                               .wrap = QTextOption::NoWrap});
    date->setAccessibleName(QStringLiteral("Data"));

    if (options_.message.b("hasAttachments")) {
        auto* title = new ToneText(
            QStringLiteral("Allegati"),
            {.pixelSize = text_size::kCaption, .weight = QFont::Medium, .colour = tone::muted});
        attachmentRows_ = new QWidget;
        new QVBoxLayout(attachmentRows_);
        attachmentRows_->layout()->setContentsMargins(0, 0, 0, 0);
        attachmentRows_->layout()->setSpacing(2);
        attachmentsBox_ = Named(QStringLiteral("allegati"),
                                Column{padding(10, 8), spacing(6), title, attachmentRows_})
                              .build();
    }

    QWidget* bodyNode = nullptr;
    nextPart_ = new QTimer(this);
    nextPart_->setInterval(0);
    connect(nextPart_, &QTimer::timeout, this, &MessageCard::addPart);
    if (isHtml()) {
        sheet_ = newPartView();
        views_.push_back(sheet_);
        auto* sheet = new MailPaper;
        Column{padding(14, 12), Keep(sheetColumn_, Column{sheet_})}.applyTo(sheet);
        cutText_ =
            new ToneText(cutNotice(0), {.pixelSize = text_size::kSmall, .colour = tone::muted});
        auto* more = new VButton({.keepLabel = true,
                                  .onPressed = [this] { showMoreParts(); },
                                  .label = showMoreLabel(),
                                  .icon = lucide::kChevronDown,
                                  .variant = VVariant::outline,
                                  .size = VSize::sm});
        more->setAccessibleName(showMoreLabel());
        cutLine_ =
            Named(QStringLiteral("taglio"),
                  Column{spacing(8),
                         Row{spacing(8),
                             Align(Qt::AlignTop, new LucideGlyph(lucide::kInfo, 14, tone::muted)),
                             Flex(1, cutText_)},
                         Row{Gap(22), more, Spacer()}})
                .build();
        cutLine_->hide();
        bodyNode = Column{spacing(10), sheet, cutLine_}.build();
    } else {
        plainText_ = contentOf(options_.message);
        if (plainText_.isEmpty())
            plainText_ = options_.message.s("bodyPreview");
        plain_ = nextPlainPart(kPlainPartChars);
        bodyNode = Keep(plainColumn_, Column{plain_}).build();
    }

    Column{padding(14, 12), spacing(10),
           Row{spacing(10), Align(Qt::AlignVCenter, initials),
               Flex(1, Column{spacing(2), sender_, date})},
           attachmentsBox_, bodyNode}
        .applyTo(this);

    const std::optional<std::vector<Rec>> known = cache.attachments(key_);
    if (known) {
        listKnown_ = true;
        atts_ = *known;
        cid_ = cache.pictures(key_);
    }
    showAttachments();
}

void MessageCard::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (started_)
        return;
    // The service is reached through the scope above, so reading waits until the card is in it.
    // The body is laid out once, at the width it is shown at: a card put into a column already
    // on show gets that width from the column's next layout, which is queued before this.
    started_ = true;
    QMetaObject::invokeMethod(this, &MessageCard::showBody, Qt::QueuedConnection);
    const bool wantsList = options_.message.b("hasAttachments") ||
                           contentOf(options_.message).contains(QStringLiteral("cid:"));
    if (listKnown_) {
        // A message left before all its pictures arrived reads only the ones still missing.
        std::vector<Rec> missing;
        for (const Rec& record : atts_) {
            const QString id = record.s("contentId");
            if (record.b("isInline") && !id.isEmpty() && !cid_.contains(id))
                missing.push_back(record);
        }
        if (!missing.empty())
            startCardTask(readPictures(std::move(missing)));
    } else if (wantsList) {
        startCardTask(loadAttachments());
    }
}

MessageCard::~MessageCard() = default;

QString MessageCard::messageId() const {
    return jsonText(options_.message.raw("id"));
}

bool MessageCard::isHtml() const {
    const std::optional<Rec> body = options_.message.o("body");
    return body && body->s("contentType").compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0;
}

bool MessageCard::bodyComplete() const {
    if (!sheet_)
        return plainRead_ >= plainText_.size();
    return cutter_ && cutter_->done() && views_.size() == bodyParts_.size();
}

bool MessageCard::bodyCut() const {
    return cutLine_ && !cutLine_->isHidden();
}

QString MessageCard::cutNotice(int percent) {
    const QString shown =
        percent < 1 ? QStringLiteral("meno dell'1%") : QStringLiteral("il %1%").arg(percent);
    return QStringLiteral(
               "Il messaggio è troppo lungo per essere mostrato per intero: ne è "
               "mostrato %1.")
        .arg(shown);
}

void MessageCard::syncCutLine() {
    if (!cutLine_)
        return;
    const bool cut = !bodyComplete() && cutter_ && views_.size() >= partsAllowed_;
    if (cut) {
        const qsizetype whole = std::max<qsizetype>(cutBody().size(), 1);
        const QString notice = cutNotice(int(cutter_->given() * 100 / whole));
        cutText_->setText(notice);
        cutText_->setAccessibleName(notice);
    }
    cutLine_->setVisible(cut);
}

void MessageCard::showMoreParts() {
    if (!bodyCut())
        return;
    partsAllowed_ = views_.size() + kPartsPerStep;
    cutLine_->hide();
    nextPart_->start();
}

QString MessageCard::preparedHtml(const QString& content) {
    if (prepared_ && picturesCounted_ == cid_.size())
        return *prepared_;
    // The card's own body is cut once; another text is cut on its own.
    prepared_ =
        resolveCid(content == contentOf(options_.message) ? cutBody() : stripQuoted(content), cid_);
    picturesCounted_ = int(cid_.size());
    return *prepared_;
}

const QString& MessageCard::cutBody() {
    if (!cut_)
        cut_ = stripQuoted(contentOf(options_.message));
    return *cut_;
}

SafeHtmlView* MessageCard::newPartView() {
    auto* view = new SafeHtmlView;
    if (!decoded_)
        decoded_ = std::make_shared<EmbeddedPictures>();
    view->setPictures(decoded_);
    view->setAccessibleName(QStringLiteral("Testo del messaggio"));
    view->setOnPaper(true);
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    VSelectable::attach(view);
    // A refused link says so rather than doing nothing.
    view->setLinkRule(mailLinkOpens);
    connect(view, &SafeHtmlView::linkRefused, this,
            [this] { toast(this, linkRefused(), {.error = true}); });
    connect(view, &SafeHtmlView::linkActivated, this, [](const QUrl& url) {
        try {
            platform::platformChannel<platform::UrlOpener>().openUrl(url);
        } catch (const platform::PlatformError&) {
            // Without the host's URL service there is nothing to open it with.
        }
    });
    return view;
}

void MessageCard::showBody() {
    if (!sheet_)
        return;
    if (!cutter_) {
        cutter_ = std::make_unique<detail::HtmlBodyCutter>(cutBody(), kFirstPartChars, kPartChars);
        bodyParts_.push_back(cutter_->next().value_or(QString()));
    }
    // Pictures that arrive reach only the parts that name them: the others keep their layout.
    for (size_t index = 0; index < views_.size(); ++index) showPart(index);
}

void MessageCard::showPart(size_t index) {
    const QColor ink = QColor::fromRgba(fixed::kMailInk);
    QString html = QStringLiteral("<div style=\"color:%1;font-size:%2px;line-height:%3%\">")
                       .arg(ink.name())
                       .arg(qRound(kBodyPixels))
                       .arg(qRound(kBodyLineHeight * 100));
    html += resolveCid(bodyParts_[index], cid_);
    html += QStringLiteral("</div>");
    if (index < shownParts_.size() && shownParts_[index] == html)
        return;
    views_[index]->setHtml(html);
    if (index < shownParts_.size())
        shownParts_[index] = std::move(html);
    else
        shownParts_.push_back(std::move(html));
}

QLabel* MessageCard::nextPlainPart(qsizetype chars) {
    const auto [end, next] = plainCut(plainText_, plainRead_, chars);
    auto* part = new PlainBodyPart(plainText_.sliced(plainRead_, end - plainRead_));
    plainRead_ = next;
    part->setTextFormat(Qt::PlainText);
    part->setWordWrap(true);
    part->setFont(interFont(kBodyPixels));
    part->setAccessibleName(QStringLiteral("Testo del messaggio"));
    VSelectable::attach(part);
    plainParts_.push_back(part);
    return part;
}

bool MessageCard::plainEndInSight() const {
    if (!plain_)
        return false;
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isEmpty())
        return false;
    const QWidget* last = plainParts_.back();
    const int end = last->mapTo(this, QPoint(0, last->height())).y();
    return end < seen.bottom() + std::max(seen.height(), kPlainAheadPixels);
}

void MessageCard::addPart() {
    if (plain_) {
        // One part, then the paint that shows it tells whether the end is still in sight.
        nextPart_->stop();
        if (!bodyComplete())
            plainColumn_->addWidget(nextPlainPart(kPlainPartChars));
        return;
    }
    if (views_.size() >= partsAllowed_) {
        nextPart_->stop();
        syncCutLine();
        return;
    }
    if (views_.size() == bodyParts_.size()) {
        std::optional<QString> part = cutter_ ? cutter_->next() : std::nullopt;
        if (!part) {
            nextPart_->stop();
            syncCutLine();
            return;
        }
        bodyParts_.push_back(std::move(*part));
    }
    SafeHtmlView* view = newPartView();
    views_.push_back(view);
    sheetColumn_->addWidget(view);
    // On show at its width before it has its part, which is then laid out once: a text view
    // lays all its content out again when its width changes.
    view->resize(sheet_->width(), 0);
    view->setVisible(sheet_->isVisible());
    showPart(views_.size() - 1);
    if (bodyComplete() || views_.size() >= partsAllowed_)
        nextPart_->stop();
    syncCutLine();
}

QCoro::Task<> MessageCard::loadAttachments() {
    const QPointer<MessageCard> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const qint64 account = options_.accountId;
    const QString id = messageId();
    const QString key = key_;
    loading_ = true;
    showAttachments();
    std::vector<Rec> records;
    try {
        QCoro::Task<std::vector<Rec>> request = api->allegati(account, id);
        records = co_await std::move(request);
    } catch (const std::exception&) {
        if (self) {
            failed_ = true;
            loading_ = false;
            self->showAttachments();
        }
        co_return;
    }
    // Only a list read while the card stood is kept, as a list read for nobody may be stale.
    if (!self)
        co_return;
    MailReadCache::instance().putAttachments(key, records);
    atts_ = records;
    loading_ = false;
    showAttachments();
    std::vector<Rec> inline_;
    for (const Rec& record : records) {
        if (record.b("isInline") && !record.s("contentId").isEmpty())
            inline_.push_back(record);
    }
    co_await readPictures(std::move(inline_));
}

QCoro::Task<> MessageCard::readPictures(std::vector<Rec> records) {
    const QPointer<MessageCard> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    const QString key = key_;
    if (!container || records.empty() || !MailReadCache::instance().claim(key))
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const qint64 account = options_.accountId;
    const QString id = messageId();
    // The pictures go on arriving into the cache when the user has moved on, so coming back
    // shows them without reading them again.
    for (const Rec& record : records) {
        const QString contentId = record.s("contentId");
        try {
            QCoro::Task<Rec> request = api->allegatoInline(account, id, jsonText(record.raw("id")));
            const Rec part = co_await std::move(request);
            const QString url = QStringLiteral("data:") + part.s("contentType") +
                                QStringLiteral(";base64,") + part.s("contentBytes");
            MailReadCache::instance().putPicture(key, contentId, url);
            if (self) {
                cid_.insert(contentId, url);
                showBody();
            }
        } catch (const std::exception&) {
            // One picture that cannot be read stays a cid: reference; the next one may.
        }
    }
    MailReadCache::instance().release(key);
}

void MessageCard::showAttachments() {
    if (!attachmentRows_)
        return;
    QLayout* rows = attachmentRows_->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (loading_ || failed_) {
        rows->addWidget(new ToneText(
            failed_ ? QStringLiteral("Non sono riuscito a leggere gli allegati.")
                    : QStringLiteral("Carico gli allegati..."),
            {.pixelSize = text_size::kSmall, .colour = failed_ ? tone::destructive : tone::muted}));
        return;
    }
    for (const Rec& attachment : atts_) {
        if (attachment.b("isInline"))
            continue;
        auto* row = new Hoverable({.builder =
                                       [](QPainter& p, Hoverable& s, bool hovered, bool) {
                                           if (!hovered)
                                               return;
                                           p.setRenderHint(QPainter::Antialiasing);
                                           p.setPen(Qt::NoPen);
                                           p.setBrush(withOpacity(VThemeScope::of(&s).accent, 0.4));
                                           p.drawRoundedRect(QRectF(s.rect()), 8, 8);
                                       },
                                   .onTap =
                                       [this, attachment] {
                                           startCardTask(open(attachment));
                                       }});
        row->setAccessibleName(attachment.s("name"));
        auto* clip = new LucideGlyph(lucide::kPaperclip, 14, tone::muted);
        auto* name = new ToneText(
            attachment.s("name"),
            {.pixelSize = text_size::kSmall, .maxLines = 1, .wrap = QTextOption::NoWrap});
        auto* size =
            new ToneText(mailBytes(attachment.dbl("size")), {.pixelSize = text_size::kCaption,
                                                             .maxLines = 1,
                                                             .colour = tone::muted,
                                                             .wrap = QTextOption::NoWrap});
        auto* apri =
            new VIconButton({.icon = lucide::kEye,
                             .onPressed = [this, attachment] { startCardTask(open(attachment)); },
                             .tooltip = QStringLiteral("Apri"),
                             .size = 28,
                             .iconSize = 14});
        auto* scarica = new VIconButton(
            {.icon = lucide::kDownload,
             .onPressed = [this, attachment] { startCardTask(download(attachment)); },
             .tooltip = QStringLiteral("Scarica"),
             .size = 28,
             .iconSize = 14});
        Row{padding(6, 2),
            spacing(8),
            Align(Qt::AlignVCenter, clip),
            Flex(1, name),
            Align(Qt::AlignVCenter, size),
            apri,
            scarica}
            .applyTo(row);
        rows->addWidget(row);
    }
}

QCoro::Task<> MessageCard::open(Rec attachment) {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const qint64 account = options_.accountId;
    const QString id = messageId();
    const QString attachmentId = jsonText(attachment.raw("id"));
    const QString name = attachment.s("name");
    apriDocumento(
        this,
        [api, account, id, attachmentId, name] {
            return api->scaricaAllegato(account, id, attachmentId, name);
        },
        nomePulito(name));
    co_return;
}

QCoro::Task<> MessageCard::download(Rec attachment) {
    const QPointer<MessageCard> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const QString name = attachment.s("name");
    try {
        QCoro::Task<QByteArray> request = api->scaricaAllegato(
            options_.accountId, messageId(), jsonText(attachment.raw("id")), name);
        QByteArray bytes = co_await std::move(request);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> saving = salvaFile(nomePulito(name), std::move(bytes));
        const std::optional<QString> path = co_await std::move(saving);
        if (path && self)
            toast(self, QStringLiteral("Salvato in ") + *path);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Download non riuscito."), {.error = true});
    }
}

void MessageCard::paintEvent(QPaintEvent*) {
    // The rest of a long body waits until the card has been drawn with its first part, so that
    // frame comes first; a card never drawn (out of view) does not lay out what nobody sees.
    if (!bodyComplete() && !nextPart_->isActive() &&
        ((cutter_ && views_.size() < partsAllowed_) || plainEndInSight()))
        nextPart_->start();
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(options_.selected ? tokens.primary : tokens.border, 1));
    painter.setBrush(tokens.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    // The initials' disc, under the label that writes them.
    if (const QWidget* initials = findChild<QWidget*>(QStringLiteral("iniziali"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.primary, 0.15));
        painter.drawEllipse(QRectF(initials->geometry()));
    }
    if (attachmentsBox_) {
        painter.setPen(QPen(tokens.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(attachmentsBox_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5),
                                10, 10);
    }
}

}  // namespace vellutara
