#include "controls/tone_text.h"

#include "controls/accessible_role.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

// The width an unwrapped line is laid out in: more than any text of this kind needs.
constexpr double kUnbounded = 1.0e7;
// A wrapping text never asks for more than this width, however long it is.
constexpr double kNaturalWidthCap = 2000.0;
// How much of the text lines can show. A name, a subject or a preview of megabytes sent by
// someone else would be shaped whole at each layout, holding the UI thread for seconds; no
// line shows more characters than a window has pixels, nor a text with no limit of lines more
// than a long page of them.
constexpr qsizetype kLineReach = 4096;
constexpr qsizetype kWholeReach = 65536;

}  // namespace

ToneText::ToneText(QString text, ToneTextOptions options, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), options_(std::move(options)) {
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleShownText(this, text_);
    setAccessibleName(text_);
    // One unwrapped, uncut line has the width of its text; the others take the width given.
    const bool natural = !wraps() && options_.maxLines == 0;
    QSizePolicy policy(natural ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                       QSizePolicy::Preferred);
    policy.setHeightForWidth(!singleLine());
    setSizePolicy(policy);
}

QString ToneText::shownText() const {
    const qsizetype lines = !wraps() ? 1 : options_.maxLines;
    const qsizetype reach = lines > 0 ? lines * kLineReach : kWholeReach;
    return kit::lineReach(text_, Qt::ElideRight, qreal(reach));
}

void ToneText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    laid_.clear();
    whole_.reset();
    natural_.reset();
    setAccessibleShownText(this, text_);
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ToneText::setOptions(ToneTextOptions options) {
    options_ = std::move(options);
    laid_.clear();
    whole_.reset();
    natural_.reset();
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(!singleLine());
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QFont ToneText::textFont() const {
    QFont font;
    if (options_.family.isEmpty()) {
        font = interFont(options_.pixelSize, options_.weight,
                         options_.fractionalSize ? logicalDpiY() : 0.0);
    } else {
        font = QFont(options_.family);
        font.setPixelSize(std::max(1, int(std::lround(options_.pixelSize))));
        font.setWeight(options_.weight);
    }
    if (options_.letterSpacing != 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, options_.letterSpacing);
    return font;
}

QColor ToneText::inkColor() const {
    const VTokens& tokens = VThemeScope::of(const_cast<ToneText*>(this));
    return options_.colour ? options_.colour(tokens) : tokens.foreground;
}

double ToneText::lineStep() const {
    if (options_.linePixels > 0.0)
        return options_.linePixels;
    if (options_.lineHeight > 0.0)
        return options_.pixelSize * options_.lineHeight;
    return QFontMetricsF(textFont()).lineSpacing();
}

double ToneText::oneLine() const {
    if (options_.lines != ToneLines::wholePixel)
        return lineStep();
    const QFontMetricsF metrics(textFont());
    return metrics.ascent() + metrics.descent();
}

double ToneText::firstBaseline() const {
    const QFontMetricsF metrics(textFont());
    switch (options_.lines) {
        case ToneLines::sharedLeading:
            // The extra leading of a set line height is shared above and below the glyphs.
            return (lineStep() - metrics.height()) / 2.0 + metrics.ascent();
        case ToneLines::scaledAscent:
            return lineStep() * metrics.ascent() / (metrics.ascent() + metrics.descent());
        case ToneLines::wholePixel:
            break;
    }
    return metrics.ascent();
}

const ToneText::Block& ToneText::layoutLines(double width) const {
    const int dpi = options_.fractionalSize ? logicalDpiY() : 0;
    if (singleLine()) {
        if (!whole_ || whole_->dpi != dpi)
            whole_ = Laid{kUnbounded, dpi, layOut(kUnbounded)};
        const Block& whole = whole_->block;
        const bool fits = std::all_of(whole.lines.begin(), whole.lines.end(),
                                      [&](const Line& line) { return line.advance <= width; });
        const bool left = !(options_.alignment & (Qt::AlignHCenter | Qt::AlignRight));
        if (width == kUnbounded || (fits && left))
            return whole;
        if (fits)
            return remembered(width, dpi, [&] { return placedAt(whole, width); });
    }
    return remembered(width, dpi, [&] { return layOut(width); });
}

const ToneText::Block& ToneText::remembered(double width, int dpi,
                                            const std::function<Block()>& make) const {
    for (const Laid& laid : laid_) {
        if (laid.width == width && laid.dpi == dpi)
            return laid.block;
    }
    // A layout pass moves between the natural width and the given one; two suffice.
    constexpr std::size_t kKept = 2;
    if (laid_.size() == kKept)
        laid_.erase(laid_.begin());
    laid_.push_back({width, dpi, make()});
    return laid_.back().block;
}

double ToneText::alignedX(double width, double advance) const {
    if (options_.alignment & Qt::AlignHCenter)
        return (width - advance) / 2.0;
    if (options_.alignment & Qt::AlignRight)
        return width - advance;
    return 0.0;
}

ToneText::Block ToneText::placedAt(const Block& whole, double width) const {
    Block block = whole;
    for (Line& line : block.lines) line.x = alignedX(width, line.advance);
    return block;
}

ToneText::Block ToneText::layOut(double width) const {
    Block block;
    const QFont face = textFont();
    const QFontMetricsF metrics(face);
    const bool evenSteps = options_.lines != ToneLines::wholePixel;
    const double step = oneLine();
    block.height = step;
    if (text_.isEmpty())
        return block;
    QString prepared = shownText();
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, face);
    QTextOption option;
    option.setWrapMode(options_.wrap);
    layout.setTextOption(option);
    const double lineWidth = std::max(1.0, width);
    const double firstBase = firstBaseline();
    const double leading = metrics.leading();
    // Where the next line starts, for whole-pixel lines: as a label counts, from minus one
    // leading, so the first line starts at the top.
    double bottom = -leading;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(singleLine() ? kUnbounded : lineWidth);
        const int index = int(block.lines.size());
        const bool last = options_.maxLines > 0 && index == options_.maxLines - 1;
        QString piece = prepared.mid(line.textStart(), line.textLength());
        double advance = line.horizontalAdvance();
        const bool more = line.textStart() + line.textLength() < prepared.size();
        bool cut = piece.contains(QChar::LineSeparator);
        // A last line that holds the rest of the text and fits needs no cut.
        if (last && (more || (singleLine() && advance > lineWidth))) {
            cut = true;
            QString rest = prepared.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            // The rest is cut with the ellipsis at the line's width (kept whole if it fits).
            piece = kit::elidedLine(metrics, rest, Qt::ElideRight, lineWidth);
            advance = metrics.horizontalAdvance(piece);
        }
        piece.remove(QChar::LineSeparator);
        double baseline = firstBase + index * step;
        if (!evenSteps) {
            const double top = std::ceil(bottom + leading);
            baseline = top + line.ascent();
            bottom = top + line.ascent() + line.descent();
        }
        Line laid{piece.trimmed().isEmpty() ? QString() : piece, alignedX(width, advance), baseline,
                  advance};
        if (!cut && !laid.text.isEmpty()) {
            // The line's own glyphs, already shaped: painting it needs no shaping.
            laid.glyphs = line.glyphRuns();
            laid.ascent = line.ascent();
        }
        block.lines.push_back(std::move(laid));
        if (last)
            break;
    }
    layout.endLayout();
    if (!block.lines.empty())
        block.height = evenSteps ? double(block.lines.size()) * step : bottom;
    return block;
}

