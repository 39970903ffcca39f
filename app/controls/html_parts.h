#pragma once

// A long HTML text cut into parts that each read alone as the whole reads at that point, so
// that no one view lays out more than Qt lays out in a step: the mail reader shows a long body
// in parts, the assistant's drawer a long answer.
//
//   HtmlBodyCutter cutter(html, html_parts::kFirstPartChars, html_parts::kPartChars);
//   while (std::optional<QString> part = cutter.next()) addView(*part);

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace vellutara {

namespace html_parts {

// A long text comes in parts of about these many characters: the first (about a screenful)
// and each one after it.
inline constexpr qsizetype kFirstPartChars = 24 * 1024;
inline constexpr qsizetype kPartChars = 48 * 1024;
// What one part may hold, wherever the markup lets it be cut: Qt lays out list items, table
// rows, pictures and line breaks at costs their characters do not tell (each list item and
// picture more than the one before), and breaks a long word into lines in a time that grows
// with its square. Past any of these a part is cut before the next start tag, inside a table
// or a list if need be, or within the text.
inline constexpr qsizetype kMaxPartChars = 64 * 1024;
inline constexpr qsizetype kMaxWordChars = 8 * 1024;
inline constexpr int kMaxPartElements = 2000;
inline constexpr int kMaxPartItems = 160;
inline constexpr int kMaxPartRows = 24;
inline constexpr int kMaxPartPictures = 120;
inline constexpr int kMaxPartLines = 1000;
// The parts shown before the reader is asked for more.
inline constexpr int kPartsPerStep = 8;

// How much of a long text is on show, for the line under it: "meno dell'1%", "il 40%".
QString shownShare(int percent);
inline QString showMoreLabel() {
    return QStringLiteral("Mostra la parte successiva");
}

}  // namespace html_parts

// Cuts `html` into parts: a later part begins with the head's style sheets and the start tags,
// as written, of the elements still open where it begins. Cuts fall before a block's start tag
// once a part has `firstChars` (the first) or `partChars` characters, where every open element
// is a plain container (never inside a table, a list, a paragraph or a heading); and wherever
// the markup allows once a part holds what html_parts bounds. Read in the same way as the HTML
// view reads it, so an element the view hides hides its whole content whichever part it falls
// in. Reads only as far as the part asked for, so the first part costs what it holds. The text
// must outlive the cutter.
class HtmlBodyCutter {
public:
    HtmlBodyCutter(QStringView html, qsizetype firstChars, qsizetype partChars);
    ~HtmlBodyCutter();
    HtmlBodyCutter(const HtmlBodyCutter&) = delete;
    HtmlBodyCutter& operator=(const HtmlBodyCutter&) = delete;

    // The next part, or nothing once the whole text has been given.
    std::optional<QString> next();
    bool done() const;
    // How many characters of the text the parts given so far hold.
    qsizetype given() const;

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
};

// The start of `html` that a view lays out in one step, cut as the first part of a long text
// is, and whether the rest was left out: for the places that show one text without parts (a
// signature, a message the user typed).
struct HtmlStart {
    QString html;
    bool cut = false;
};
HtmlStart htmlStart(const QString& html);

}  // namespace vellutara
