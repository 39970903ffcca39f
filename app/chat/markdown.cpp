#include "chat/markdown.h"

#include "chat/chat_colours.h"

#include "controls/field_box_look.h"
#include "controls/html_parts.h"
#include "controls/parts_cut_line.h"
#include "controls/v_selectable.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/platform_channels.h"
#include "kit/readable_text.h"

#include <QCache>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <md4c-html.h>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

void appendOutput(const MD_CHAR* text, MD_SIZE size, void* userData) {
    static_cast<QByteArray*>(userData)->append(text, qsizetype(size));
}

QString cssColour(const QColor& colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

}  // namespace

QString markdownToHtml(const QString& markdown) {
    const QByteArray source = markdown.toUtf8();
    QByteArray rendered;
    const int failed = md_html(source.constData(), MD_SIZE(source.size()), &appendOutput, &rendered,
                               MD_DIALECT_GITHUB | MD_FLAG_NOHTML, MD_HTML_FLAG_SKIP_UTF8_BOM);
    if (failed != 0) {
        return QStringLiteral("<p style=\"white-space: pre-wrap\">") + markdown.toHtmlEscaped() +
               QStringLiteral("</p>");
    }
    QString html = QString::fromUtf8(rendered);
    // Every tag here is md4c's own: the HTML of the text came out escaped. The code's last
    // line break would draw an empty line at the bottom of the block.
    static const QRegularExpression codeOpen(QStringLiteral("<pre><code[^>]*>"));
    static const QRegularExpression codeClose(QStringLiteral("\\n?</code></pre>"));
    html.replace(codeOpen, QStringLiteral("<table class=\"code\" width=\"100%\" cellspacing=\"0\" "
                                          "cellpadding=\"0\"><tr><td class=\"code\"><pre>"));
    html.replace(codeClose, QStringLiteral("</pre></td></tr></table>"));
    return html;
}

QString markdownStyleSheet(bool dark, const QString& monospace) {
    const QString codeFill = cssColour(
        QColor::fromRgba(dark ? chat_colours::kCodeFillDark : chat_colours::kCodeFillLight));
    // Qt sizes fonts in whole pixels: 12.5 px is drawn at 13, as interFont rounds.
    const QString codeFont =
        QStringLiteral("font-family: '%1', monospace; font-size: 13px;").arg(monospace);
    QString sheet;
    sheet += QStringLiteral(
                 "p, li, td, th, pre, blockquote, h1, h2, h3, h4, h5, h6 "
                 "{ line-height: %1%; }\n")
                 .arg(Markdown::kLineHeightPercent);
    sheet += QStringLiteral("p { margin: 0 0 8px 0; }\n");
    sheet += QStringLiteral("a { text-decoration: underline; }\n");
    sheet += QStringLiteral("code { %1 background-color: %2; }\n").arg(codeFont, codeFill);
    // A code block is a one-cell table holding its `pre` (see markdownToHtml): the table takes
    // the fill (on the cell Qt would fill the text's lines once more; a collapsed table is not
    // filled at all) and the cell the padding, which Qt does not draw around a block. Long
    // lines wrap rather than make the answer scroll sideways.
    sheet += QStringLiteral("pre { %1 margin: 0; white-space: pre-wrap; }\n").arg(codeFont);
    sheet += QStringLiteral(
                 "table.code { margin: 0 0 8px 0; border-collapse: separate; "
                 "background-color: %1; }\n")
                 .arg(codeFill);
    sheet += QStringLiteral("td.code { padding: 10px; border: none; }\n");
    sheet += QStringLiteral("table { border-collapse: collapse; }\n");
    sheet += QStringLiteral("th, td { border: 1px solid %1; padding: 4px 8px; }\n")
                 .arg(cssColour(QColor::fromRgba(chat_colours::kTableRule)));
    // Qt draws no border on one side of a block: the quote stands in from the left on a grey
    // tint instead of a rule.
    sheet += QStringLiteral(
                 "blockquote { margin: 0 0 8px 0; margin-left: 12px; "
                 "background-color: %1; }\n")
                 .arg(cssColour(QColor::fromRgba(chat_colours::kQuoteTint)));
    return sheet;
}