QStringList ToneText::shownLines() const {
    QStringList shown;
    for (const Line& line : layoutLines(width()).lines) shown << line.text;
    return shown;
}

bool ToneText::hasHeightForWidth() const {
    return !singleLine();
}

int ToneText::heightForWidth(int width) const {
    return int(std::ceil(layoutLines(width).height));
}

QSize ToneText::sizeHint() const {
    const int dpi = options_.fractionalSize ? logicalDpiY() : 0;
    if (!natural_ || natural_->first != dpi) {
        // One line without trailing blanks is as wide as its laid line, shaped already.
        const QString shown = shownText();
        const bool plain = singleLine() && !shown.isEmpty() && !shown.contains(QLatin1Char('\n')) &&
                           !shown.back().isSpace();
        const Block* whole = plain ? &layoutLines(kUnbounded) : nullptr;
        natural_ = std::pair(dpi, whole && whole->lines.size() == 1
                                      ? whole->lines.front().advance
                                      : QFontMetricsF(textFont()).horizontalAdvance(shown));
    }
    const double natural = natural_->second;
    if (!wraps()) {
        return {int(std::ceil(natural)), int(std::ceil(layoutLines(kUnbounded).height))};
    }
    const int width = int(std::ceil(std::min(natural, kNaturalWidthCap)));
    return {width, heightForWidth(std::max(1, width))};
}

QSize ToneText::minimumSizeHint() const {
    if (!wraps() && options_.maxLines == 0)
        return sizeHint();
    return {0, int(std::ceil(oneLine()))};
}

void ToneText::paintEvent(QPaintEvent*) {
    const Block& block = layoutLines(width());
    double top = 0.0;
    if (options_.alignment & Qt::AlignVCenter)
        top = (height() - block.height) / 2.0;
    else if (options_.alignment & Qt::AlignBottom)
        top = height() - block.height;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(inkColor());
    std::optional<QFont> face;
    for (const Line& line : block.lines) {
        if (line.text.isEmpty())
            continue;
        if (!line.glyphs) {
            if (!face)
                face = textFont();
            QTextLayout shaped(line.text, *face);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            shaped.setTextOption(option);
            shaped.beginLayout();
            QTextLine one = shaped.createLine();
            if (one.isValid())
                one.setLineWidth(kUnbounded);
            shaped.endLayout();
            line.ascent = one.isValid() ? one.ascent() : 0.0;
            line.glyphs = shaped.glyphRuns();
        }
        // The runs are placed with their line's top at the origin.
        const QPointF origin(line.x, top + line.baseline - line.ascent);
        for (const QGlyphRun& run : *line.glyphs) painter.drawGlyphRun(origin, run);
    }
}

}  // namespace vellutara
