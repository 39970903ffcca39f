#include "controls/safe_html_view.h"

#include "controls/html_names.h"

#include "controls/field_box_look.h"
#include "core/api_client.h"
#include "core/theme.h"

#include <QBuffer>
#include <QCache>
#include <QEvent>
#include <QImageReader>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace vellutara {
namespace {

using html::endsOwnKind;
using html::isAsciiLetter;
using html::isHtmlSpace;
using html::isOneOf;
using html::isRawTextElement;
using html::isVoidElement;

// Widths remembered by heightForWidth before the memory starts again.
constexpr qsizetype kRememberedHeights = 64;
// The filtered texts kept, counted in characters of the texts given: a few megabytes.
constexpr qsizetype kFilteredCharacters = 1 << 20;

// The longest encoded picture that may decode within kMaxImageBytes: base64 takes four
// characters for three bytes, plus room for the line breaks mails put in.
constexpr qsizetype kMaxEncodedImage =
    SafeHtmlView::kMaxImageBytes / 3 * 4 + SafeHtmlView::kMaxImageBytes / 16;
// A run of text with no blank, quote, bracket or parenthesis longer than this can only be an
// embedded picture too large to show.
constexpr qsizetype kMaxRunLength = kMaxEncodedImage + 256;
// How deep elements may nest, and tables within tables: Qt lays nested tables out in a time
// that doubles with each level (twenty take seconds) and overflows its stack on thousands of
// nested elements. Mails nest tables a handful of levels deep.
constexpr qsizetype kMaxElementDepth = 256;
constexpr int kMaxTableDepth = 10;

bool isTablePart(QStringView name) {
    static constexpr std::array<QStringView, 10> names{u"caption", u"col", u"colgroup", u"table",
                                                       u"tbody",   u"td",  u"tfoot",    u"th",
                                                       u"thead",   u"tr"};
    return isOneOf(name, names);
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
    explicit HtmlFilter(QStringView html) : html_(html) {}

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
    };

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
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            const qsizetype end = after(u">", open);
            keep(open, end);
            return end;
        }
        keep(open, open + 1);
        return open + 1;
    }

    qsizetype readStartTag(qsizetype open) {
        const StartTag tag = parseStartTag(open);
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
               html_[nameEnd] != u'/') {
            ++nameEnd;
        }
        const QString name = html_.sliced(open + 2, nameEnd - open - 2).toString().toLower();
        const qsizetype end = after(u">", nameEnd);
        if (openCount_.value(name) == 0) {
            keep(open, end);
            return end;
        }
        const auto found = std::find_if(open_.rbegin(), open_.rend(), [&name](const Open& element) {
            return element.name == name;
        });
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
        while (at < length && !isHtmlSpace(html_[at]) && html_[at] != u'/' && html_[at] != u'>')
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
        return tag;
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
            if (at - run > kMaxRunLength) {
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
            if (last.name == u"table") {
                keptTables_ -= !tables_.back();
                tables_.pop_back();
            }
            open_.pop_back();
        }
        if (hiddenFrom_ >= depth)
            hiddenFrom_ = -1;
    }

    QStringView html_;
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

// What a refused image is answered with. Not null: QTextDocument reads a file of that name
// when a loader answers nothing, and its image handler tries once more on a null picture.
QPixmap blankImage() {
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    return blank;
}

// The bytes of a "data:image/…" address, or nothing when it is another kind, is malformed or
// is larger than kMaxImageBytes. Sizes are judged on the encoded text before decoding.
std::optional<QByteArray> dataImageBytes(const QUrl& url) {
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype comma = path.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QList<QStringView> header = QStringView(path).first(comma).split(u';');
    if (!header.first().trimmed().startsWith(u"image/", Qt::CaseInsensitive))
        return std::nullopt;
    const bool base64 = std::any_of(header.begin() + 1, header.end(), [](QStringView part) {
        return part.trimmed().compare(u"base64", Qt::CaseInsensitive) == 0;
    });
    if (path.size() - comma - 1 > kMaxEncodedImage)
        return std::nullopt;
    QByteArray bytes = QByteArray::fromPercentEncoding(path.sliced(comma + 1).toLatin1());
    if (base64)
        bytes = QByteArray::fromBase64(bytes);
    if (bytes.size() > SafeHtmlView::kMaxImageBytes)
        return std::nullopt;
    return bytes;
}

