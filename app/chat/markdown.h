#pragma once

// The assistant's answer: Markdown of the GitHub dialect (tables, strikethrough, autolinks,
// fenced code) turned into HTML with raw HTML shown as text, drawn by safe HTML views with the
// chat's style (15 px Inter, line height 1.58, tinted code, ruled table cells), selectable,
// with the links that may open opened in the browser.
//
//   auto* answer = new Markdown;
//   answer->setColour(tokens.foreground);
//   answer->setMarkdown(ScreenContext::stripActions(message.content));

#include "controls/safe_html_view.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

class QTimer;
class QVBoxLayout;

namespace vellutara {

class PartsCutLine;

// The HTML body of `markdown`, without styles. HTML written in the Markdown comes out as the
// text it is; a code block comes out as a one-cell table of class "code" around its `pre`,
// since Qt pads and fills table cells but not blocks.
QString markdownToHtml(const QString& markdown);

// The style sheet of an answer on the dark or light token set; `monospace` stands for the
// family the Markdown calls "Consolas".
QString markdownStyleSheet(bool dark, const QString& monospace);

// One view of an answer: a part of its HTML body (see html_parts) with the chat's style,
// selectable, as tall as its text. A screen reader hears its words, not Markdown marks.
class MarkdownPart : public SafeHtmlView {
    Q_OBJECT
public:
    explicit MarkdownPart(QWidget* parent = nullptr);

    // Lays the part out again only when it or the look changed.
    void showPart(const QString& html, bool dark, const QColor& colour);
    const QString& part() const { return part_; }
    // Whether it shows `html` so already.
    bool shows(const QString& html, bool dark, const QColor& colour) const;

protected:
    // The answer is as tall as its text and never scrolls down the side: the wheel goes on to
    // the list around it. Sideways it scrolls a wide table.
    void wheelEvent(QWheelEvent* event) override;

private:
    QString part_;
    bool dark_ = false;
    QColor colour_;
};

// The whole answer: its HTML in parts, one view each, as the mail reader shows a long body, so
// that no view lays out more than Qt lays out in a step. Past html_parts::kPartsPerStep parts,
// or past kSourceChars of Markdown, the answer stops with a line that says how much of it is on
// show and offers the next parts.
class Markdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFontSize = 15;
    static constexpr int kLineHeightPercent = 158;
    // The Markdown read for the parts on show, and as much more for each press on the line's
    // button: a parser's work and memory follow what it reads, however little of it shows.
    static constexpr qsizetype kSourceChars = 256 * 1024;

    explicit Markdown(QWidget* parent = nullptr);
    ~Markdown() override;

    // Renders again only when the text changed. Parts whose HTML did not change keep their
    // views as laid out: a streamed answer grows at its end.
    void setMarkdown(const QString& markdown);
    QString markdown() const { return markdown_; }
    // The text colour; until set, the token set's `foreground`.
    void setColour(const QColor& colour);

    // The views of the parts on show, in order; at least one.
    const std::vector<MarkdownPart*>& parts() const { return parts_; }
    // The text of the parts on show.
    QString toPlainText() const;
    // Whether the answer stopped before its end, with the line that says so on show (once
    // every part before it is laid out).
    bool isCut() const;
    PartsCutLine* cutLine() const { return cutLine_; }
    // Shows the next parts of an answer that was cut.
    void showMoreParts();
    // What the line under an answer too long to show whole says: `percent` of it is on show.
    static QString cutNotice(int percent);

    // Opens an openable link with the system's browser; false when it is not openable or the
    // system refused it.
    static bool openLink(const QUrl& url);

Q_SIGNALS:
    // The height the answer needs at its width may have changed.
    void contentHeightChanged();

private:
    void render();
    // Shows the parts from nextPart_ on, up to and with the first that must be laid out again;
    // the rest in the next turn of the event loop.
    void showNextParts();
    void sizeChanged();

    QString markdown_;
    std::optional<QColor> colour_;
    QColor shownColour_;
    bool dark_ = false;
    bool rendered_ = false;
    std::vector<MarkdownPart*> parts_;
    QVBoxLayout* column_ = nullptr;
    PartsCutLine* cutLine_ = nullptr;
    // The parts of the last rendering, those from nextPart_ on still to be laid out.
    std::vector<QString> pending_;
    size_t nextPart_ = 0;
    bool cut_ = false;
    QTimer* later_;
    int partsAllowed_;
    qsizetype sourceAllowed_ = kSourceChars;
};

}  // namespace vellutara