namespace {

// Where the Markdown read for the parts on show ends, at most `bound` characters in: after the
// last line break of its second half, so a line is not cut in two; else at the bound, never
// inside a surrogate pair.
qsizetype sourceEnd(const QString& markdown, qsizetype bound) {
    const qsizetype lineBreak = markdown.lastIndexOf(u'\n', bound - 1);
    if (lineBreak >= bound / 2)
        return lineBreak + 1;
    return markdown[bound - 1].isHighSurrogate() ? bound - 1 : bound;
}

// The HTML of a Markdown text. A transcript rebinds its rows to the same answers as it
// scrolls: each is converted once. Costs are in characters.
QString convertedHtml(const QString& markdown) {
    static QCache<QString, QString> converted(1 << 20);
    if (const QString* known = converted.object(markdown))
        return *known;
    QString fresh = markdownToHtml(markdown);
    converted.insert(markdown, new QString(fresh), std::max<qsizetype>(markdown.size(), 1));
    return fresh;
}

}  // namespace

MarkdownPart::MarkdownPart(QWidget* parent) : SafeHtmlView(parent) {
    setFitsContent(true);
    VSelectable::attach(this);
    connect(this, &SafeHtmlView::linkActivated, this,
            [](const QUrl& url) { Markdown::openLink(url); });
    connect(this, &SafeHtmlView::contentHeightChanged, this, [this] { updateGeometry(); });
}

bool MarkdownPart::shows(const QString& html, bool dark, const QColor& colour) const {
    return html == part_ && dark == dark_ && colour == colour_ && !document()->isEmpty();
}

void MarkdownPart::showPart(const QString& html, bool dark, const QColor& colour) {
    if (shows(html, dark, colour))
        return;
    const bool textChanged = html != part_ || document()->isEmpty();
    part_ = html;
    dark_ = dark;
    colour_ = colour;
    QString page = QStringLiteral("<style>");
    page += markdownStyleSheet(dark_, monospaceFamily());
    page += QStringLiteral("</style><div style=\"color: ");
    page += cssColour(colour_.isValid() ? colour_ : QColor(Qt::black));
    page += QStringLiteral("; font-family: 'Inter'; font-size: %1px;\">").arg(Markdown::kFontSize);
    page += part_;
    page += QStringLiteral("</div>");
    setHtml(page);
    updateGeometry();
    if (!textChanged)
        return;
    // A screen reader reads the answer as it is shown: words, not Markdown marks.
    const QString plain = kit::readableText(document()->toPlainText());
    if (plain != accessibleName())
        setAccessibleName(plain);
}

void MarkdownPart::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta().isNull() ? event->pixelDelta() : event->angleDelta();
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y());
    if (sideways && !(event->modifiers() & Qt::ControlModifier) &&
        horizontalScrollBar()->maximum() > 0) {
        SafeHtmlView::wheelEvent(event);
        return;
    }
    // Not even the zoom a read-only text view gives to Ctrl and the wheel.
    event->ignore();
}

Markdown::Markdown(QWidget* parent)
    : QWidget(parent),
      cutLine_(new PartsCutLine([this] { showMoreParts(); })),
      later_(new QTimer(this)),
      partsAllowed_(html_parts::kPartsPerStep) {
    using namespace kit::tree;
    later_->setSingleShot(true);
    later_->setInterval(0);
    connect(later_, &QTimer::timeout, this, [this] { showNextParts(); });
    auto* first = new MarkdownPart;
    parts_.push_back(first);
    connect(first, &SafeHtmlView::contentHeightChanged, this, [this] { sizeChanged(); });
    cutLine_->setContentsMargins(0, 10, 0, 8);
    // One layout for the parts and the line: a part's change of height reaches the answer's.
    column_ = static_cast<QVBoxLayout*>(Column{first, cutLine_}.applyTo(this));
    followTokens(this, [this](const VTokens& tokens) {
        const QColor colour = colour_.value_or(tokens.foreground);
        if (tokens.isDark == dark_ && colour == shownColour_)
            return;
        dark_ = tokens.isDark;
        shownColour_ = colour;
        render();
    });
}

