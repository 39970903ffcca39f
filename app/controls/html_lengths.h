#pragma once

// The lengths a mail's HTML may hand Qt, apart from the filter that applies them
// (filteredMailHtml). Qt takes a length as written: five paragraphs with a line height of two
// million pixels push the document past the height where its layout's floating point no longer
// moves from one line to the next, and it never ends; a cell padding of ten million pixels
// wraps its table's height negative; a span of 65 535 columns makes a table of millions of
// cells. Mails use a few hundred pixels at most, so every length is held within bounds a mail
// never reaches, in whatever unit it is written. Thousands of blocks can still sum them past
// that height (a part of a body as the reader cuts it holds twelve thousand paragraphs): the
// bounds on what adds to a height then shrink to the share each block may take (LengthScope).

#include <QString>
#include <QStringView>

#include <optional>

namespace vellutara::html {

// Widths and heights (of a table, a cell, an image, a block).
inline constexpr double kMaxSizePx = 2000;
// Margins, paddings, borders, indents, letter and word spacing, cell padding and spacing.
inline constexpr double kMaxSpacingPx = 200;
// Font sizes: large headings stay, glyphs the size of the window do not.
inline constexpr double kMaxFontPx = 128;
// Line heights: in pixels, as a multiple of the font (unitless) and in percent.
inline constexpr double kMaxLineHeightPx = 160;
inline constexpr double kMaxLineHeightFactor = 10;
// Spans beyond a table's own rows and columns are bounded by them. This bounds a cell's
// columns too, where Qt reads the table otherwise than the filter (the cells of one row the
// filter saw in several): the columns of a span make a grid as wide on every row. A span of
// rows only reaches the table's last row in Qt, however far it is written.
inline constexpr int kMaxSpan = 100;

// The largest lengths a text keeps, in pixels (a unit of the font taken at 16 pixels), by what
// they add to the height of the block, cell or picture they size.
struct LengthTally {
    // Heights of boxes, cells and pictures.
    double height = 0;
    // Margins, paddings, borders, cell padding and spacing, offsets.
    double spacing = 0;
    double font = 0;
    double lineHeight = 0;
    // A line height as a multiple of the font (unitless, or in percent).
    double lineFactor = 0;
};

// How lengths are bounded: what adds to a height (all but widths, hspace and indent levels)
// within `heightShare` of the bounds above, though never below kMinBoundFontPx (a line of
// text one and a half times that); what is kept is counted in `tally` when one is given.
struct LengthScope {
    double heightShare = 1;
    LengthTally* tally = nullptr;
};
inline constexpr double kMinBoundFontPx = 16;

// A CSS text (a style attribute's value, or a style sheet) with every length of the properties
// Qt lays out by held within the bounds above. A declaration whose lengths cannot be read for
// certain (an escape, an entity that could spell a digit or a separator, an infinite number, an
// unknown unit) goes; comments go; everything else is kept as written.
QString boundedCss(QStringView css, const LengthScope& scope = {});

// The value of an HTML attribute that carries a length (width, height, cellpadding,
// cellspacing, border, hspace, vspace on any element), held within the bounds above; the value
// unchanged when it is within them, nothing when it is no length Qt could read (the attribute
// then goes whole).
std::optional<QString> boundedLengthAttribute(QStringView name, QStringView value,
                                              const LengthScope& scope = {});

// Whether the attribute carries a length boundedLengthAttribute bounds.
bool isLengthAttribute(QStringView name);

}  // namespace vellutara::html
