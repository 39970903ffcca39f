#include "chat/markdown.h"

#include "chat/chat_colours.h"

#include "controls/field_box_look.h"
#include "controls/v_selectable.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/platform_channels.h"
#include "kit/readable_text.h"

#include <QCache>
#include <QRegularExpression>
#include <QScrollBar>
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

Markdown::Markdown(QWidget* parent) : SafeHtmlView(parent) {
    setFitsContent(true);
    VSelectable::attach(this);
    connect(this, &SafeHtmlView::linkActivated, this, [](const QUrl& url) { openLink(url); });
    connect(this, &SafeHtmlView::contentHeightChanged, this, [this] { updateGeometry(); });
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
    if (markdown == markdown_ && !document()->isEmpty())
        return;
    markdown_ = markdown;
    render();
    // A screen reader reads the answer as it is shown: words, not Markdown marks.
    const QString plain = kit::readableText(document()->toPlainText());
    if (plain != accessibleName())
        setAccessibleName(plain);
}

void Markdown::setColour(const QColor& colour) {
    if (colour_ == colour)
        return;
    colour_ = colour;
    shownColour_ = colour;
    render();
}

bool Markdown::openLink(const QUrl& url) {
    if (!isOpenableLink(url))
        return false;
    try {
        return platform::platformChannel<platform::UrlOpener>().openUrl(url);
    } catch (const platform::PlatformError&) {
        // Without the host's URL service there is nothing to open it with.
        return false;
    }
}

void Markdown::wheelEvent(QWheelEvent* event) {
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

void Markdown::render() {
    QString html = QStringLiteral("<style>");
    html += markdownStyleSheet(dark_, monospaceFamily());
    html += QStringLiteral("</style><div style=\"color: ");
    html += cssColour(shownColour_.isValid() ? shownColour_ : QColor(Qt::black));
    html += QStringLiteral("; font-family: 'Inter'; font-size: %1px;\">").arg(kFontSize);
    // A transcript rebinds its rows to the same answers as it scrolls: each is parsed once.
    // Costs are in characters.
    static QCache<QString, QString> converted(1 << 20);
    if (const QString* known = converted.object(markdown_)) {
        html += *known;
    } else {
        const QString fresh = markdownToHtml(markdown_);
        html += fresh;
        converted.insert(markdown_, new QString(fresh), std::max<qsizetype>(markdown_.size(), 1));
    }
    html += QStringLiteral("</div>");
    setHtml(html);
    updateGeometry();
}

}  // namespace vellutara