// A raster picture decoded within its memory limits, or a null one.
QImage decodeRaster(const QByteArray& bytes, qint64 memoryLeft) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(SafeHtmlView::kMaxImageMegabytes);
    // Raster formats only, told by the content whatever the address claims: an SVG picture
    // can name files and addresses of its own.
    static const QList<QByteArray> rasterFormats{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    if (!rasterFormats.contains(reader.format().toLower()))
        return {};
    const QSize size = reader.size();
    if (memoryLeft <= 0 ||
        (size.isValid() && qint64(size.width()) * size.height() * 4 > memoryLeft))
        return {};
    QImage image;
    if (!reader.read(&image) || image.sizeInBytes() > memoryLeft)
        return {};
    return image;
}

}  // namespace

SafeHtmlView::SafeHtmlView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFitsContent(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (isOpenableLink(url))
            Q_EMIT linkActivated(url);
    });
    followTokens(this, [this](const VTokens& tokens) { applyTokens(tokens); });
}

SafeHtmlView::~SafeHtmlView() = default;

void SafeHtmlView::setHtml(const QString& html) {
    // Lists rebind their rows to the same few texts over and over as they scroll; the filter is
    // a function of the text alone, so each is read once. Costs are in characters.
    static QCache<QString, QString> filtered(kFilteredCharacters);
    if (const QString* known = filtered.object(html)) {
        shown_ = *known;
    } else {
        shown_ = HtmlFilter(html).run();
        filtered.insert(html, new QString(shown_), std::max<qsizetype>(html.size(), 1));
    }
    images_.clear();
    imageBytes_ = 0;
    rebuild();
}

void SafeHtmlView::setInlineParts(QHash<QString, QByteArray> parts) {
    parts_.clear();
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        QString id = part.key().trimmed();
        if (id.startsWith(u'<') && id.endsWith(u'>'))
            id = id.sliced(1, id.size() - 2);
        parts_.insert(id, part.value());
    }
    images_.clear();
    imageBytes_ = 0;
    if (!shown_.isEmpty())
        rebuild();
}

void SafeHtmlView::setFitsContent(bool fits) {
    fitsContent_ = fits;
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QSizePolicy policy(fits ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                       fits ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    policy.setHeightForWidth(fits);
    setSizePolicy(policy);
    lastHeight_ = -1;
    updateGeometry();
    syncHeight();
}

int SafeHtmlView::contentHeight() const {
    return heightForWidth(width());
}

bool SafeHtmlView::isOpenableLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"http")
        return isLoopbackUrl(url);
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return false;
}

int SafeHtmlView::heightForWidth(int width) const {
    if (const auto known = heights_.constFind(width); known != heights_.cend())
        return *known;
    const QMargins margins = contentsMargins();
    const int textWidth = std::max(1, width - margins.left() - margins.right());
    // Asked at the width the view is laid out at (a list row measured after a new text): the
    // shown document answers, rather than a second copy parsed and laid out beside it.
    const QTextDocument* shown = document();
    if (qFuzzyCompare(shown->textWidth(), qreal(textWidth)))
        return remember(width, shown->size(), textWidth);
    if (!measure_) {
        // A child of the view, so that what it loads comes through loadResource as well.
        measure_ = std::make_unique<QTextDocument>(const_cast<SafeHtmlView*>(this));
        measure_->setDefaultFont(font());
        measure_->setDefaultStyleSheet(styleSheet_);
        measure_->setDefaultTextOption(document()->defaultTextOption());
        measure_->setDocumentMargin(0);
        measure_->setHtml(shown_);
    }
    measure_->setTextWidth(textWidth);
    return remember(width, measure_->size(), textWidth);
}

