#pragma once

// The assistant's answer: Markdown of the GitHub dialect (tables, strikethrough, autolinks,
// fenced code) turned into HTML with raw HTML shown as text, drawn by the safe HTML view with
// the chat's style (15 px Inter, line height 1.58, tinted code, ruled table cells), selectable,
// with the links that may open opened in the browser.
//
//   auto* answer = new Markdown;
//   answer->setColour(tokens.foreground);
//   answer->setMarkdown(ScreenContext::stripActions(message.content));

#include "controls/safe_html_view.h"

#include <QColor>
#include <QString>

#include <optional>

namespace vellutara {

// The HTML body of `markdown`, without styles. HTML written in the Markdown comes out as the
// text it is; a code block comes out as a one-cell table of class "code" around its `pre`,
// since Qt pads and fills table cells but not blocks.
QString markdownToHtml(const QString& markdown);

// The style sheet of an answer on the dark or light token set; `monospace` stands for the
// family the Markdown calls "Consolas".
QString markdownStyleSheet(bool dark, const QString& monospace);

class Markdown : public SafeHtmlView {
    Q_OBJECT
public:
    static constexpr int kFontSize = 15;
    static constexpr int kLineHeightPercent = 158;

    explicit Markdown(QWidget* parent = nullptr);
    ~Markdown() override;

    // Renders again only when the text changed: a streamed answer grows by a few characters
    // at a time.
    void setMarkdown(const QString& markdown);
    QString markdown() const { return markdown_; }
    // The text colour; until set, the token set's `foreground`.
    void setColour(const QColor& colour);

    // Opens an openable link with the system's browser; false when it is not openable or the
    // system refused it.
    static bool openLink(const QUrl& url);

protected:
    // The answer is as tall as its text and never scrolls down the side: the wheel goes on to
    // the list around it. Sideways it scrolls a wide table.
    void wheelEvent(QWheelEvent* event) override;

private:
    void render();

    QString markdown_;
    std::optional<QColor> colour_;
    QColor shownColour_;
    bool dark_ = false;
};

}  // namespace vellutara