Markdown::~Markdown() = default;

void Markdown::setMarkdown(const QString& markdown) {
    if (markdown == markdown_ && rendered_)
        return;
    // Another answer (a row rebound as the transcript scrolls) starts from its first parts;
    // a streamed one keeps those the reader asked for.
    if (!markdown.startsWith(markdown_)) {
        partsAllowed_ = html_parts::kPartsPerStep;
        sourceAllowed_ = kSourceChars;
    }
    markdown_ = markdown;
    render();
}

void Markdown::setColour(const QColor& colour) {
    if (colour_ == colour)
        return;
    colour_ = colour;
    shownColour_ = colour;
    render();
}

QString Markdown::toPlainText() const {
    QStringList texts;
    for (const MarkdownPart* part : parts_) texts << part->toPlainText();
    return texts.join(u'\n');
}

bool Markdown::isCut() const {
    return !cutLine_->isHidden();
}

void Markdown::showMoreParts() {
    if (!isCut())
        return;
    partsAllowed_ = int(parts_.size()) + html_parts::kPartsPerStep;
    sourceAllowed_ += kSourceChars;
    render();
}

QString Markdown::cutNotice(int percent) {
    return QStringLiteral(
               "La risposta è troppo lunga per essere mostrata per intero: ne è mostrato %1.")
        .arg(html_parts::shownShare(percent));
}

bool Markdown::openLink(const QUrl& url) {
    if (!SafeHtmlView::isOpenableLink(url))
        return false;
    try {
        return platform::platformChannel<platform::UrlOpener>().openUrl(url);
    } catch (const platform::PlatformError&) {
        // Without the host's URL service there is nothing to open it with.
        return false;
    }
}

void Markdown::sizeChanged() {
    updateGeometry();
    Q_EMIT contentHeightChanged();
}

void Markdown::render() {
    rendered_ = true;
    const bool sourceCut = markdown_.size() > sourceAllowed_;
    const qsizetype read = sourceCut ? sourceEnd(markdown_, sourceAllowed_) : markdown_.size();
    const QString html = convertedHtml(sourceCut ? markdown_.first(read) : markdown_);
    HtmlBodyCutter cutter(html, html_parts::kFirstPartChars, html_parts::kPartChars);
    pending_.clear();
    while (pending_.size() < size_t(partsAllowed_)) {
        std::optional<QString> part = cutter.next();
        if (!part)
            break;
        pending_.push_back(std::move(*part));
    }
    while (parts_.size() > std::max<size_t>(pending_.size(), 1)) {
        delete parts_.back();
        parts_.pop_back();
    }
    cut_ = sourceCut || !cutter.done();
    if (cut_) {
        const double share = double(read) / double(markdown_.size()) * double(cutter.given()) /
                             double(std::max<qsizetype>(html.size(), 1));
        cutLine_->setNotice(cutNotice(int(share * 100)));
    }
    nextPart_ = 0;
    // The first part at once; the others, when changed, one per turn of the event loop, so the
    // window keeps answering while a long answer is laid out. Parts whose HTML is as it was
    // keep their layout: a streamed answer changes at its end.
    showNextParts();
}

void Markdown::showNextParts() {
    bool laidOut = false;
    for (; nextPart_ < pending_.size(); ++nextPart_) {
        const bool known = nextPart_ < parts_.size() &&
                           parts_[nextPart_]->shows(pending_[nextPart_], dark_, shownColour_);
        if (laidOut && !known)
            break;
        if (nextPart_ == parts_.size()) {
            auto* view = new MarkdownPart;
            connect(view, &SafeHtmlView::contentHeightChanged, this, [this] { sizeChanged(); });
            column_->insertWidget(int(parts_.size()), view);
            parts_.push_back(view);
        }
        parts_[nextPart_]->showPart(pending_[nextPart_], dark_, shownColour_);
        laidOut = laidOut || !known;
    }
    const bool done = nextPart_ >= pending_.size();
    if (done)
        pending_.clear();
    else
        later_->start();
    // The line comes under the last part on show, once it is.
    cutLine_->setVisible(done && cut_);
    sizeChanged();
}

}  // namespace vellutara
