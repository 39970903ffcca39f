#pragma once

// A short run of plain text in a colour of the current tokens: the names, subjects and
// previews of cards and rows, the texts of the sign-in pages, the titles of bars and dialogs.
// It comes from the service as often as not and is never read as markup. By default it is
// wrapped to the width it is given and cut with an ellipsis after a number of lines.
//
//   auto* body = new ToneText(subject, {.pixelSize = 14, .maxLines = 2,
//                                       .colour = [](const VTokens& t) { return t.foreground; }});
//   auto* title = new ToneText(name, {.pixelSize = 18, .weight = QFont::DemiBold, .maxLines = 1,
//                                     .lines = ToneLines::wholePixel,
//                                     .wrap = QTextOption::NoWrap,
//                                     .alignment = Qt::AlignLeft | Qt::AlignVCenter});

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QTextOption>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

struct VTokens;

// Where the lines of a ToneText sit. The three rules give different pixels, and each family
// of texts keeps the one it was designed with.
enum class ToneLines {
    // One line box every `lineHeight` (or `linePixels`), the box's extra room shared evenly
    // above and below the glyphs.
    sharedLeading,
    // One line box every `linePixels`, the face's ascent and descent scaled to fill it.
    scaledAscent,
    // As a plain label sets lines: each one the face's height tall, starting on the first
    // whole pixel below the line above.
    wholePixel,
};

struct ToneTextOptions {
    double pixelSize = 14.0;
    QFont::Weight weight = QFont::Normal;
    // 0: as many lines as the text needs. The last line allowed is cut with "…"; with no
    // wrapping, 1 cuts the one line at the width given.
    int maxLines = 0;
    // A multiple of the size; 0: the face's own line spacing.
    double lineHeight = 0.0;
    // Absent: the foreground.
    std::function<QColor(const VTokens&)> colour;
    // Empty: Inter.
    QString family;
    // A size between whole pixels keeps its fraction instead of being rounded.
    bool fractionalSize = false;
    // Absolute, in pixels.
    double letterSpacing = 0.0;
    ToneLines lines = ToneLines::sharedLeading;
    // The line box in pixels, over `lineHeight`; 0: none.
    double linePixels = 0.0;
    // NoWrap: one line as long as the text (the widget then takes its text's width).
    QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    // Of each line across the width, and of the block of lines in the widget's height.
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

class ToneText : public QWidget {
    Q_OBJECT
public:
    explicit ToneText(QString text, ToneTextOptions options, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setOptions(ToneTextOptions options);
    const ToneTextOptions& options() const { return options_; }
    QFont textFont() const;
    // The colour the text is drawn in under the current tokens.
    QColor inkColor() const;
    // The lines as drawn at the current width, the last one cut with "…" when the text
    // needed more lines than allowed.
    QStringList shownLines() const;
    // From the top of the text to the first line's baseline.
    double firstBaseline() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QString text;
        double x;
        double baseline;
        double advance = 0.0;
        // The shaped glyphs, kept from the layout or made on the first paint: a row of a long
        // list is painted on every scroll frame, and shaping its texts each time would cost
        // more than drawing them. Placed with the line's top at the origin.
        mutable std::optional<QList<QGlyphRun>> glyphs;
        mutable double ascent = 0.0;
    };
    struct Block {
        std::vector<Line> lines;
        // From the first line's top to the last line's bottom; one line's when there is none.
        double height = 0.0;
    };
    bool wraps() const { return options_.wrap != QTextOption::NoWrap; }
    // The text as far as its lines can show it, with an ellipsis where it was cut.
    QString shownText() const;
    // One line, cut at the width it is given: its height never depends on that width, and
    // where it breaks makes no difference, since the rest is cut with the ellipsis anyway.
    bool singleLine() const { return !wraps() || options_.maxLines == 1; }
    double lineStep() const;
    // The height of one line box.
    double oneLine() const;
    // The block at `width`, laid out once per text, options, width and resolution: a layout
    // pass asks for it several times and a list's scroll frame paints dozens of texts.
    const Block& layoutLines(double width) const;
    Block layOut(double width) const;
    // The block kept for this width and resolution, or the one `make` lays out, kept.
    const Block& remembered(double width, int dpi, const std::function<Block()>& make) const;
    // An unwrapped text that fits laid out at another width: only its lines' places move.
    Block placedAt(const Block& whole, double width) const;
    double alignedX(double width, double advance) const;

    QString text_;
    ToneTextOptions options_;
    struct Laid {
        double width;
        int dpi;
        Block block;
    };
    mutable std::vector<Laid> laid_;
    // An unwrapped text laid out with no limit, which every width it fits in shares.
    mutable std::optional<Laid> whole_;
    // The text's width on one line, and the dpi it was measured at: a layout asks for the
    // size hint again after every change around the text, not only after its own.
    mutable std::optional<std::pair<int, double>> natural_;
};

}  // namespace vellutara