int SafeHtmlView::remember(int width, QSizeF size, int textWidth) const {
    const QMargins margins = contentsMargins();
    int height = int(std::ceil(size.height())) + margins.top() + margins.bottom();
    // Content wider than the view (a mail's fixed-width table) scrolls sideways.
    if (size.width() > textWidth + 0.5)
        height += horizontalScrollBar()->sizeHint().height();
    if (heights_.size() >= kRememberedHeights)
        heights_.clear();
    heights_.insert(width, height);
    return height;
}

QSize SafeHtmlView::sizeHint() const {
    if (!fitsContent_)
        return QTextBrowser::sizeHint();
    const int width = this->width() > 0 ? this->width() : QTextBrowser::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize SafeHtmlView::minimumSizeHint() const {
    return fitsContent_ ? QSize(0, 0) : QTextBrowser::minimumSizeHint();
}

QVariant SafeHtmlView::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource)
        return decodedImage(name);
    // Style sheets (<link>, @import) and anything else: an empty text, which the document
    // takes as loaded and never looks for on disk.
    return QString();
}

void SafeHtmlView::doSetSource(const QUrl&, QTextDocument::ResourceType) {}

void SafeHtmlView::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure_.reset();
        heights_.clear();
        syncHeight();
    }
}

void SafeHtmlView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    syncHeight();
}

void SafeHtmlView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    syncHeight();
}

void SafeHtmlView::applyTokens(const VTokens& tokens) {
    const VToolkitTheme theme = buildToolkitTheme(tokens);
    setPalette(theme.palette);
    setFont(theme.textFont);
    // Links are drawn in the application palette's colour unless a style sheet says otherwise.
    const QString styleSheet = QStringLiteral("a[href] { color: %1; }")
                                   .arg(theme.palette.color(QPalette::Link).name(QColor::HexRgb));
    if (styleSheet == styleSheet_)
        return;
    styleSheet_ = styleSheet;
    if (!shown_.isEmpty())
        rebuild();
}

void SafeHtmlView::rebuild() {
    measure_.reset();
    heights_.clear();
    document()->setDefaultStyleSheet(styleSheet_);
    document()->setDocumentMargin(0);
    QTextBrowser::setHtml(shown_);
    // Heights asked while the old content was being replaced describe neither content.
    heights_.clear();
    measure_.reset();
    // A block's layout drops its shaped glyphs once laid out unless told to keep them, and every
    // repaint (each scroll step of a transcript) would shape the whole text again.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    syncHeight();
}

QVariant SafeHtmlView::decodedImage(const QUrl& url) {
    if (const auto known = images_.constFind(url); known != images_.cend())
        return *known;
    std::optional<QByteArray> bytes;
    if (url.scheme() == u"data") {
        bytes = dataImageBytes(url);
    } else if (url.scheme() == u"cid") {
        const auto part = parts_.constFind(url.path(QUrl::FullyDecoded));
        if (part != parts_.cend() && part->size() <= kMaxImageBytes)
            bytes = *part;
    }
    QVariant answer = blankImage();
    if (bytes) {
        const QImage image = decodeRaster(*bytes, kMaxContentImageBytes - imageBytes_);
        if (!image.isNull()) {
            imageBytes_ += image.sizeInBytes();
            answer = QPixmap::fromImage(image);
        }
    }
    images_.insert(url, answer);
    return answer;
}

void SafeHtmlView::syncHeight() {
    // A hidden view is not at its final width yet: measuring there would be wasted.
    if (!fitsContent_ || !isVisible())
        return;
    const int height = contentHeight();
    if (height == lastHeight_)
        return;
    lastHeight_ = height;
    updateGeometry();
    Q_EMIT contentHeightChanged(height);
}

}  // namespace vellutara
