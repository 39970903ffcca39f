#pragma once

// The drawing surface of every document the App generates: A4 pages in millimetres from the
// top-left corner, y downwards, text y on the baseline, in the manner of a plotter (set the
// style, size, colours and line width, then place text, rectangles, lines and images).
//
// Each page is recorded as a list of operations and only replayed into a QPdfWriter by
// output(), so a generator can go back to an earlier page (page numbers "Pagina i di n")
// and tests can read what was drawn. Text is measured from the fonts' design advances and
// drawn as glyph runs placed with those same advances: what is measured is what is drawn.
//
//   auto pdf = co_await JsPdf::create();
//   pdf->setFont(QStringLiteral("bold"));
//   pdf->setFontSize(11);
//   pdf->text(company.name, 12.7, 20);
//   const QByteArray bytes = co_await pdf->output();

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <variant>
#include <vector>

namespace vellutara {

// Millimetres to PDF points.
inline constexpr double kPdfPointsPerMm = 72.0 / 25.4;

// The largest decoded size, in megabytes, of an image that comes from outside (a logo, a
// signature, a receipt photo): a crafted file declaring 30 000 × 30 000 pixels is refused
// instead of taking gigabytes, and one at the limit leaves the process within 300 MB.
inline constexpr int kImageAllocationLimitMb = 128;

// Decodes an encoded image (format from its content) within the allocation limit and the time
// bound of decodePicture; a logo may be an SVG drawing, drawn when its document is small
// enough. A null image when the bytes are no image, too large or too costly.
QImage decodeOutsideImage(const QByteArray& bytes);

enum class TextAlign { left, center, right };

// One line of text: its left edge and baseline in mm, the glyphs of its style's font that leave
// ink and the pen position of each in font units from the left edge. Blank glyphs (spaces) are
// left out: they would draw nothing, yet cost the writer as much as a letter, and readers of the
// file find the words' spaces from the gaps, as they do in most PDF files.
struct PdfTextOp {
    QString text;
    QString style;
    double fontSize = 12;
    QColor color;
    double x = 0;
    double y = 0;
    double width = 0;
    struct Glyph {
        quint32 index = 0;
        qint64 offset = 0;
    };
    QList<Glyph> glyphs;
    // The box, in mm on the page, that the glyphs' outlines cover; empty when nothing is inked.
    QRectF ink;
};

struct PdfRectOp {
    QRectF box;
    bool fill = false;
    bool stroke = false;
    QColor fillColor;
    QColor strokeColor;
    double lineWidth = 0.2;
};

struct PdfLineOp {
    QPointF from;
    QPointF to;
    QColor color;
    double lineWidth = 0.2;
};

struct PdfImageOp {
    QImage image;
    QRectF box;
};

using PdfOp = std::variant<PdfTextOp, PdfRectOp, PdfLineOp, PdfImageOp>;

class JsPdf {
public:
    // Four styles: "normal", "bold", "italic", "bolditalic".
    static const QStringList kStyles;

    // A document of one A4 page, portrait or landscape. Fails with AppError when one of the
    // four bundled Arimo faces cannot be loaded.
    static QCoro::Task<std::unique_ptr<JsPdf>> create(bool landscape = false);
    // The same, at once: the fonts come from the App's own resources, so nothing is waited
    // for.
    static std::unique_ptr<JsPdf> createNow(bool landscape = false);

    // The family the four styles are drawn with: the bundled Arimo, registered once more for
    // documents under a name of its own (see jspdf.cpp), or Arimo itself. Empty when the faces
    // cannot be loaded.
    static QString fontFamily();

    JsPdf(const JsPdf&) = delete;
    JsPdf& operator=(const JsPdf&) = delete;
    ~JsPdf();

    double pageWidth() const { return pageWidth_; }
    double pageHeight() const { return pageHeight_; }
    double fontSize() const { return fontSize_; }
    double lineWidth() const { return lineWidth_; }
    // 0-based.
    int currentPage() const { return currentPage_; }
    QString font() const { return style_; }

    void addPage();
    // 1-based; clamped to the pages there are.
    void setPage(int page);
    int getNumberOfPages() const { return int(pages_.size()); }

    // Any name other than the four styles selects "normal".
    void setFont(const QString& style);
    void setFontSize(double points);
    void setTextColor(int red, int green, int blue);
    void setFillColor(int red, int green, int blue);
    void setDrawColor(int red, int green, int blue);
    void setLineWidth(double millimetres);

    // Each element is one line, 1.15 × the size apart; a line break inside a line is drawn as
    // it is, not followed.
    void text(const QStringList& lines, double x, double y, TextAlign align = TextAlign::left);
    void text(const QString& line, double x, double y, TextAlign align = TextAlign::left);
    // The number's shortest text ("30", "27.5").
    void text(double value, double x, double y, TextAlign align = TextAlign::left);
    // "S" or "D" strokes, "F" fills, "FD" or "DF" both; any other style without "F" strokes
    // in the colour the page last stroked with.
    void rect(double x, double y, double w, double h, const QString& style = QStringLiteral("S"));
    void line(double x1, double y1, double x2, double y2);
    // A picture decoded beforehand, off the UI thread (decodeOutsideImage on the background
    // pool), stretched to fill the box exactly. The same picture drawn again (a logo on every
    // page) is embedded once. Throws AppError when it is null.
    void addImage(const QImage& image, double x, double y, double w, double h);

    // Width in mm in the current style and size.
    double getTextWidth(const QString& text) const;
    // Lines no wider than the maximum where the words allow: paragraphs at "\n", words at each
    // single space, filled greedily; a word wider than the maximum stands whole on its line.
    QStringList splitTextToSize(const QString& text, double maxWidth) const;
    // The greedy filling behind splitTextToSize, for words already cut: the first word of a
    // line is taken unmeasured, a candidate strictly wider than the maximum closes the line.
    // Always at least one line (empty when the words are).
    QStringList fillLines(const QStringList& words, double maxWidth) const;

    // The PDF file of every page. Serialised on a background thread.
    QCoro::Task<QByteArray> output() const;
    // The same on the calling thread.
    QByteArray outputNow() const;

    // What has been drawn on a page (0-based), in order.
    const std::vector<PdfOp>& operations(int pageIndex) const;

private:
    struct Page {
        std::vector<PdfOp> ops;
        // What PDF gives a page until told otherwise.
        QColor lastStroke = Qt::black;
    };

    explicit JsPdf(bool landscape);
    QFuture<QByteArray> serialiseInBackground() const;
    Page& page() { return pages_[std::size_t(currentPage_)]; }
    void textLine(const QString& line, double x, double y, TextAlign align);
    qint64 units(QStringView text) const;
    double millimetres(qint64 units) const;
    // Appends the lines of the paragraph text[begin, end) to `lines`.
    void fillParagraph(const QString& text, qsizetype begin, qsizetype end, double maxWidth,
                       QStringList& lines) const;

    std::vector<Page> pages_;
    int currentPage_ = 0;
    double pageWidth_;
    double pageHeight_;
    QString style_ = QStringLiteral("normal");
    // The style's place in kStyles, and in the measured faces.
    std::size_t styleIndex_ = 0;
    double fontSize_ = 12;
    QColor textColor_ = Qt::black;
    QColor fillColor_ = Qt::white;
    QColor drawColor_ = Qt::black;
    double lineWidth_ = 0.2;
};

}  // namespace vellutara
